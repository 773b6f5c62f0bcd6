#include "cfdi/SeleccionXML.h"

#include "core/Prompts.h"
#include "core/RunLog.h"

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
    if (prefijo.isEmpty())
        return false;
    const bool xml = nombre.contains(QLatin1String(".XML")) || nombre.contains(QLatin1String(".xml"));
    return xml && nombre.contains(prefijo, Qt::CaseSensitive);
}

int RecorreArchivosPendientes(const QString& almacenDigital, const QString& directorio, const QString& prefijo,
                              RunLog& log, const std::function<void(const ArchivoPendiente&)>& procesa)
{
    const QString carpeta = directorio.isEmpty() ? almacenDigital : directorio;
    const QStringList nombres = QDir(carpeta).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    int entregados = 0;
    for (const QString& nombre : nombres) {
        if (!CalificaArchivoXML(nombre, prefijo))
            continue;
        const QString destino = RutaEn(almacenDigital, nombre);
        log.EscribeLog(QStringLiteral("verficando proceso de ") + destino);
        // The copy in the store is the only memory of what was processed.
        if (QFileInfo::exists(destino))
            continue;
        ++entregados;
        procesa(ArchivoPendiente{RutaEn(carpeta, nombre), destino});
    }
    return entregados;
}

} // namespace brevant::cfdi
