/*
 * Joins paths and filters names for picking CFDI files; apart from the open dialog it works on
 * strings alone and looks up nothing on disk.
 */
#include "cfdi/SeleccionXML.h"

#include "core/Prompts.h"

#include <QDir>
#include <QFileInfo>

namespace brevant::cfdi {

QString RutaEn(const QString& folder, const QString& name)
{
    return folder + QDir::separator() + name;
}

QStringList SeleccionaArchivosXML(Prompts& prompts)
{
    return prompts.openFiles(QStringLiteral("Abrir"), FiltroXML, true);
}

QString DestinoAlmacen(const QString& almacenDigital, const QString& archivo)
{
    return RutaEn(almacenDigital, QFileInfo(archivo).fileName());
}

bool CalificaArchivoXML(const QString& nombre, const QString& prefijo)
{
    // Any string contains the empty string, so without this test every XML name would qualify.
    if (prefijo.isEmpty())
        return false;
    const bool xml = nombre.contains(QLatin1String(".XML")) || nombre.contains(QLatin1String(".xml"));
    return xml && nombre.contains(prefijo, Qt::CaseSensitive);
}

} // namespace brevant::cfdi
