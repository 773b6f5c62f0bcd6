#pragma once
// Parsing outside XML: no network, no DTD, no entities, size and depth capped.
#include <QByteArray>
#include <QString>
#include <memory>

typedef struct _xmlDoc xmlDoc;

namespace brevant::cfdi {

struct XmlDocFree {
    void operator()(xmlDoc* d) const;
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocFree>;

inline constexpr qint64 MaxXmlBytes = 20 * 1024 * 1024;
inline constexpr int MaxXmlDepth = 64;

// Throws XmlError (with line and column) when the text is not well-formed, declares a DOCTYPE
// or nests deeper than MaxXmlDepth. label names the source in messages.
XmlDoc parseXmlSafe(const QByteArray& bytes, const QString& label);
// Reads and parses a file; files over MaxXmlBytes are refused before they are read.
XmlDoc readXmlFileSafe(const QString& path);

} // namespace brevant::cfdi
