/*
 * Compiles an XSLT stylesheet with libxslt and runs it over parsed documents, turning what libxslt
 * prints into the text of an XmlError. Constructing a Transformation first installs loading rules
 * for the whole process; load() then parses and compiles the file, and apply() can run the result
 * on one document after another. Messages are caught by swapping the libraries' generic error
 * handlers for the length of one call.
 */
#include "cfdi/Transformation.h"

#include "core/Error.h"

#include <QUrl>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace brevant::cfdi {
namespace {

// Collects what libxslt reports while one call runs.
struct Messages {
    QString text;
};

void collect(void* ctx, const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    auto* m = static_cast<Messages*>(ctx);
    // The cap is tested before appending, so the text may pass it by one message: at 3999
    // characters it still takes up to 1023 bytes more.
    if (m->text.size() < 4000)
        m->text += QString::fromUtf8(buf);
}

// Routes the messages to m while it lives; the handlers set before are put back.
struct Capture {
    // Each handler is saved together with its context before either is replaced, because the
    // destructor has to put them back as pairs.
    explicit Capture(Messages& m)
        : m_xslt(xsltGenericError), m_xsltContext(xsltGenericErrorContext), m_xml(xmlGenericError),
          m_xmlContext(xmlGenericErrorContext)
    {
        xsltSetGenericErrorFunc(&m, collect);
        xmlSetGenericErrorFunc(&m, collect);
    }
    ~Capture()
    {
        xsltSetGenericErrorFunc(m_xsltContext, m_xslt);
        xmlSetGenericErrorFunc(m_xmlContext, m_xml);
    }
    xmlGenericErrorFunc m_xslt;
    void* m_xsltContext;
    xmlGenericErrorFunc m_xml;
    void* m_xmlContext;
};

QString clean(const QString& s)
{
    return s.simplified();
}

// Only files: no scheme, file:, or a drive letter.
bool isLocal(const xmlChar* uri)
{
    // "C:/x.xslt" parses with the one-letter scheme "c" and counts as a drive; "http" has four
    // letters and is refused.
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(uri));
    const QString scheme = QUrl(s).scheme();
    return scheme.isEmpty() || scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0 || scheme.size() == 1;
}

xsltDocLoaderFunc gLibraryLoader = nullptr;

// Every document libxslt loads passes here: the stylesheet's includes and imports while it compiles,
// document() while it runs. Nothing is fetched from the network, whatever the stage.
xmlDocPtr localOnlyLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type)
{
    if (!uri || !isLocal(uri)) {
        xsltTransformError(nullptr, nullptr, nullptr, "acceso a la red rechazado (network access refused): %s\n",
                           uri ? reinterpret_cast<const char*>(uri) : "");
        return nullptr;
    }
    return gLibraryLoader(uri, dict, options | XML_PARSE_NONET, ctxt, type);
}

// Process-wide: compile-time checks (xsl:include, xsl:import) read the default preferences, not a
// transform context's.
void installNetworkGuard()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The library's loader must be saved before the replacement is set: in the other order
        // gLibraryLoader would be localOnlyLoader itself, calling itself without end.
        gLibraryLoader = xsltDocDefaultLoader;
        xsltSetLoaderFunc(localOnlyLoader);
        xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        xsltSetDefaultSecurityPrefs(prefs); // lives as long as the process
    });
}

} // namespace

Transformation::Transformation()
{
    // Has to run before load(), since includes and imports are fetched while the stylesheet
    // compiles.
    installNetworkGuard();
    m_prefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(m_prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(m_prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(m_prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(m_prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
}

Transformation::~Transformation()
{
    if (m_style)
        xsltFreeStylesheet(m_style);
    xsltFreeSecurityPrefs(m_prefs);
}

void Transformation::load(const QString& xtrFile)
{
    XmlDoc doc = readXmlFileSafe(xtrFile);
    // Read before compiling: the compiler may drop what is not XSLT.
    bool independent = false;
    if (const xmlNode* top = xmlDocGetRootElement(doc.get()))
        for (const xmlNode* n = top->children; n; n = n->next)
            if (n->type == XML_ELEMENT_NODE && n->ns && xmlStrEqual(n->ns->href, BAD_CAST NsTransformacion)
                && xmlStrEqual(n->name, BAD_CAST "conceptosIndependientes"))
                independent = true;
    Messages m;
    xsltStylesheet* style = nullptr;
    {
        Capture c(m);
        style = xsltParseStylesheetDoc(doc.get());
    }
    // Failure comes in two shapes. With null, doc still owns the tree and frees it on the throw; a
    // stylesheet with errors frees the tree itself, so doc must let go or it would be freed twice.
    if (!style || style->errors > 0) {
        if (style) {
            xsltFreeStylesheet(style); // owns the document now
            doc.release();
        }
        throw XmlError(QStringLiteral("Archivo de transformación %1 no válido: %2")
                           .arg(xtrFile, clean(m.text).isEmpty() ? QStringLiteral("no es una hoja XSLT") : clean(m.text)),
                       xtrFile);
    }
    doc.release(); // the stylesheet owns it
    // Members change only past the last throw, which is how a failed load() leaves the earlier
    // stylesheet, name and flag untouched.
    m_independentConcepts = independent;
    if (m_style)
        xsltFreeStylesheet(m_style);
    m_style = style;
    m_file = xtrFile;
}

XmlDoc Transformation::apply(const xmlDoc* source) const
{
    if (!m_style)
        throw XmlError(QStringLiteral("No se ha leído el archivo de transformación"));
    Messages m;
    // Declared after m so that it is destroyed first: the handlers stop pointing at m before m
    // goes away, on the throwing paths too.
    Capture c(m);
    xsltTransformContextPtr ctxt = xsltNewTransformContext(m_style, const_cast<xmlDoc*>(source));
    if (!ctxt)
        throw XmlError(QStringLiteral("No se pudo preparar la transformación"), m_file);
    xsltSetCtxtSecurityPrefs(m_prefs, ctxt);
    XmlDoc result(xsltApplyStylesheetUser(m_style, const_cast<xmlDoc*>(source), nullptr, nullptr, nullptr, ctxt));
    // Read before the context is freed. A run that failed or was ended by a terminating
    // xsl:message may still return a tree, so a non-null result alone does not mean success.
    const bool failed = ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED;
    xsltFreeTransformContext(ctxt);
    if (failed || !result)
        throw XmlError(QStringLiteral("Transformación %1: %2")
                           .arg(m_file, clean(m.text).isEmpty() ? QStringLiteral("la transformación falló") : clean(m.text)),
                       m_file);
    return result;
}

} // namespace brevant::cfdi
