// The template file format: nodes, attributes, colours, sizes, and the parser that checks a
// template against the registered pipelines and handlers and produces the compiled Template.
#include "report/Report_p.h"

#include "core/Error.h"
#include "core/RecordSet.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace brevant::report {

QString where(const QString& file, int line)
{
    return QStringLiteral("%1, línea %2").arg(QFileInfo(file).fileName()).arg(line);
}

// Every refusal in this file ends here. The message shows the short file name, while the exception
// also carries the full path and the line as data. Because it cannot return, functions such as
// parseBool() and variableIndex() may end in a call to it without a return statement.
[[noreturn]] void fail(const QString& file, int line, const QString& what)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside the quoted template
    // text is left as it is.
    throw XmlError(QStringLiteral("Formato %1: %2").arg(where(file, line), what), file, line);
}

// ---------------------------------------------------------------- parsing

namespace {

// One XML element with everything below it, owned by value. The text gathers the element's own
// character data, not that of its children, and the line is where the reader stood once it had
// read the start tag, so a tag spread over several lines reports its last one.
struct Node {
    QString tag;
    QHash<QString, QString> attrs;
    QString text;
    int line = 0;
    std::vector<Node> children;
    bool has(const QString& a) const { return attrs.contains(a); }
    QString attr(const QString& a, const QString& fallback = {}) const { return attrs.value(a, fallback); }
};

// Counts the elements open at once, root included: 256 may be open, and the start tag of one more
// is refused.
constexpr size_t MaxElementDepth = 256;
// Compared with the sections open at once, the report's own among them, not with the number of
// subreports in the template. Each level of nesting costs two elements, a band and the <subreport>
// in it, so this bound is reached well before MaxElementDepth.
constexpr size_t MaxSubreportDepth = 64;

// Builds the tree with an explicit stack instead of recursion. A start tag pushes a node, text
// goes to the node on top, and an end tag moves the finished node into its parent, so children
// keep document order. The element that empties the stack is the root.
Node readTree(const QByteArray& xml, const QString& file)
{
    QXmlStreamReader r(xml);
    std::vector<Node> stack;
    Node root;
    bool haveRoot = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // Far deeper than any layout: refused before the checks below recurse that deep.
            if (stack.size() >= MaxElementDepth)
                fail(file, int(r.lineNumber()), QStringLiteral("el formato anida más de %1 elementos").arg(MaxElementDepth));
            Node n;
            // name() is the local name, so a namespace prefix on an element or an attribute is
            // dropped before the tags are compared.
            n.tag = r.name().toString();
            n.line = int(r.lineNumber());
            for (const QXmlStreamAttribute& a : r.attributes())
                n.attrs.insert(a.name().toString(), a.value().toString());
            stack.push_back(std::move(n));
        } else if (r.isCharacters() && !stack.empty()) {
            // Appended rather than assigned because the reader may hand over one element's text in
            // several pieces, for example around a child or a CDATA section. The loop condition on
            // the stack matters: back() on an empty vector is undefined.
            stack.back().text += r.text();
        } else if (r.isEndElement()) {
            // The reader reports an end tag only when it matches an open start tag, so the stack
            // cannot be empty here. The node is moved out first because pop_back() destroys the
            // one on top.
            Node n = std::move(stack.back());
            stack.pop_back();
            if (stack.empty()) {
                root = std::move(n);
                haveRoot = true;
            } else {
                stack.back().children.push_back(std::move(n));
            }
        }
    }
    // atEnd() also turns true on an error, so a truncated or malformed document leaves the loop
    // like a complete one. Testing this before haveRoot gives the reader's own message, and it
    // also refuses garbage that follows a closed root.
    if (r.hasError())
        fail(file, int(r.lineNumber()), QStringLiteral("XML mal formado: %1").arg(r.errorString()));
    if (!haveRoot)
        fail(file, 1, QStringLiteral("el archivo no contiene una plantilla"));
    return root;
}

// A missing or empty attribute gives an invalid QColor, meaning no colour was named, and the
// caller decides what that implies. Only text that is present and cannot be read as a colour is an
// error.
QColor parseColor(const Node& n, const QString& attr, const QString& file)
{
    const QString s = n.attr(attr);
    if (s.isEmpty())
        return {};
    QColor c = QColor::fromString(s);
    if (!c.isValid())
        fail(file, n.line, QStringLiteral("color no válido \"%1\"").arg(s));
    return c;
}

// The fallback stands in for an absent attribute only; one that is present but empty fails the
// conversion and is refused. With required set, the fallback is never used. Negative values pass,
// since positions and line ends may have them.
double parseMm(const Node& n, const QString& attr, const QString& file, double fallback = 0, bool required = false)
{
    if (!n.has(attr)) {
        if (required)
            fail(file, n.line, QStringLiteral("falta el atributo \"%1\" en <%2>").arg(attr, n.tag));
        return fallback;
    }
    bool ok = false;
    const double v = n.attr(attr).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        fail(file, n.line, QStringLiteral("valor no numérico en \"%1\": \"%2\"").arg(attr, n.attr(attr)));
    return v;
}

