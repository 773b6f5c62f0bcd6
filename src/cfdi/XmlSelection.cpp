/*
 * Builds the paths of chosen and stored files, and tells by plain substring tests whether a listed
 * name belongs to a document type.
 */
#include "cfdi/XmlSelection.h"

#include "core/Prompts.h"

#include <QDir>
#include <QFileInfo>

namespace brevant::cfdi {

QString pathIn(const QString& folder, const QString& name)
{
    return folder + QDir::separator() + name;
}

QStringList selectXmlFiles(Prompts& prompts)
{
    return prompts.openFiles(QStringLiteral("Abrir"), XmlFilter, true);
}

QString storeTarget(const QString& digitalStore, const QString& file)
{
    return pathIn(digitalStore, QFileInfo(file).fileName());
}

bool classifyXmlFile(const QString& name, const QString& prefix)
{
    // QString::contains is true for an empty string, so an empty prefix would otherwise take every
    // XML file.
    if (prefix.isEmpty())
        return false;
    const bool xml = name.contains(QLatin1String(".XML")) || name.contains(QLatin1String(".xml"));
    return xml && name.contains(prefix, Qt::CaseSensitive);
}

} // namespace brevant::cfdi
