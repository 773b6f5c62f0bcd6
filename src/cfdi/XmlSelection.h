#pragma once
// Which CFDI files a run takes: chosen by the operator, or found in a document type's folder.
#include <QString>
#include <QStringList>

namespace brevant {
class Prompts;
} // namespace brevant

namespace brevant::cfdi {

inline const QString XmlFilter = QStringLiteral("Archivos XML|*.xml");

// folder + separator + name.
QString pathIn(const QString& folder, const QString& name);

// Manual run: the open dialog, several files allowed; empty when cancelled.
QStringList selectXmlFiles(Prompts& prompts);
// Manual run: where a chosen file is copied in the digital store.
QString storeTarget(const QString& digitalStore, const QString& file);

// A listed name belongs to the document type: it holds ".XML" or ".xml" and the prefix
// (case-sensitive); an empty prefix takes nothing.
bool classifyXmlFile(const QString& name, const QString& prefix);

} // namespace brevant::cfdi