// A length that cannot be negative (page, margin, band height, font size).
double parseSize(const Node& n, const QString& attr, const QString& file, double fallback = 0, bool required = false)
{
    // parseMm() has already refused NaN, which would otherwise slip through the comparison below
    // because NaN < 0 is false.
    const double v = parseMm(n, attr, file, fallback, required);
    if (v < 0)
        fail(file, n.line, QStringLiteral("\"%1\" no puede ser negativo: \"%2\"").arg(attr, n.attr(attr)));
    return v;
}

// Upper and lower case are alike. As with the numbers, an attribute that is present but empty is
// an error and does not take the fallback.
bool parseBool(const Node& n, const QString& attr, const QString& file, bool fallback)
{
    if (!n.has(attr))
        return fallback;
    const QString v = n.attr(attr).toLower();
    if (v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes"))
        return true;
    if (v == QLatin1String("false") || v == QLatin1String("0") || v == QLatin1String("no"))
        return false;
    fail(file, n.line, QStringLiteral("se esperaba true o false en \"%1\": \"%2\"").arg(attr, n.attr(attr)));
}

// Blanks out string literals and comments so that field references are found in code only.
QString codeOnly(const QString& src)
{
    // Characters are overwritten with spaces, not removed, so an offset in the result is the same
    // offset in the source. In Ventas.Total + "a.b" the quoted part becomes five spaces and only
    // Ventas.Total can still match.
    QString out = src;
    // Null while outside a literal; inside one it holds the character that opened it, so the
    // apostrophe in "d'or" does not end the string.
    QChar quote;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (!quote.isNull()) {
            // A backslash takes the next character with it. Otherwise the quote in "a\"b" would
            // close the literal early and the rest of the source would be read with code and text
            // swapped.
            if (c == QLatin1Char('\\') && i + 1 < out.size()) {
                out[i] = out[i + 1] = QLatin1Char(' ');
                ++i;
                continue;
            }
            if (c == quote)
                quote = QChar();
            out[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            quote = c;
            // Stops at the line break and leaves it in place, so that references() can still count
            // lines after a comment.
            out[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && i + 1 < out.size() && out[i + 1] == QLatin1Char('/')) {
            while (i < out.size() && out[i] != QLatin1Char('\n'))
                out[i++] = QLatin1Char(' ');
        }
    }
    return out;
}

} // namespace

namespace {

// Checks the node tree and fills one Template. Sections, bands and components call each other down
// the tree, and a subreport component leads back to parseSection(). Use one parser per template:
// parse() changes m_font from the root's attributes and nothing puts it back. The maps and the
// records are held by reference and must outlive it.
class Parser {
public:
    Parser(const QHash<QString, int>& pipes, const std::vector<RecordSet*>& records,
           const QHash<QString, PrintHandler>& handlers, const QString& file)
        : m_pipes(pipes), m_records(records), m_handlers(handlers), m_file(file)
    {
    }

    // The order counts: the page and the default font come first because font() copies m_font into
    // components as they are read, and the band check comes last because it needs every subreport.
    // A refusal throws, and the unique_ptr then frees the half-built template.
    std::unique_ptr<Template> parse(const Node& root, const QString& defaultMaster)
    {
        if (root.tag != QLatin1String("report"))
            fail(m_file, root.line, QStringLiteral("se esperaba <report>, no <%1>").arg(root.tag));
        auto t = std::make_unique<Template>();
        // A borrowed pointer through which the other methods add expressions, variables and
        // subreports; the unique_ptr keeps the ownership.
        m_t = t.get();
        t->fileName = m_file;
        t->name = root.attr(QStringLiteral("name"));
        t->printer = root.attr(QStringLiteral("printer"));
        const QString units = root.attr(QStringLiteral("units"), QStringLiteral("mm"));
        if (units != QLatin1String("mm"))
            fail(m_file, root.line, QStringLiteral("unidades no soportadas \"%1\" (solo mm)").arg(units));
        t->pageMm = QSizeF(parseSize(root, QStringLiteral("pageWidth"), m_file, 215.9),
                           parseSize(root, QStringLiteral("pageHeight"), m_file, 279.4));
        // The common margin is the fallback for each side, so margins="10" with marginTop="20"
        // gives 10 left, 20 top, 10 right and 10 bottom.
        const double m = parseSize(root, QStringLiteral("margins"), m_file, 6.35);
        t->marginLeft = parseSize(root, QStringLiteral("marginLeft"), m_file, m);
        t->marginTop = parseSize(root, QStringLiteral("marginTop"), m_file, m);
        t->marginRight = parseSize(root, QStringLiteral("marginRight"), m_file, m);
        t->marginBottom = parseSize(root, QStringLiteral("marginBottom"), m_file, m);
        // Margins that add up to exactly the page size are refused too, since they leave an area
        // of zero.
        if (t->pageMm.width() <= t->marginLeft + t->marginRight || t->pageMm.height() <= t->marginTop + t->marginBottom)
            fail(m_file, root.line, QStringLiteral("la página no deja espacio dentro de los márgenes"));
        m_font.family = root.attr(QStringLiteral("fontFamily"), m_font.family);
        // A zero passes here, as only negative sizes are refused; font() then rejects it at the
        // first component that has no size of its own.
        m_font.sizePt = parseSize(root, QStringLiteral("fontSize"), m_file, m_font.sizePt);
        const QString master = root.attr(QStringLiteral("master"), defaultMaster);
        // The report's own section is 0 and subreports count from 1, so section id N is entry N -
        // 1 of the template's subreports.
        t->report.id = 0;
        parseSection(root, t->report, pipeline(master, root.line), true);
        checkBandsFit(*t);
        return t;
    }

private:
    // A band taller than an empty page can hold would start page after page without end.
    void checkBandsFit(const Template& t) const
    {
        // With the default page and margins this is 279.4 - 2 × 6.35 = 266.7 mm. The checks
        // compare declared heights with it, not the height a stretching band may reach.
        const double usable = t.pageMm.height() - t.marginTop - t.marginBottom;
        const Section& r = t.report;
        const double header = r.pageHeader ? r.pageHeader->height : 0;
        // Without a header of its own the first page uses the normal one, so that height is what
        // it takes up.
        const double firstHeader = r.firstPageHeader ? r.firstPageHeader->height : header;
        const double footer = r.pageFooter ? r.pageFooter->height : 0;
        // Turns a kind back into the element name the template's author wrote, for the message;
        // the group bands are plain <header> and <footer> there. With no default case, compilers
        // can warn when BandKind gains a value that is not handled.
        const auto tag = [](BandKind k) {
            switch (k) {
            case BandKind::Title: return QStringLiteral("title");
            case BandKind::PageHeader: return QStringLiteral("pageHeader");
            case BandKind::FirstPageHeader: return QStringLiteral("firstPageHeader");
            case BandKind::GroupHeader: return QStringLiteral("header");
            case BandKind::GroupFooter: return QStringLiteral("footer");
            case BandKind::Detail: return QStringLiteral("detail");
            case BandKind::PageFooter: return QStringLiteral("pageFooter");
            case BandKind::LastPageFooter: return QStringLiteral("lastPageFooter");
            case BandKind::Summary: return QStringLiteral("summary");
            case BandKind::NoData: return QStringLiteral("noData");
            }
            return QString();
        };
        // Absent bands pass. The small tolerance keeps a band that fits exactly from being refused
        // over rounding in the subtractions, and the message shows a negative room as 0.0.
        const auto check = [&](const std::optional<Band>& b, double room) {
            if (b && b->height > room + 1e-9)
                fail(m_file, b->line, QStringLiteral("la banda <%1> de %2 mm no cabe en una página vacía (quedan %3 mm)")
                                          .arg(tag(b->kind))
                                          .arg(b->height, 0, 'f', 1)
                                          .arg(std::max(0.0, room), 0, 'f', 1));
        };
        // Page bands are measured against the band at the other end of the page, and footers
        // against the taller of the two headers. Body bands get what remains after both: with
        // 266.7 usable, a header of 20, a first header of 50 and a footer of 10, they have 206.7
        // mm.
        check(r.pageHeader, usable - footer);
        check(r.firstPageHeader, usable - footer);
        check(r.pageFooter, usable - std::max(header, firstHeader));
        check(r.lastPageFooter, usable - std::max(header, firstHeader));
        // a body band may land on the first page or on any other
        const double room = usable - std::max(header, firstHeader) - footer;
        // No recursion is needed: parseComponent() adds subreports at every depth to the same flat
        // list.
        std::vector<const Section*> sections{&r};
        for (const auto& s : t.subreports)
            sections.push_back(s.get());
        for (const Section* s : sections) {
            // The list holds pointers because an initializer list of the bands themselves would
            // copy each one with its components.
            for (const auto* b : {&s->title, &s->detail, &s->summary, &s->noData})
                check(*b, room);
            for (const Group& g : s->groups) {
                check(g.header, room);
                check(g.footer, room);
            }
        }
    }

    // The number returned is used by field() as an index into the records without a range check,
    // so each value in the map given to the parser must be a valid position there.
    int pipeline(const QString& name, int line)
    {
        auto it = m_pipes.find(name);
        if (it == m_pipes.end())
            fail(m_file, line, QStringLiteral("pipeline desconocido \"%1\"").arg(name));
        return *it;
    }

    // The name is checked only when the pipeline has a record set that already lists its fields.
    // Otherwise the reference keeps just the name and the default index, and an unknown field
    // raises no error here.
    FieldRef field(int pipe, const QString& name, int line)
    {
        FieldRef f;
        f.pipeline = pipe;
        f.field = name;
        f.line = line;
        RecordSet* rs = m_records[pipe];
        if (rs && !rs->fields().empty()) {
            f.index = rs->fieldIndex(name);
            if (f.index < 0)
                fail(m_file, line, QStringLiteral("campo desconocido \"%1.%2\"").arg(pipelineName(pipe), name));
        }
        return f;
    }

    // A linear search backwards through the map, acceptable because it only serves the error
    // message in field().
    QString pipelineName(int pipe) const
    {
        for (auto it = m_pipes.begin(); it != m_pipes.end(); ++it)
            if (*it == pipe)
                return it.key();
        return {};
    }

    // The pipeline fields a piece of script reads (Pipeline.field), checked and bound once.
    std::vector<int> references(const QString& src, int line)
    {
        // Collects indices into the template's exprRefs, one per distinct field in this piece of
        // source. Another expression that reads the same field gets an entry of its own.
        std::vector<int> refs;
        // The lookbehind demands that the first name stand on its own. In f().Ventas.Total nothing
        // matches: Ventas follows a dot, and entas follows a word character. Spaces and line
        // breaks around the dot are allowed, and only this dotted form counts as a reference.
        static const QRegularExpression ref(QStringLiteral("(?<![\\w$.])([A-Za-z_$][\\w$]*)\\s*\\.\\s*([A-Za-z_$][\\w$]*)"));
        const QString code = codeOnly(src);
        auto it = ref.globalMatch(code);
        while (it.hasNext()) {
            const auto m = it.next();
            auto p = m_pipes.find(m.captured(1));
            // Other objects, such as Math in Math.round, are ordinary script and not an error.
            if (p == m_pipes.end())
                continue;
            const QString fieldName = m.captured(2);
            // the line of the reference itself, for scripts of several lines
            const int refLine = line + int(code.left(m.capturedStart()).count(QLatin1Char('\n')));
            bool found = false;
            // A field read twice is bound once and keeps the line of its first use.
            for (int k : refs)
                found = found || (m_t->exprRefs[k].pipeline == *p && m_t->exprRefs[k].field == fieldName);
            if (found)
                continue;
            m_t->exprRefs.push_back(field(*p, fieldName, refLine));
            refs.push_back(int(m_t->exprRefs.size() - 1));
        }
        return refs;
    }

    // Gives back an index and not a pointer, because the vector moves its elements when it grows.
    // The source is stored untrimmed, so line breaks at its start still count towards the lines of
    // what follows.
    int expression(const QString& src, int line)
    {
        if (src.trimmed().isEmpty())
            fail(m_file, line, QStringLiteral("expresión vacía"));
        Expression e;
        e.source = src;
        e.line = line;
        e.refs = references(src, line);
        m_t->expressions.push_back(std::move(e));
        return int(m_t->expressions.size() - 1);
    }

    // Goes over the children three times: group names, then variables, which may name those
    // groups, then everything else, which may name both. The pipeline given is the default for
    // fields that name none. A refusal skips the pop at the end, which does no harm because the
    // exception ends the parse.
    void parseSection(const Node& node, Section& sec, int pipe, bool isReport)
    {
        sec.pipeline = pipe;
        m_sections.push_back(&sec);
        // variables and groups first, so that bands may name them in any order
        for (const Node& c : node.children) {
            if (c.tag == QLatin1String("group")) {
                // Only the name and line are filled in now. The vector is complete after this
                // pass, so the references taken into it later stay valid.
                Group g;
                g.name = c.attr(QStringLiteral("name"));
                g.line = c.line;
                if (g.name.isEmpty())
                    fail(m_file, c.line, QStringLiteral("el grupo necesita un nombre"));
                sec.groups.push_back(std::move(g));
            }
        }
        for (const Node& c : node.children)
            if (c.tag == QLatin1String("variable"))
                parseVariable(c, sec);
        // Groups are matched by position: the nth <group> met below is the nth one stored above,
        // since both loops walk the same children in order. A lookup by name would confuse two
        // groups that share one.
        size_t groupIndex = 0;
        for (const Node& c : node.children) {
            const QString& tag = c.tag;
            if (tag == QLatin1String("variable")) {
                continue;
            } else if (tag == QLatin1String("script") && isReport) {
                // Tests the stored text, so an earlier empty <script> does not count as the first.
                if (!m_t->script.isEmpty())
                    fail(m_file, c.line, QStringLiteral("solo puede haber un <script>"));
                m_t->script = c.text;
                m_t->scriptLine = c.line;
                m_t->scriptRefs = references(c.text, c.line);
            } else if (tag == QLatin1String("group")) {
                Group& g = sec.groups[groupIndex++];
                // When both attributes are present breakOn wins and expression is not read.
                if (c.has(QStringLiteral("breakOn"))) {
                    const QString b = c.attr(QStringLiteral("breakOn"));
                    // "Ventas.Cliente" is field Cliente of pipeline Ventas, while "Cliente" alone
                    // is taken from the section's own pipeline. Only the first dot separates, and
                    // a leading dot does not count as a separator.
                    const qsizetype dot = b.indexOf(QLatin1Char('.'));
                    if (dot > 0)
                        g.breakField = field(pipeline(b.left(dot), c.line), b.mid(dot + 1), c.line);
                    else
                        g.breakField = field(pipe, b, c.line);
                } else if (c.has(QStringLiteral("expression"))) {
                    g.breakExpression = expression(c.attr(QStringLiteral("expression")), c.line);
                } else {
                    fail(m_file, c.line, QStringLiteral("el grupo \"%1\" necesita breakOn o expression").arg(g.name));
                }
                for (const Node& b : c.children) {
                    if (b.tag == QLatin1String("header"))
                        g.header = parseBand(b, BandKind::GroupHeader, sec);
                    else if (b.tag == QLatin1String("footer"))
                        g.footer = parseBand(b, BandKind::GroupFooter, sec);
                    else
                        fail(m_file, b.line, QStringLiteral("elemento desconocido <%1> en un grupo").arg(b.tag));
                }
            } else if (tag == QLatin1String("title")) {
                // Bands are assigned, so when a section repeats one the last replaces the others.
                sec.title = parseBand(c, BandKind::Title, sec);
            } else if (tag == QLatin1String("pageHeader") && isReport) {
                sec.pageHeader = parseBand(c, BandKind::PageHeader, sec);
            } else if (tag == QLatin1String("firstPageHeader") && isReport) {
                sec.firstPageHeader = parseBand(c, BandKind::FirstPageHeader, sec);
            } else if (tag == QLatin1String("detail")) {
                sec.detail = parseBand(c, BandKind::Detail, sec);
            } else if (tag == QLatin1String("pageFooter") && isReport) {
                sec.pageFooter = parseBand(c, BandKind::PageFooter, sec);
            } else if (tag == QLatin1String("lastPageFooter") && isReport) {
                sec.lastPageFooter = parseBand(c, BandKind::LastPageFooter, sec);
            } else if (tag == QLatin1String("summary")) {
                sec.summary = parseBand(c, BandKind::Summary, sec);
            } else if (tag == QLatin1String("noData")) {
                sec.noData = parseBand(c, BandKind::NoData, sec);
            } else {
                // Also reached by <script> and the page bands inside a subreport, because their
                // branches require isReport: those belong to the report as a whole.
                fail(m_file, c.line, QStringLiteral("elemento desconocido <%1>").arg(tag));
            }
        }
        // Keeps the depth equal to the sections still open, which the nesting limit in
        // parseComponent() relies on.
        m_sections.pop_back();
    }

    void parseVariable(const Node& c, Section& sec)
    {
        Variable v;
        v.name = c.attr(QStringLiteral("name"));
        v.line = c.line;
        v.section = sec.id;
        static const QRegularExpression ident(QStringLiteral("^[A-Za-z_$][\\w$]*$"));
        if (!ident.match(v.name).hasMatch())
            fail(m_file, c.line, QStringLiteral("nombre de variable no válido \"%1\"").arg(v.name));
        // Names are unique across the template, subreports included, because variableIndex() looks
        // them up without regard to section.
        for (const Variable& o : m_t->variables)
            if (o.name == v.name)
                fail(m_file, c.line, QStringLiteral("variable repetida \"%1\"").arg(v.name));
        // A shared name would be ambiguous in scripts: references() would take Name.x for a field
        // of the pipeline.
        if (m_pipes.contains(v.name))
            fail(m_file, c.line, QStringLiteral("la variable \"%1\" tiene el nombre de un pipeline").arg(v.name));
        const QString calc = c.attr(QStringLiteral("calc"), QStringLiteral("value")).toLower();
        if (calc == QLatin1String("value"))
            v.calc = CalcKind::Value;
        else if (calc == QLatin1String("sum"))
            v.calc = CalcKind::Sum;
        else if (calc == QLatin1String("count"))
            v.calc = CalcKind::Count;
        else if (calc == QLatin1String("min"))
            v.calc = CalcKind::Min;
        else if (calc == QLatin1String("max"))
            v.calc = CalcKind::Max;
        else
            fail(m_file, c.line, QStringLiteral("cálculo desconocido \"%1\" (value, sum, count, min, max)").arg(calc));
        // An expression wins over a field, and the pipeline attribute matters only beside field.
        // Only a count may have neither, since it needs no value to add up or compare.
        if (c.has(QStringLiteral("expression")))
            v.expression = expression(c.attr(QStringLiteral("expression")), c.line);
        else if (c.has(QStringLiteral("field")))
            v.source = field(c.has(QStringLiteral("pipeline")) ? pipeline(c.attr(QStringLiteral("pipeline")), c.line) : sec.pipeline,
                             c.attr(QStringLiteral("field")), c.line);
        else if (v.calc != CalcKind::Count)
            fail(m_file, c.line, QStringLiteral("la variable \"%1\" necesita expression o field").arg(v.name));
        const QString reset = c.attr(QStringLiteral("reset"), QStringLiteral("report")).toLower();
        if (reset == QLatin1String("report")) {
            v.reset = ResetKind::Report;
        } else if (reset == QLatin1String("page")) {
            v.reset = ResetKind::Page;
        } else if (reset == QLatin1String("group")) {
            v.reset = ResetKind::Group;
            const QString g = c.attr(QStringLiteral("group"));
            // Only this section's groups are searched, not those of an enclosing one. The test
            // after the loop works because group starts out negative and is set only by a match.
            for (size_t i = 0; i < sec.groups.size(); ++i)
                if (sec.groups[i].name == g)
                    v.group = int(i);
            if (v.group < 0)
                fail(m_file, c.line, QStringLiteral("grupo desconocido \"%1\"").arg(g));
        } else {
            fail(m_file, c.line, QStringLiteral("reinicio desconocido \"%1\" (report, page, group)").arg(reset));
        }
        // Optional, unlike the group of a group reset; but a name that is given must exist in this
        // section.
        if (c.has(QStringLiteral("each"))) {
            const QString g = c.attr(QStringLiteral("each"));
            for (size_t i = 0; i < sec.groups.size(); ++i)
                if (sec.groups[i].name == g)
                    v.each = int(i);
            if (v.each < 0)
                fail(m_file, c.line, QStringLiteral("grupo desconocido \"%1\"").arg(g));
        }
        // The template owns all variables in one list and the section keeps the index, which stays
        // valid as the list grows.
        m_t->variables.push_back(std::move(v));
        sec.variables.push_back(int(m_t->variables.size() - 1));
    }

    // Searches the whole template, so a band in a subreport can show a variable of the report. A
    // subreport's own variables are added when its component is read, so bands read before that
    // cannot name them.
    int variableIndex(const QString& name, int line)
    {
        for (size_t i = 0; i < m_t->variables.size(); ++i)
            if (m_t->variables[i].name == name)
                return int(i);
        fail(m_file, line, QStringLiteral("variable desconocida \"%1\"").arg(name));
    }

    // The height is mandatory. Of the switches only keepTogether is on by default, so a band may
    // be split across pages only where the template says so. Every child is taken as a component,
    // and an unknown tag is refused by parseComponent().
    Band parseBand(const Node& n, BandKind kind, Section& sec)
    {
        Band b;
        b.kind = kind;
        b.line = n.line;
        b.height = parseSize(n, QStringLiteral("height"), m_file, 0, true);
        b.stretch = parseBool(n, QStringLiteral("stretch"), m_file, false);
        b.keepTogether = parseBool(n, QStringLiteral("keepTogether"), m_file, true);
        b.keepWithPrevious = parseBool(n, QStringLiteral("keepWithPrevious"), m_file, false);
        b.keepWithNext = parseBool(n, QStringLiteral("keepWithNext"), m_file, false);
        b.newPage = parseBool(n, QStringLiteral("newPage"), m_file, false);
        b.printOnEveryPage = parseBool(n, QStringLiteral("printOnEveryPage"), m_file, false);
        if (n.has(QStringLiteral("printWhen")))
            b.printWhen = expression(n.attr(QStringLiteral("printWhen")), n.line);
        for (const Node& c : n.children)
            b.components.push_back(parseComponent(c, sec));
        return b;
    }

    // Family and size come from the template's default, but bold, italic and underline start at
    // false for each component. The size test catches a zero, which parseSize() lets through,
    // whether it came from here or from the root.
    FontSpec font(const Node& n)
    {
        FontSpec f = m_font;
        f.family = n.attr(QStringLiteral("font"), f.family);
        f.sizePt = parseSize(n, QStringLiteral("size"), m_file, f.sizePt);
        if (f.sizePt <= 0)
            fail(m_file, n.line, QStringLiteral("tamaño de letra no válido"));
        f.bold = parseBool(n, QStringLiteral("bold"), m_file, false);
        f.italic = parseBool(n, QStringLiteral("italic"), m_file, false);
        f.underline = parseBool(n, QStringLiteral("underline"), m_file, false);
        return f;
    }

    FieldRef componentField(const Node& c, const Section& sec)
    {
        const int pipe = c.has(QStringLiteral("pipeline")) ? pipeline(c.attr(QStringLiteral("pipeline")), c.line) : sec.pipeline;
        return field(pipe, c.attr(QStringLiteral("field")), c.line);
    }

    // Reads what all kinds share, then what belongs to the tag. Lines leave early because they
    // have end points instead of a position and a size, and they read no font, alignment or
    // format.
    Component parseComponent(const Node& c, Section& sec)
    {
        Component k;
        k.line = c.line;
        k.name = c.attr(QStringLiteral("name"));
        if (c.has(QStringLiteral("printWhen")))
            k.printWhen = expression(c.attr(QStringLiteral("printWhen")), c.line);
        const QString& tag = c.tag;
        if (tag == QLatin1String("line")) {
            k.kind = CompKind::Line;
            // The corners are kept as given, so a line from (50,10) to (20,10) has width -30 and
            // can still be drawn between its true ends. It must return before the negative size
            // test below.
            k.rect = QRectF(QPointF(parseMm(c, QStringLiteral("x1"), m_file, 0, true), parseMm(c, QStringLiteral("y1"), m_file, 0, true)),
                            QPointF(parseMm(c, QStringLiteral("x2"), m_file, 0, true), parseMm(c, QStringLiteral("y2"), m_file, 0, true)));
            k.penWidthMm = parseMm(c, QStringLiteral("pen"), m_file, 0.25);
            k.color = c.has(QStringLiteral("color")) ? parseColor(c, QStringLiteral("color"), m_file) : QColor(Qt::black);
            k.stretch = parseBool(c, QStringLiteral("stretch"), m_file, false);
            return k;
        }
        // Height is required for every kind but a subreport, where it is 0 if absent.
        k.rect = QRectF(parseMm(c, QStringLiteral("x"), m_file, 0, true), parseMm(c, QStringLiteral("y"), m_file, 0, true),
                        parseMm(c, QStringLiteral("width"), m_file, 0, true), parseMm(c, QStringLiteral("height"), m_file, 0, tag != QLatin1String("subreport")));
        if (k.rect.width() < 0 || k.rect.height() < 0)
            fail(m_file, c.line, QStringLiteral("medidas negativas en <%1>").arg(tag));
        k.font = font(c);
        const QString al = c.attr(QStringLiteral("align"), QStringLiteral("left")).toLower();
        if (al == QLatin1String("left"))
            k.hAlign = HAlign::Left;
        else if (al == QLatin1String("center"))
            k.hAlign = HAlign::Center;
        else if (al == QLatin1String("right"))
            k.hAlign = HAlign::Right;
        else if (al == QLatin1String("justify"))
            k.hAlign = HAlign::Justify;
        else
            fail(m_file, c.line, QStringLiteral("alineación desconocida \"%1\"").arg(al));
        const QString va = c.attr(QStringLiteral("valign"), QStringLiteral("top")).toLower();
        if (va == QLatin1String("top"))
            k.vAlign = VAlign::Top;
        else if (va == QLatin1String("middle"))
            k.vAlign = VAlign::Middle;
        else if (va == QLatin1String("bottom"))
            k.vAlign = VAlign::Bottom;
        else
            fail(m_file, c.line, QStringLiteral("alineación vertical desconocida \"%1\"").arg(va));
        if (c.has(QStringLiteral("color")))
            k.color = parseColor(c, QStringLiteral("color"), m_file);
        k.format = c.attr(QStringLiteral("format"));
        // Built once per component and held through a shared pointer to const, so copies of the
        // component share one parsed format.
        if (!k.format.isEmpty())
            k.number = std::make_shared<const NumberFormat>(k.format);
        k.wrap = parseBool(c, QStringLiteral("wrap"), m_file, false);
        k.breakAnywhere = parseBool(c, QStringLiteral("breakAnywhere"), m_file, false);
        // On by default here, but off for lines and rectangles; the rect branch reads the
        // attribute again to get its own default.
        k.stretch = parseBool(c, QStringLiteral("stretch"), m_file, true);

        if (tag == QLatin1String("label")) {
            k.kind = CompKind::Label;
            // The attribute wins over the element's text, which is kept with its surrounding
            // spaces and line breaks; a memo trims its own.
            k.text = c.has(QStringLiteral("text")) ? c.attr(QStringLiteral("text")) : c.text;
        } else if (tag == QLatin1String("field")) {
            k.kind = CompKind::Field;
            if (c.has(QStringLiteral("variable")))
                k.variable = variableIndex(c.attr(QStringLiteral("variable")), c.line);
            else if (c.has(QStringLiteral("field")))
                k.source = componentField(c, sec);
            else
                fail(m_file, c.line, QStringLiteral("<field> necesita field o variable"));
        } else if (tag == QLatin1String("expression")) {
            k.kind = CompKind::Expr;
            k.expression = expression(c.has(QStringLiteral("expression")) ? c.attr(QStringLiteral("expression")) : c.text, c.line);
        } else if (tag == QLatin1String("memo")) {
            k.kind = CompKind::Memo;
            // Overrides the wrap attribute read above, so a memo wraps even with wrap="false".
            k.wrap = true;
            if (c.has(QStringLiteral("field")))
                k.source = componentField(c, sec);
            else if (c.has(QStringLiteral("expression")))
                k.expression = expression(c.attr(QStringLiteral("expression")), c.line);
            else
                k.text = c.has(QStringLiteral("text")) ? c.attr(QStringLiteral("text")) : c.text.trimmed();
        } else if (tag == QLatin1String("image")) {
            k.kind = CompKind::Image;
            k.keepAspect = parseBool(c, QStringLiteral("keepAspect"), m_file, true);
            if (c.has(QStringLiteral("file"))) {
                QString path = c.attr(QStringLiteral("file"));
                // A relative path starts at the template's folder and not at the process's working
                // directory. The picture is loaded now, so a missing file stops the template from
                // loading instead of surfacing while printing.
                if (QFileInfo(path).isRelative())
                    path = QFileInfo(m_file).absoluteDir().filePath(path);
                if (!k.picture.load(path))
                    fail(m_file, c.line, QStringLiteral("no se pudo leer la imagen \"%1\"").arg(c.attr(QStringLiteral("file"))));
            }
            // Independent of file and onPrint: an image may have several of the three, or none.
            if (c.has(QStringLiteral("field")))
                k.source = componentField(c, sec);
            if (c.has(QStringLiteral("onPrint"))) {
                k.handler = c.attr(QStringLiteral("onPrint"));
                // Checked now so that a misspelt name fails with its line; the component keeps
                // only the name.
                if (!m_handlers.contains(k.handler))
                    fail(m_file, c.line, QStringLiteral("manejador desconocido \"%1\"").arg(k.handler));
            }
        } else if (tag == QLatin1String("rect")) {
            k.kind = CompKind::Rect;
            k.penWidthMm = parseMm(c, QStringLiteral("pen"), m_file, 0.25);
            k.fillColor = parseColor(c, QStringLiteral("fill"), m_file);
            k.stretch = parseBool(c, QStringLiteral("stretch"), m_file, false);
        } else if (tag == QLatin1String("system")) {
            k.kind = CompKind::System;
            // Lower-cased to match the keys below, so "pageCount" finds "pagecount" and gives
            // "[pages]". A text attribute replaces the pattern, but a value that is given must
            // still be a known one.
            const QString v = c.attr(QStringLiteral("value")).toLower();
            static const QHash<QString, QString> patterns{{QStringLiteral("page"), QStringLiteral("[page]")},
                                                          {QStringLiteral("pagecount"), QStringLiteral("[pages]")},
                                                          {QStringLiteral("pageofpages"), QStringLiteral("Página [page] de [pages]")},
                                                          {QStringLiteral("date"), QStringLiteral("[date]")},
                                                          {QStringLiteral("time"), QStringLiteral("[time]")},
                                                          {QStringLiteral("datetime"), QStringLiteral("[date] [time]")}};
            const QString text = c.attr(QStringLiteral("text"));
            // A pattern of its own needs no value: "Hoja [page]/[pages]".
            if (!patterns.contains(v) && !(v.isEmpty() && !text.isEmpty()))
                fail(m_file, c.line, QStringLiteral("valor de sistema desconocido \"%1\" (page, pageCount, pageOfPages, date, time, dateTime)")
                                         .arg(c.attr(QStringLiteral("value"))));
            k.text = text.isEmpty() ? patterns.value(v) : text;
        } else if (tag == QLatin1String("subreport")) {
            k.kind = CompKind::Subreport;
            if (m_sections.size() >= MaxSubreportDepth)
                fail(m_file, c.line, QStringLiteral("más de %1 subreportes anidados").arg(MaxSubreportDepth));
            auto sub = std::make_shared<Section>();
            // Taken before the push, so the first subreport is 1. The push must come before
            // parseSection(): a subreport nested inside would otherwise see the same list size and
            // take the same id.
            sub->id = int(m_t->subreports.size()) + 1;
            m_t->subreports.push_back(sub);
            // The new section sits behind a shared pointer, so the reference handed down stays
            // valid while nested subreports make the list grow.
            parseSection(c, *sub, pipeline(c.attr(QStringLiteral("pipeline")), c.line), false);
            if (!sub->detail)
                fail(m_file, c.line, QStringLiteral("el subreporte necesita una banda <detail>"));
            // Shared with the template's list, so the component and the list refer to the same
            // section.
            k.subreport = sub;
        } else {
            fail(m_file, c.line, QStringLiteral("componente desconocido <%1>").arg(tag));
        }
        return k;
    }

    const QHash<QString, int>& m_pipes;
    const std::vector<RecordSet*>& m_records;
    const QHash<QString, PrintHandler>& m_handlers;
    QString m_file;
    Template* m_t = nullptr;
    FontSpec m_font;
    // The sections being parsed, outermost first; only the count is used, to limit nesting.
    std::vector<Section*> m_sections;
};

} // namespace

// Reads the whole tree before checking anything, so malformed XML is reported ahead of errors in
// the template's content. A refused template throws XmlError rather than returning null. The
// default master names the report's pipeline when the root has no master attribute.
std::unique_ptr<Template> readTemplate(const QByteArray& xml, const QString& file, const QHash<QString, int>& pipes,
                                       const std::vector<RecordSet*>& records,
                                       const QHash<QString, PrintHandler>& handlers, const QString& defaultMaster)
{
    const Node root = readTree(xml, file);
    Parser p(pipes, records, handlers, file);
    return p.parse(root, defaultMaster);
}

} // namespace brevant::report
