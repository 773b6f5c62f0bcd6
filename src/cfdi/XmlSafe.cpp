#include "cfdi/XmlSafe.h"

#include "core/Error.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <functional>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

namespace brevant::cfdi {
namespace {

void quiet(void*, xmlErrorPtr) {}

struct ParseState {
    bool doctype = false;
    bool tooDeep = false;
    int depth = 0;
    startElementNsSAX2Func start = nullptr;
    endElementNsSAX2Func end = nullptr;
    // Read in parts: the root's concepts handed over and dropped every `perPart`.
    int perPart = 0;
    int pending = 0;
    const std::function<void(xmlDoc*)>* part = nullptr;
    std::exception_ptr partError;
    xmlStructuredErrorFunc outsideHandler = nullptr;
    void* outsideContext = nullptr;
};

// The parser context's user data is the context itself; our state rides in _private.
ParseState* stateOf(void* ctx)
{
    return static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

void refuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    stateOf(ctx)->doctype = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

void refuseEntity(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    stateOf(ctx)->doctype = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

void startElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI, int nb_namespaces,
                  const xmlChar** namespaces, int nb_attributes, int nb_defaulted, const xmlChar** attributes)
{
    ParseState* s = stateOf(ctx);
    if (++s->depth > MaxXmlDepth) {
        s->tooDeep = true;
        xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
        return;
    }
    s->start(ctx, localname, prefix, URI, nb_namespaces, namespaces, nb_attributes, nb_defaulted, attributes);
}

// The element just closed is a Concepto of the root's Conceptos: ctxt->node is back on Conceptos.
bool closedConcept(xmlParserCtxtPtr ctxt, const xmlChar* localname, const xmlChar* URI)
{
    const xmlNode* concepts = ctxt->node;
    const xmlNode* root = ctxt->myDoc ? xmlDocGetRootElement(ctxt->myDoc) : nullptr;
    return concepts && root && concepts->parent == root && root->ns && URI && xmlStrEqual(URI, root->ns->href)
           && xmlStrEqual(localname, BAD_CAST "Concepto") && xmlStrEqual(concepts->name, BAD_CAST "Conceptos")
           && concepts->ns && xmlStrEqual(concepts->ns->href, root->ns->href);
}

void endElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* URI)
{
    ParseState* s = stateOf(ctx);
    --s->depth;
    s->end(ctx, localname, prefix, URI);
    if (s->perPart <= 0 || s->depth != 2)
        return;
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (!closedConcept(ctxt, localname, URI) || ++s->pending < s->perPart)
        return;
    s->pending = 0;
    // The part's own work reports its errors as usual; exceptions may not cross the parser.
    xmlSetStructuredErrorFunc(s->outsideContext, s->outsideHandler);
    try {
        (*s->part)(ctxt->myDoc);
    } catch (...) {
        s->partError = std::current_exception();
    }
    xmlSetStructuredErrorFunc(nullptr, quiet);
    if (s->partError) {
        xmlStopParser(ctxt);
        return;
    }
    // Those concepts are done with: the tree keeps only what the document's later parts need.
    xmlNode* concepts = ctxt->node;
    while (xmlNode* c = concepts->children) {
        xmlUnlinkNode(c);
        xmlFreeNode(c);
    }
}

} // namespace

void XmlDocFree::operator()(xmlDoc* d) const
{
    xmlFreeDoc(d);
}

namespace {

// Sets up the refusing, quiet, depth-counting parser on ctxt, parses and frees ctxt.
XmlDoc parseWith(xmlParserCtxtPtr ctxt, const QString& label, const std::function<void()>& afterParse = {},
                 int perPart = 0, const std::function<void(xmlDoc*)>* part = nullptr)
{
    ParseState state;
    state.perPart = part ? perPart : 0;
    state.part = part;
    ctxt->_private = &state;
    // No DTD at all: a CFDI never carries one, and refusing it rules out entity expansion and
    // external entities before anything is read.
    ctxt->sax->internalSubset = refuseDoctype;
    ctxt->sax->externalSubset = refuseDoctype;
    ctxt->sax->entityDecl = refuseEntity;
    state.start = ctxt->sax->startElementNs;
    state.end = ctxt->sax->endElementNs;
    ctxt->sax->startElementNs = startElement;
    ctxt->sax->endElementNs = endElement;
    ctxt->sax->serror = quiet;
    ctxt->sax->warning = nullptr;
    ctxt->sax->error = nullptr;
    ctxt->vctxt.error = nullptr;
    ctxt->vctxt.warning = nullptr;
    // HUGE lifts libxml2's own 10 MB limits on one text or attribute; our byte and depth caps bound the input.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT | XML_PARSE_HUGE);
    // Quiet while parsing; whatever handler others set is put back.
    const xmlStructuredErrorFunc previous = xmlStructuredError;
    void* const previousContext = xmlStructuredErrorContext;
    state.outsideHandler = previous;
    state.outsideContext = previousContext;
    xmlSetStructuredErrorFunc(nullptr, quiet);
    xmlParseDocument(ctxt);
    xmlSetStructuredErrorFunc(previousContext, previous);
    XmlDoc doc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    const bool wellFormed = ctxt->wellFormed;
    QString message;
    int line = 0, column = 0;
    if (xmlErrorPtr e = xmlCtxtGetLastError(ctxt); e && e->code != XML_ERR_OK) {
        message = QString::fromUtf8(e->message ? e->message : "").trimmed();
        line = e->line;
        column = e->int2;
    }
    xmlFreeParserCtxt(ctxt);
    if (afterParse)
        afterParse();
    if (state.partError)
        std::rethrow_exception(state.partError);
    if (state.doctype)
        throw XmlError(QStringLiteral("%1: el XML declara un DOCTYPE; no se admiten DTD ni entidades").arg(label), label, line, column);
    if (state.tooDeep)
        throw XmlError(QStringLiteral("%1: el XML anida más de %2 niveles").arg(label).arg(MaxXmlDepth), label, line, column);
    if (!wellFormed || !doc) {
        if (message.isEmpty())
            message = QStringLiteral("el documento está vacío");
        throw XmlError(QStringLiteral("%1: XML no válido en la línea %2, columna %3: %4").arg(label).arg(line).arg(column).arg(message),
                       label, line, column);
    }
    return doc;
}

// Feeds the parser from the file in pieces (no whole-file copy), never more than the cap.
struct FileFeed {
    QFile file;
    qint64 read = 0;
    bool tooBig = false;
    bool failed = false;
};

int feedRead(void* context, char* buffer, int len)
{
    auto* f = static_cast<FileFeed*>(context);
    const qint64 n = f->file.read(buffer, len);
    if (n < 0) {
        f->failed = true;
        return -1;
    }
    f->read += n;
    if (f->read > MaxXmlBytes) {
        f->tooBig = true;
        return -1;
    }
    return int(n);
}

int feedClose(void*)
{
    return 0;
}

} // namespace

XmlDoc parseXmlSafe(const QByteArray& bytes, const QString& label)
{
    if (bytes.size() > MaxXmlBytes)
        throw XmlError(QStringLiteral("%1: el archivo excede el tamaño máximo de %2 bytes").arg(label).arg(MaxXmlBytes), label);
    if (bytes.isEmpty())
        throw XmlError(QStringLiteral("%1: el archivo está vacío").arg(label), label);
    xmlInitParser();
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes.constData(), int(bytes.size()));
    if (!ctxt)
        throw XmlError(QStringLiteral("%1: no se pudo crear el analizador XML").arg(label), label);
    return parseWith(ctxt, label);
}

