#pragma once
// Parsing outside XML: no network, no DTD, no entities, size and depth capped.
#include <QByteArray>
#include <QString>
#include <functional>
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
// The same, holding few of a large comprobante's concepts at once: each time perPart more Concepto
// children of the root's Conceptos are complete, part runs on the document as read so far (the root,
// what precedes Conceptos, and those concepts), and the concepts are then dropped. The document
// returned holds the rest: everything but the concepts already handed to part. An exception from
// part stops the reading and is thrown from here.
XmlDoc readXmlFileInParts(const QString& path, int perPart, const std::function<void(xmlDoc*)>& part);

} // namespace brevant::cfdi
