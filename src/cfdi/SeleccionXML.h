#pragma once
// Which CFDI files a run takes: chosen by the operator, or found in a document type's folder.
#include <QString>
#include <QStringList>

namespace brevant {
class Prompts;
} // namespace brevant

namespace brevant::cfdi {

inline const QString FiltroXML = QStringLiteral("Archivos XML|*.xml");

// folder + separator + name.
QString RutaEn(const QString& folder, const QString& name);

// Manual run: the open dialog, several files allowed; empty when cancelled.
QStringList SeleccionaArchivosXML(Prompts& prompts);
// Manual run: where a chosen file is copied in the digital store.
QString DestinoAlmacen(const QString& almacenDigital, const QString& archivo);

// A listed name belongs to the document type: it holds ".XML" or ".xml" and the prefix
// (case-sensitive); an empty prefix takes nothing.
bool CalificaArchivoXML(const QString& nombre, const QString& prefijo);

} // namespace brevant::cfdi