namespace {

XmlDoc readFile(const QString& path, int perPart, const std::function<void(xmlDoc*)>* part)
{
    QFileInfo info(path);
    if (!info.exists())
        throw XmlError(QStringLiteral("El archivo %1 no existe").arg(path), path);
    if (info.size() > MaxXmlBytes)
        throw XmlError(QStringLiteral("%1: el archivo excede el tamaño máximo de %2 bytes").arg(path).arg(MaxXmlBytes), path);
    FileFeed feed;
    feed.file.setFileName(path);
    if (!feed.file.open(QIODevice::ReadOnly))
        throw XmlError(QStringLiteral("No se puede leer el archivo %1: %2").arg(path, feed.file.errorString()), path);
    if (feed.file.atEnd() && feed.file.size() == 0)
        throw XmlError(QStringLiteral("%1: el archivo está vacío").arg(path), path);
    xmlInitParser();
    xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(nullptr, nullptr, feedRead, feedClose, &feed, XML_CHAR_ENCODING_NONE);
    if (!ctxt)
        throw XmlError(QStringLiteral("%1: no se pudo crear el analizador XML").arg(path), path);
    // Relative references (a stylesheet's includes) resolve beside the file, not the working folder.
    const QByteArray url = QFile::encodeName(info.absoluteFilePath());
    XmlDoc doc = parseWith(
        ctxt, path,
        [&] {
            // The file may grow or fail after the size check.
            if (feed.tooBig)
                throw XmlError(QStringLiteral("%1: el archivo excede el tamaño máximo de %2 bytes").arg(path).arg(MaxXmlBytes), path);
            if (feed.failed)
                throw XmlError(QStringLiteral("No se pudo leer completo el archivo %1: %2").arg(path, feed.file.errorString()), path);
        },
        perPart, part);
    if (!doc->URL)
        doc->URL = xmlStrdup(reinterpret_cast<const xmlChar*>(url.constData()));
    return doc;
}

} // namespace

XmlDoc readXmlFileSafe(const QString& path)
{
    return readFile(path, 0, nullptr);
}

XmlDoc readXmlFileInParts(const QString& path, int perPart, const std::function<void(xmlDoc*)>& part)
{
    return readFile(path, perPart, &part);
}

} // namespace brevant::cfdi
