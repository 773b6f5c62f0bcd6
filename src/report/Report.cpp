#include "report/Report.h"

#include "core/Decimal.h"
#include "core/Error.h"
#include "core/Helpers.h"
#include "core/RecordSet.h"
#include "report/TextLayout.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QJSValue>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brevant::report {

// Gives scripts the system's number formatter.
class ScriptHelpers : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString formatFloat(const QString& format, double value) const { return FormatFloat(format, value); }
};

// ---------------------------------------------------------------- parsing

namespace {

struct Node {
    QString tag;
    QHash<QString, QString> attrs;
    QString text;
    int line = 0;
    std::vector<Node> children;
    bool has(const QString& a) const { return attrs.contains(a); }
    QString attr(const QString& a, const QString& fallback = {}) const { return attrs.value(a, fallback); }
};

QString where(const QString& file, int line)
{
    return QStringLiteral("%1, línea %2").arg(QFileInfo(file).fileName()).arg(line);
}

[[noreturn]] void fail(const QString& file, int line, const QString& what)
{
    throw XmlError(QStringLiteral("Formato %1: %2").arg(where(file, line), what), file, line);
}

Node readTree(const QByteArray& xml, const QString& file)
{
    QXmlStreamReader r(xml);
    std::vector<Node> stack;
    Node root;
    bool haveRoot = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            Node n;
            n.tag = r.name().toString();
            n.line = int(r.lineNumber());
            for (const QXmlStreamAttribute& a : r.attributes())
                n.attrs.insert(a.name().toString(), a.value().toString());
            stack.push_back(std::move(n));
        } else if (r.isCharacters() && !stack.empty()) {
            stack.back().text += r.text();
        } else if (r.isEndElement()) {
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
    if (r.hasError())
        fail(file, int(r.lineNumber()), QStringLiteral("XML mal formado: %1").arg(r.errorString()));
    if (!haveRoot)
        fail(file, 1, QStringLiteral("el archivo no contiene una plantilla"));
    return root;
}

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
    QString out = src;
    QChar quote;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (!quote.isNull()) {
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
            out[i] = QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && i + 1 < out.size() && out[i + 1] == QLatin1Char('/')) {
            while (i < out.size() && out[i] != QLatin1Char('\n'))
                out[i++] = QLatin1Char(' ');
        }
    }
    return out;
}

} // namespace

struct Report::Compiled {
    QJSEngine engine;
    ScriptHelpers helpers;
    std::vector<QJSValue> functions; // one per template expression
    std::vector<QJSValue> pipelineObjects; // per pipeline slot
    QJSValue global;
    QHash<QString, QImage> imageCache; // pictures named by a field
};

namespace {

class Parser {
public:
    Parser(Report& report, const QHash<QString, int>& pipes, const std::vector<RecordSet*>& records,
           const QHash<QString, PrintHandler>& handlers, const QString& file)
        : m_pipes(pipes), m_records(records), m_handlers(handlers), m_file(file)
    {
        Q_UNUSED(report);
    }

    std::unique_ptr<Template> parse(const Node& root, const QString& defaultMaster)
    {
        if (root.tag != QLatin1String("report"))
            fail(m_file, root.line, QStringLiteral("se esperaba <report>, no <%1>").arg(root.tag));
        auto t = std::make_unique<Template>();
        m_t = t.get();
        t->fileName = m_file;
        t->name = root.attr(QStringLiteral("name"));
        const QString units = root.attr(QStringLiteral("units"), QStringLiteral("mm"));
        if (units != QLatin1String("mm"))
            fail(m_file, root.line, QStringLiteral("unidades no soportadas \"%1\" (solo mm)").arg(units));
        t->pageMm = QSizeF(parseMm(root, QStringLiteral("pageWidth"), m_file, 215.9),
                           parseMm(root, QStringLiteral("pageHeight"), m_file, 279.4));
        const double m = parseMm(root, QStringLiteral("margins"), m_file, 6.35);
        t->marginLeft = parseMm(root, QStringLiteral("marginLeft"), m_file, m);
        t->marginTop = parseMm(root, QStringLiteral("marginTop"), m_file, m);
        t->marginRight = parseMm(root, QStringLiteral("marginRight"), m_file, m);
        t->marginBottom = parseMm(root, QStringLiteral("marginBottom"), m_file, m);
        if (t->pageMm.width() <= t->marginLeft + t->marginRight || t->pageMm.height() <= t->marginTop + t->marginBottom)
            fail(m_file, root.line, QStringLiteral("la página no deja espacio dentro de los márgenes"));
        m_font.family = root.attr(QStringLiteral("fontFamily"), m_font.family);
        m_font.sizePt = parseMm(root, QStringLiteral("fontSize"), m_file, m_font.sizePt);
        const QString master = root.attr(QStringLiteral("master"), defaultMaster);
        t->report.id = 0;
        parseSection(root, t->report, pipeline(master, root.line), true);
        return t;
    }

private:
    int pipeline(const QString& name, int line)
    {
        auto it = m_pipes.find(name);
        if (it == m_pipes.end())
            fail(m_file, line, QStringLiteral("pipeline desconocido \"%1\"").arg(name));
        return *it;
    }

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
        std::vector<int> refs;
        static const QRegularExpression ref(QStringLiteral("(?<![\\w$.])([A-Za-z_$][\\w$]*)\\s*\\.\\s*([A-Za-z_$][\\w$]*)"));
        const QString code = codeOnly(src);
        auto it = ref.globalMatch(code);
        while (it.hasNext()) {
            const auto m = it.next();
            auto p = m_pipes.find(m.captured(1));
            if (p == m_pipes.end())
                continue;
            const QString fieldName = m.captured(2);
            // the line of the reference itself, for scripts of several lines
            const int refLine = line + int(code.left(m.capturedStart()).count(QLatin1Char('\n')));
            bool found = false;
            for (int k : refs)
                found = found || (m_t->exprRefs[k].pipeline == *p && m_t->exprRefs[k].field == fieldName);
            if (found)
                continue;
            m_t->exprRefs.push_back(field(*p, fieldName, refLine));
            refs.push_back(int(m_t->exprRefs.size() - 1));
        }
        return refs;
    }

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

    void parseSection(const Node& node, Section& sec, int pipe, bool isReport)
    {
        sec.pipeline = pipe;
        m_sections.push_back(&sec);
        // variables and groups first, so that bands may name them in any order
        for (const Node& c : node.children) {
            if (c.tag == QLatin1String("group")) {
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
        size_t groupIndex = 0;
        for (const Node& c : node.children) {
            const QString& tag = c.tag;
            if (tag == QLatin1String("variable")) {
                continue;
            } else if (tag == QLatin1String("script") && isReport) {
                if (!m_t->script.isEmpty())
                    fail(m_file, c.line, QStringLiteral("solo puede haber un <script>"));
                m_t->script = c.text;
                m_t->scriptLine = c.line;
                m_t->scriptRefs = references(c.text, c.line);
            } else if (tag == QLatin1String("group")) {
                Group& g = sec.groups[groupIndex++];
                if (c.has(QStringLiteral("breakOn"))) {
                    const QString b = c.attr(QStringLiteral("breakOn"));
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
                sec.title = parseBand(c, BandKind::Title, sec);
            } else if (tag == QLatin1String("pageHeader") && isReport) {
                sec.pageHeader = parseBand(c, BandKind::PageHeader, sec);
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
                fail(m_file, c.line, QStringLiteral("elemento desconocido <%1>").arg(tag));
            }
        }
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
        for (const Variable& o : m_t->variables)
            if (o.name == v.name)
                fail(m_file, c.line, QStringLiteral("variable repetida \"%1\"").arg(v.name));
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
            for (size_t i = 0; i < sec.groups.size(); ++i)
                if (sec.groups[i].name == g)
                    v.group = int(i);
            if (v.group < 0)
                fail(m_file, c.line, QStringLiteral("grupo desconocido \"%1\"").arg(g));
        } else {
            fail(m_file, c.line, QStringLiteral("reinicio desconocido \"%1\" (report, page, group)").arg(reset));
        }
        if (c.has(QStringLiteral("each"))) {
            const QString g = c.attr(QStringLiteral("each"));
            for (size_t i = 0; i < sec.groups.size(); ++i)
                if (sec.groups[i].name == g)
                    v.each = int(i);
            if (v.each < 0)
                fail(m_file, c.line, QStringLiteral("grupo desconocido \"%1\"").arg(g));
        }
        m_t->variables.push_back(std::move(v));
        sec.variables.push_back(int(m_t->variables.size() - 1));
    }

    int variableIndex(const QString& name, int line)
    {
        for (size_t i = 0; i < m_t->variables.size(); ++i)
            if (m_t->variables[i].name == name)
                return int(i);
        fail(m_file, line, QStringLiteral("variable desconocida \"%1\"").arg(name));
    }

    Band parseBand(const Node& n, BandKind kind, Section& sec)
    {
        Band b;
        b.kind = kind;
        b.line = n.line;
        b.height = parseMm(n, QStringLiteral("height"), m_file, 0, true);
        b.stretch = parseBool(n, QStringLiteral("stretch"), m_file, false);
        b.keepTogether = parseBool(n, QStringLiteral("keepTogether"), m_file, true);
        b.newPage = parseBool(n, QStringLiteral("newPage"), m_file, false);
        b.printOnEveryPage = parseBool(n, QStringLiteral("printOnEveryPage"), m_file, false);
        if (n.has(QStringLiteral("printWhen")))
            b.printWhen = expression(n.attr(QStringLiteral("printWhen")), n.line);
        for (const Node& c : n.children)
            b.components.push_back(parseComponent(c, sec));
        return b;
    }

    FontSpec font(const Node& n)
    {
        FontSpec f = m_font;
        f.family = n.attr(QStringLiteral("font"), f.family);
        f.sizePt = parseMm(n, QStringLiteral("size"), m_file, f.sizePt);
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

    Component parseComponent(const Node& c, Section& sec)
    {
        Component k;
        k.line = c.line;
        k.name = c.attr(QStringLiteral("name"));
        const QString& tag = c.tag;
        if (tag == QLatin1String("line")) {
            k.kind = CompKind::Line;
            k.rect = QRectF(QPointF(parseMm(c, QStringLiteral("x1"), m_file, 0, true), parseMm(c, QStringLiteral("y1"), m_file, 0, true)),
                            QPointF(parseMm(c, QStringLiteral("x2"), m_file, 0, true), parseMm(c, QStringLiteral("y2"), m_file, 0, true)));
            k.penWidthMm = parseMm(c, QStringLiteral("pen"), m_file, 0.25);
            k.color = c.has(QStringLiteral("color")) ? parseColor(c, QStringLiteral("color"), m_file) : QColor(Qt::black);
            k.stretch = parseBool(c, QStringLiteral("stretch"), m_file, false);
            return k;
        }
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
        if (!k.format.isEmpty())
            k.number = std::make_shared<const NumberFormat>(k.format);
        k.wrap = parseBool(c, QStringLiteral("wrap"), m_file, false);
        k.stretch = parseBool(c, QStringLiteral("stretch"), m_file, true);

        if (tag == QLatin1String("label")) {
            k.kind = CompKind::Label;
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
                if (QFileInfo(path).isRelative())
                    path = QFileInfo(m_file).absoluteDir().filePath(path);
                if (!k.picture.load(path))
                    fail(m_file, c.line, QStringLiteral("no se pudo leer la imagen \"%1\"").arg(c.attr(QStringLiteral("file"))));
            }
            if (c.has(QStringLiteral("field")))
                k.source = componentField(c, sec);
            if (c.has(QStringLiteral("onPrint"))) {
                k.handler = c.attr(QStringLiteral("onPrint"));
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
            auto sub = std::make_shared<Section>();
            sub->id = int(m_t->subreports.size()) + 1;
            m_t->subreports.push_back(sub);
            parseSection(c, *sub, pipeline(c.attr(QStringLiteral("pipeline")), c.line), false);
            if (!sub->detail)
                fail(m_file, c.line, QStringLiteral("el subreporte necesita una banda <detail>"));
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
    std::vector<Section*> m_sections;
};

} // namespace

// ---------------------------------------------------------------- report

Report::Report() = default;
Report::~Report() = default;

void Report::bindPipeline(const QString& userName, RecordSet* const* source)
{
    setPipeline(userName, source ? *source : nullptr);
    m_sources[size_t(m_pipeIndex.value(userName))] = source;
}

void Report::setPipeline(const QString& userName, RecordSet* records)
{
    auto it = m_pipeIndex.find(userName);
    if (it == m_pipeIndex.end()) {
        m_pipeIndex.insert(userName, int(m_pipes.size()));
        m_pipeNames.push_back(userName);
        m_pipes.push_back(records);
        m_sources.push_back(nullptr);
        if (m_js) {
            QJSValue o = m_js->engine.newObject();
            m_js->global.setProperty(userName, o);
            m_js->pipelineObjects.push_back(o);
        }
    } else {
        m_pipes[*it] = records;
        m_sources[size_t(*it)] = nullptr;
    }
}

RecordSet* Report::pipeline(const QString& userName) const
{
    auto it = m_pipeIndex.find(userName);
    return it == m_pipeIndex.end() ? nullptr : m_pipes[*it];
}

QStringList Report::pipelineNames() const
{
    return QStringList(m_pipeNames.begin(), m_pipeNames.end());
}

void Report::registerHandler(const QString& name, PrintHandler handler)
{
    m_handlers.insert(name, std::move(handler));
}

void Report::setParameter(const QString& name, const QVariant& value)
{
    m_parameters.insert(name, value);
    if (m_js) {
        QJSValue v = m_js->engine.toScriptValue(value);
        m_js->global.property(QStringLiteral("Parametros")).setProperty(name, v);
        m_js->global.setProperty(name, v);
    }
}

QString Report::fileName() const
{
    return m_tpl ? m_tpl->fileName : QString();
}

QString Report::builtInPath(const QString& name)
{
    return QStringLiteral(":/templates/%1.rtm").arg(name);
}

void Report::loadBuiltIn(const QString& name)
{
    load(builtInPath(name));
}

void Report::load(const QString& fileName)
{
    QFile f(fileName);
    if (!f.exists())
        throw Error(QStringLiteral("No existe el formato %1").arg(fileName));
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se pudo leer el formato %1: %2").arg(fileName, f.errorString()));
    loadFromData(f.readAll(), fileName);
}

void Report::loadFromData(const QByteArray& xml, const QString& fileName)
{
    for (size_t i = 0; i < m_pipes.size(); ++i)
        if (m_sources[i])
            m_pipes[i] = *m_sources[i];
    const Node root = readTree(xml, fileName);
    Parser p(*this, m_pipeIndex, m_pipes, m_handlers, fileName);
    std::unique_ptr<Template> t = p.parse(root, m_defaultMaster);

    auto js = std::make_unique<Compiled>();
    js->global = js->engine.globalObject();
    js->global.setProperty(QStringLiteral("__brevant"), js->engine.newQObject(&js->helpers));
    js->engine.evaluate(QStringLiteral("function FormatFloat(f, v) { return __brevant.formatFloat(String(f), Number(v)); }"));
    for (const QString& n : m_pipeNames) {
        QJSValue o = js->engine.newObject();
        js->global.setProperty(n, o);
        js->pipelineObjects.push_back(o);
    }
    QJSValue params = js->engine.newObject();
    js->global.setProperty(QStringLiteral("Parametros"), params);
    for (auto it = m_parameters.begin(); it != m_parameters.end(); ++it) {
        QJSValue v = js->engine.toScriptValue(it.value());
        params.setProperty(it.key(), v);
        js->global.setProperty(it.key(), v);
    }
    for (const Variable& v : t->variables)
        js->global.setProperty(v.name, 0);
    if (!t->script.isEmpty()) {
        QJSValue r = js->engine.evaluate(t->script, fileName, t->scriptLine);
        if (r.isError())
            fail(fileName, r.property(QStringLiteral("lineNumber")).toInt(), QStringLiteral("error en el script: %1").arg(r.toString()));
    }
    for (const Expression& e : t->expressions) {
        QJSValue fn = js->engine.evaluate(QStringLiteral("(function(){ return (%1\n); })").arg(e.source), fileName, e.line);
        if (fn.isError() || !fn.isCallable())
            fail(fileName, e.line, QStringLiteral("error en la expresión \"%1\": %2").arg(e.source, fn.toString()));
        js->functions.push_back(fn);
    }
    m_tpl = std::move(t);
    m_js = std::move(js);
}

// ---------------------------------------------------------------- filling

namespace {

bool isNumeric(const QVariant& v, double* out)
{
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        *out = v.toDouble();
        return true;
    case QMetaType::QString: {
        bool ok = false;
        *out = v.toString().trimmed().toDouble(&ok);
        return ok;
    }
    default:
        if (v.metaType() == QMetaType::fromType<Decimal>()) {
            *out = v.value<Decimal>().toDouble();
            return true;
        }
        return false;
    }
}

QString plainText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromDouble(v.toDouble()).toString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return v.value<Decimal>().toString();
        return v.toString();
    }
}

QString display(const QVariant& v, const QString& format, const NumberFormat* number = nullptr)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (!format.isEmpty()) {
        if (v.metaType().id() == QMetaType::QDate)
            return v.toDate().toString(format);
        if (v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime().toString(format);
        double d;
        if (isNumeric(v, &d))
            return number ? number->format(d) : FormatFloat(format, d);
    }
    return plainText(v);
}

struct BlockItem {
    PageItem item;
    QString pattern; // page tokens to replace once the page and the page count are known
};

struct Block {
    std::vector<BlockItem> items;
    double height = 0;
};

struct Deferred {
    int page;
    size_t item;
    QString pattern;
};

struct VarState {
    double num = 0;
    QVariant value;
    long count = 0;
    bool has = false;
};

} // namespace

class Report::Filler {
public:
    Filler(Report& r) : m_r(r), m_t(*r.m_tpl), m_js(*r.m_js) {}

    PageModel run()
    {
        for (size_t i = 0; i < m_r.m_pipes.size(); ++i)
            if (m_r.m_sources[i])
                m_r.m_pipes[i] = *m_r.m_sources[i];
        bindFields();
        m_now = m_r.m_clock.isValid() ? m_r.m_clock : QDateTime::currentDateTime();
        m_vars.assign(m_t.variables.size(), VarState());
        for (size_t i = 0; i < m_t.variables.size(); ++i)
            publish(int(i));
        m_contentTop = m_t.marginTop;
        m_pageBottom = m_t.pageMm.height() - m_t.marginBottom;
        m_bottom = m_pageBottom - (m_t.report.pageFooter ? m_t.report.pageFooter->height : 0);
        for (size_t i = 0; i < m_r.m_pipes.size(); ++i)
            if (int(i) != m_t.report.pipeline && m_r.m_pipes[i])
                m_r.m_pipes[i]->first();
        ++m_generation;

        newPage();
        const Section& s = m_t.report;
        RecordSet* master = m_r.m_pipes[s.pipeline];
        if (s.title)
            band(*s.title, 0);
        if (!master || master->isEmpty()) {
            if (s.noData)
                band(*s.noData, 0);
        } else {
            walk(s, master, 0, true);
            if (s.summary)
                band(*s.summary, 0);
        }
        finish();
        return std::move(m_model);
    }

private:
    // ------------------------------------------------------------ data

    void bindFields()
    {
        auto bind = [&](FieldRef& f) {
            if (!f.valid())
                return;
            // a pipeline without a record set, or one never opened (no fields), prints as an empty one
            RecordSet* rs = m_r.m_pipes[f.pipeline];
            if (!rs || rs->fields().empty()) {
                f.index = -1;
                return;
            }
            f.index = rs->fieldIndex(f.field);
            if (f.index < 0)
                fail(m_t.fileName, f.line, QStringLiteral("campo desconocido \"%1.%2\"").arg(m_r.m_pipeNames[f.pipeline], f.field));
        };
        Template& t = *m_r.m_tpl;
        for (FieldRef& f : t.exprRefs)
            bind(f);
        for (Variable& v : t.variables)
            bind(v.source);
        auto bindSection = [&](Section& s, auto& self) -> void {
            for (Group& g : s.groups) {
                bind(g.breakField);
                for (auto* b : {&g.header, &g.footer})
                    if (*b)
                        for (Component& c : (*b)->components) {
                            bind(c.source);
                            if (c.subreport)
                                self(*c.subreport, self);
                        }
            }
            for (auto* b : {&s.title, &s.pageHeader, &s.detail, &s.pageFooter, &s.lastPageFooter, &s.summary, &s.noData})
                if (*b)
                    for (Component& c : (*b)->components) {
                        bind(c.source);
                        if (c.subreport)
                            self(*c.subreport, self);
                    }
        };
        bindSection(t.report, bindSection);
        m_jsSet.assign(t.exprRefs.size(), 0);
    }

    QJSValue toJs(RecordSet* rs, int field)
    {
        const QVariant v = rs->value(field);
        const FieldKind k = rs->fields()[size_t(field)].kind;
        switch (k) {
        case FieldKind::Integer:
        case FieldKind::Decimal:
        case FieldKind::Float:
        case FieldKind::Currency: {
            double d = 0;
            if (!isNumeric(v, &d))
                d = 0;
            return QJSValue(d);
        }
        case FieldKind::Boolean:
            return QJSValue(v.toBool());
        default:
            return QJSValue(plainText(v));
        }
    }

    void ensure(const std::vector<int>& refs)
    {
        for (int ref : refs) {
            if (m_jsSet[size_t(ref)] == m_generation)
                continue;
            const FieldRef& f = m_t.exprRefs[size_t(ref)];
            RecordSet* rs = m_r.m_pipes[f.pipeline];
            m_js.pipelineObjects[size_t(f.pipeline)].setProperty(f.field, rs && f.index >= 0 ? toJs(rs, f.index) : QJSValue(QString()));
            m_jsSet[size_t(ref)] = m_generation;
        }
    }

    QVariant evaluate(int expr, int line)
    {
        const Expression& e = m_t.expressions[size_t(expr)];
        ensure(e.refs);
        ensure(m_t.scriptRefs);
        QJSValue r = m_js.functions[size_t(expr)].call();
        if (r.isError())
            throw XmlError(QStringLiteral("Formato %1: error al evaluar \"%2\": %3").arg(where(m_t.fileName, line), e.source, r.toString()),
                           m_t.fileName, line);
        if (r.isNumber())
            return r.toNumber();
        if (r.isBool())
            return r.toBool();
        if (r.isNull() || r.isUndefined())
            return {};
        return r.toString();
    }

    QVariant fieldValue(const FieldRef& f)
    {
        RecordSet* rs = m_r.m_pipes[f.pipeline];
        return rs && f.index >= 0 ? rs->value(f.index) : QVariant();
    }

    QString fieldText(const FieldRef& f, const QString& format, const NumberFormat* number)
    {
        RecordSet* rs = m_r.m_pipes[f.pipeline];
        if (!rs || f.index < 0)
            return {};
        if (format.isEmpty())
            return rs->text(f.index);
        return display(rs->value(f.index), format, number);
    }

    void publish(int v)
    {
        const VarState& s = m_vars[size_t(v)];
        const Variable& def = m_t.variables[size_t(v)];
        QJSValue val;
        switch (def.calc) {
        case CalcKind::Count: val = QJSValue(double(s.count)); break;
        case CalcKind::Value: val = m_js.engine.toScriptValue(s.value); break;
        default: val = QJSValue(s.has ? s.num : 0.0); break;
        }
        m_js.global.setProperty(def.name, val);
    }

    QVariant variableValue(int v) const
    {
        const VarState& s = m_vars[size_t(v)];
        switch (m_t.variables[size_t(v)].calc) {
        case CalcKind::Count: return double(s.count);
        case CalcKind::Value: return s.value;
        default: return s.has ? QVariant(s.num) : QVariant(0.0);
        }
    }

    void accumulate(const Section& s, int each = -1)
    {
        for (int vi : s.variables) {
            const Variable& v = m_t.variables[size_t(vi)];
            if (v.each != each)
                continue;
            VarState& st = m_vars[size_t(vi)];
            QVariant val;
            if (v.expression >= 0)
                val = evaluate(v.expression, v.line);
            else if (v.source.valid())
                val = fieldValue(v.source);
            double d = 0;
            const bool num = isNumeric(val, &d);
            switch (v.calc) {
            case CalcKind::Value: st.value = val; break;
            case CalcKind::Count:
                if (v.expression < 0 && !v.source.valid())
                    ++st.count;
                else if (val.isValid() && !val.isNull() && !(val.metaType().id() == QMetaType::QString && val.toString().isEmpty()))
                    ++st.count;
                break;
            case CalcKind::Sum:
                if (num)
                    st.num += d;
                st.has = true;
                break;
            case CalcKind::Min:
                if (num && (!st.has || d < st.num)) {
                    st.num = d;
                    st.has = true;
                }
                break;
            case CalcKind::Max:
                if (num && (!st.has || d > st.num)) {
                    st.num = d;
                    st.has = true;
                }
                break;
            }
            publish(vi);
        }
    }

    void resetVariables(ResetKind kind, int section, int group = -1)
    {
        for (size_t i = 0; i < m_t.variables.size(); ++i) {
            const Variable& v = m_t.variables[i];
            if (v.reset == kind && v.section == section && (kind != ResetKind::Group || v.group == group)) {
                m_vars[i] = VarState();
                publish(int(i));
            }
        }
    }

    void resetSection(int section)
    {
        for (size_t i = 0; i < m_t.variables.size(); ++i)
            if (m_t.variables[i].section == section) {
                m_vars[i] = VarState();
                publish(int(i));
            }
    }

    QString groupKey(const Group& g)
    {
        if (g.breakField.valid())
            return plainText(fieldValue(g.breakField));
        return plainText(evaluate(g.breakExpression, g.line));
    }

    // ------------------------------------------------------------ sections

    void walk(const Section& s, RecordSet* rs, double x, bool isReport)
    {
        const size_t ng = s.groups.size();
        std::vector<std::vector<QString>> keys(ng);
        if (ng > 0) {
            for (bool ok = rs->first(); ok; ok = rs->next()) {
                ++m_generation;
                for (size_t g = 0; g < ng; ++g)
                    keys[g].push_back(groupKey(s.groups[g]));
            }
        }
        int i = 0;
        const int n = rs->recordCount();
        for (bool ok = rs->first(); ok && !rs->eof(); ok = rs->next(), ++i) {
            ++m_generation;
            // group headers, outermost first; a break in a group restarts every group inside it
            size_t firstBreak = ng;
            for (size_t g = 0; g < ng; ++g)
                if (i == 0 || keys[g][size_t(i)] != keys[g][size_t(i - 1)]) {
                    firstBreak = g;
                    break;
                }
            for (size_t g = firstBreak; g < ng; ++g) {
                if (isReport)
                    m_openGroups.resize(g);
                const Group& grp = s.groups[g];
                accumulate(s, int(g));
                if (grp.header) {
                    if (grp.header->newPage && !m_fresh)
                        newPage();
                    band(*grp.header, x);
                }
                if (isReport)
                    m_openGroups.push_back(grp.header ? &*grp.header : nullptr);
            }
            accumulate(s);
            if (s.detail)
                band(*s.detail, x);
            // group footers, innermost first
            size_t lastBreak = ng;
            for (size_t g = 0; g < ng; ++g)
                if (i + 1 >= n || keys[g][size_t(i + 1)] != keys[g][size_t(i)]) {
                    lastBreak = g;
                    break;
                }
            for (size_t g = ng; g-- > lastBreak;) {
                const Group& grp = s.groups[g];
                if (grp.footer)
                    band(*grp.footer, x);
                resetVariables(ResetKind::Group, s.id, int(g));
                if (isReport && m_openGroups.size() > g)
                    m_openGroups.resize(g);
            }
        }
        if (isReport)
            m_openGroups.clear();
        // leave the cursor on the last record so that summaries show its values
        if (n > 0)
            rs->seek(n - 1);
        ++m_generation;
    }

    void subreport(const Component& c, double x, double yInBand)
    {
        const Section& s = *c.subreport;
        RecordSet* rs = m_r.m_pipes[s.pipeline];
        resetSection(s.id);
        x += c.rect.x();
        Q_UNUSED(yInBand);
        if (s.title)
            band(*s.title, x);
        if (!rs || rs->isEmpty()) {
            if (s.noData)
                band(*s.noData, x);
        } else {
            walk(s, rs, x, false);
        }
        if (s.summary)
            band(*s.summary, x);
    }

    // ------------------------------------------------------------ bands

    bool printable(const Band& b)
    {
        if (b.printWhen < 0)
            return true;
        const QVariant v = evaluate(b.printWhen, b.line);
        if (v.metaType().id() == QMetaType::QString)
            return !v.toString().isEmpty() && v.toString() != QLatin1String("False") && v.toString() != QLatin1String("false");
        return v.toBool();
    }

    // Lays out and places a body band; a band with subreports is placed in pieces around them.
    void band(const Band& b, double x)
    {
        if (!printable(b))
            return;
        if (b.newPage && !m_fresh)
            newPage();
        std::vector<const Component*> subs;
        for (const Component& c : b.components)
            if (c.kind == CompKind::Subreport)
                subs.push_back(&c);
        if (subs.empty()) {
            place(layout(b, b.components, b.height), x, b.keepTogether);
            return;
        }
        std::sort(subs.begin(), subs.end(), [](auto* a, auto* c) { return a->rect.y() < c->rect.y(); });
        // Each component goes with the piece after the last subreport that ends above it.
        std::vector<std::vector<Component>> parts(subs.size() + 1);
        for (const Component& c : b.components) {
            if (c.kind == CompKind::Subreport)
                continue;
            const double top = std::min(c.rect.top(), c.rect.bottom());
            size_t k = 0;
            while (k < subs.size() && subs[k]->rect.bottom() <= top + 1e-6)
                ++k;
            parts[k].push_back(c);
        }
        double from = 0;
        for (size_t k = 0; k <= subs.size(); ++k) {
            const double to = k < subs.size() ? subs[k]->rect.y() : b.height;
            double height = std::max(0.0, to - from);
            // components reaching into the subreport's area print beside it
            for (Component& c : parts[k])
                c.rect.translate(0, -from);
            if (height > 1e-6 || !parts[k].empty())
                place(layout(b, parts[k], height), x, b.keepTogether);
            if (k < subs.size()) {
                subreport(*subs[k], x, subs[k]->rect.y());
                from = subs[k]->rect.bottom();
            }
        }
    }

    QString componentText(const Component& c)
    {
        switch (c.kind) {
        case CompKind::Label: return c.text;
        case CompKind::Field:
            if (c.variable >= 0)
                return display(variableValue(c.variable), c.format, c.number.get());
            return fieldText(c.source, c.format, c.number.get());
        case CompKind::Expr: return display(evaluate(c.expression, c.line), c.format, c.number.get());
        case CompKind::Memo:
            if (c.source.valid())
                return fieldText(c.source, c.format, c.number.get());
            if (c.expression >= 0)
                return display(evaluate(c.expression, c.line), c.format, c.number.get());
            return c.text;
        case CompKind::System: return c.text;
        default: return {};
        }
    }

    PageItem textItem(const Component& c, const QRectF& r, const QString& text, VAlign v)
    {
        PageItem it;
        it.kind = ItemKind::Text;
        it.rectMm = r;
        it.text = text;
        it.font = c.font;
        it.hAlign = c.hAlign;
        it.vAlign = v;
        it.color = c.color;
        it.name = c.name;
        return it;
    }

    Block layout(const Band& b, const std::vector<Component>& comps, double height)
    {
        Block out;
        // growth of each stretching memo, and the shift it gives the components below it
        struct Placed {
            const Component* c;
            double top, bottom, growth = 0, shift = 0;
            QStringList lines;
            std::vector<bool> lastOfParagraph;
        };
        std::vector<Placed> placed;
        placed.reserve(comps.size());
        for (const Component& c : comps) {
            Placed p{&c, std::min(c.rect.top(), c.rect.bottom()), std::max(c.rect.top(), c.rect.bottom())};
            if ((c.kind == CompKind::Memo || c.wrap) && c.kind != CompKind::Line) {
                const QString text = componentText(c);
                if (!text.isEmpty())
                    p.lines = m_text.wrap(c.font, text, c.rect.width(), c.hAlign == HAlign::Justify ? &p.lastOfParagraph : nullptr);
                const double lh = m_text.lineHeightMm(c.font);
                const double need = double(p.lines.size()) * lh;
                if (b.stretch && c.stretch)
                    p.growth = std::max(0.0, need - c.rect.height());
                else {
                    const int fit = std::max(1, int(std::floor(c.rect.height() / lh + 1e-6)));
                    if (p.lines.size() > fit)
                        p.lines = p.lines.mid(0, fit);
                }
            }
            placed.push_back(std::move(p));
        }
        double bottom = height;
        if (b.stretch) {
            std::vector<size_t> order(placed.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t c) { return placed[a].top < placed[c].top; });
            for (size_t oi = 0; oi < order.size(); ++oi) {
                Placed& p = placed[order[oi]];
                for (size_t oj = 0; oj < oi; ++oj) {
                    const Placed& q = placed[order[oj]];
                    if (q.growth > 0 && q.bottom <= p.top + 1e-6)
                        p.shift = std::max(p.shift, q.shift + q.growth);
                }
            }
            double growth = 0;
            for (const Placed& p : placed)
                if (p.growth > 0 || p.shift > 0)
                    growth = std::max(growth, p.bottom + p.shift + p.growth - height);
            bottom = height + std::max(0.0, growth);
        }
        out.height = bottom;
        for (Placed& p : placed) {
            const Component& c = *p.c;
            QRectF r = c.rect.translated(0, p.shift);
            // frames and rules marked to stretch grow with the memos inside them
            if ((c.kind == CompKind::Rect || c.kind == CompKind::Line) && c.stretch && b.stretch) {
                double extra = 0;
                for (const Placed& q : placed)
                    if (q.growth > 0 && q.bottom <= p.bottom + 1e-6 && q.top >= p.top - 1e-6)
                        extra = std::max(extra, q.shift + q.growth - p.shift);
                if (r.bottom() >= r.top())
                    r.setBottom(r.bottom() + extra);
                else
                    r.setTop(r.top() + extra);
            }
            switch (c.kind) {
            case CompKind::Rect: {
                BlockItem bi;
                bi.item.kind = ItemKind::Rect;
                bi.item.rectMm = r;
                bi.item.penWidthMm = c.penWidthMm;
                bi.item.fillColor = c.fillColor;
                bi.item.color = c.color;
                bi.item.name = c.name;
                out.items.push_back(std::move(bi));
                break;
            }
            case CompKind::Line: {
                BlockItem bi;
                bi.item.kind = ItemKind::Line;
                bi.item.rectMm = r;
                bi.item.penWidthMm = c.penWidthMm;
                bi.item.color = c.color;
                bi.item.name = c.name;
                out.items.push_back(std::move(bi));
                break;
            }
            case CompKind::Image: {
                QImage pic = c.picture;
                if (c.source.valid()) {
                    const QVariant v = fieldValue(c.source);
                    if (v.metaType().id() == QMetaType::QByteArray)
                        pic = QImage::fromData(v.toByteArray());
                    else if (!v.toString().isEmpty())
                        pic = cachedImage(v.toString());
                }
                if (!c.handler.isEmpty())
                    m_r.m_handlers.value(c.handler)(c.name, pic);
                if (pic.isNull())
                    break;
                BlockItem bi;
                bi.item.kind = ItemKind::Image;
                bi.item.rectMm = r;
                bi.item.image = pic;
                bi.item.keepAspect = c.keepAspect;
                bi.item.name = c.name;
                out.items.push_back(std::move(bi));
                break;
            }
            case CompKind::Subreport: break;
            default:
                if (c.kind == CompKind::Memo || c.wrap) {
                    const double lh = m_text.lineHeightMm(c.font);
                    for (qsizetype i = 0; i < p.lines.size(); ++i) {
                        BlockItem bi;
                        bi.item = textItem(c, QRectF(r.x(), r.y() + double(i) * lh, r.width(), lh), p.lines[i], VAlign::Top);
                        // the last line of a justified paragraph is not stretched
                        if (size_t(i) < p.lastOfParagraph.size() && p.lastOfParagraph[size_t(i)])
                            bi.item.hAlign = HAlign::Left;
                        out.items.push_back(std::move(bi));
                    }
                } else {
                    BlockItem bi;
                    const QString text = componentText(c);
                    if (c.kind == CompKind::System) {
                        bi.pattern = text;
                        bi.item = textItem(c, r, QString(), c.vAlign);
                    } else {
                        if (text.isEmpty())
                            break;
                        bi.item = textItem(c, r, text, c.vAlign);
                    }
                    out.items.push_back(std::move(bi));
                }
            }
        }
        return out;
    }

    QImage cachedImage(const QString& path)
    {
        auto it = m_js.imageCache.find(path);
        if (it == m_js.imageCache.end())
            it = m_js.imageCache.insert(path, QImage(path));
        return *it;
    }

    // ------------------------------------------------------------ pages

    void emitBlock(Block& b, double x, double y)
    {
        Page& page = m_model.pages.back();
        const double ox = m_t.marginLeft + x;
        for (BlockItem& bi : b.items) {
            bi.item.rectMm.translate(ox, y);
            if (!bi.pattern.isEmpty())
                m_deferred.push_back({int(m_model.pages.size()) - 1, page.items.size(), bi.pattern});
            page.items.push_back(std::move(bi.item));
        }
    }

    void place(Block b, double x, bool keepTogether)
    {
        constexpr double eps = 1e-6;
        if (b.height <= m_bottom - m_y + eps) {
            emitBlock(b, x, m_y);
            m_y += b.height;
            m_fresh = false;
            return;
        }
        if (keepTogether && !m_fresh) {
            newPage();
            if (b.height <= m_bottom - m_y + eps) {
                emitBlock(b, x, m_y);
                m_y += b.height;
                m_fresh = false;
                return;
            }
        }
        // Split: what fits stays, the rest continues on the next page.
        while (true) {
            const double avail = m_bottom - m_y;
            if (b.height <= avail + eps) {
                emitBlock(b, x, m_y);
                m_y += b.height;
                m_fresh = false;
                return;
            }
            Block here, rest;
            double restTop = std::numeric_limits<double>::max();
            for (const BlockItem& bi : b.items) {
                const QRectF r = bi.item.rectMm.normalized();
                // frames and rules are cut where the text breaks; they do not choose the break
                if (r.bottom() > avail + eps && r.top() < restTop && bi.item.kind != ItemKind::Rect && bi.item.kind != ItemKind::Line)
                    restTop = std::min(restTop, r.top());
            }
            if (restTop == std::numeric_limits<double>::max())
                restTop = avail;
            if (restTop <= eps && !m_fresh) {
                newPage();
                continue;
            }
            if (restTop <= eps) {
                // A single item taller than the page: it stays here, cut by the page.
                restTop = avail;
                for (const BlockItem& bi : b.items)
                    if (bi.item.rectMm.normalized().top() <= eps)
                        restTop = std::max(restTop, bi.item.rectMm.normalized().bottom());
            }
            for (BlockItem& bi : b.items) {
                const QRectF r = bi.item.rectMm.normalized();
                if (bi.item.kind == ItemKind::Rect && r.top() < restTop - eps && r.bottom() > restTop + eps) {
                    BlockItem top = bi, bottom = bi;
                    top.item.rectMm = QRectF(r.left(), r.top(), r.width(), restTop - r.top());
                    bottom.item.rectMm = QRectF(r.left(), 0, r.width(), r.bottom() - restTop);
                    here.items.push_back(std::move(top));
                    rest.items.push_back(std::move(bottom));
                } else if (bi.item.kind == ItemKind::Line && r.top() < restTop - eps && r.bottom() > restTop + eps) {
                    // the rule continues on the next page from where it was cut
                    const QPointF a = bi.item.rectMm.topLeft(), b = bi.item.rectMm.bottomRight();
                    const QPointF hi = a.y() <= b.y() ? a : b, lo = a.y() <= b.y() ? b : a;
                    const double t = (restTop - hi.y()) / (lo.y() - hi.y());
                    const QPointF cut(hi.x() + (lo.x() - hi.x()) * t, restTop);
                    BlockItem top = bi, bottom = bi;
                    top.item.rectMm = QRectF(hi, cut);
                    bottom.item.rectMm = QRectF(QPointF(cut.x(), 0), QPointF(lo.x(), lo.y() - restTop));
                    here.items.push_back(std::move(top));
                    rest.items.push_back(std::move(bottom));
                } else if (r.top() < restTop - eps) {
                    here.items.push_back(std::move(bi));
                } else {
                    bi.item.rectMm.translate(0, -restTop);
                    rest.items.push_back(std::move(bi));
                }
            }
            here.height = restTop;
            rest.height = b.height - restTop;
            emitBlock(here, x, m_y);
            m_y += here.height;
            m_fresh = false;
            newPage();
            b = std::move(rest);
        }
    }

    void fixedBand(const Band& b, double y)
    {
        if (!printable(b))
            return;
        Block blk = layout(b, b.components, b.height);
        emitBlock(blk, 0, y);
    }

    void newPage()
    {
        if (!m_model.pages.empty())
            finishPage(false);
        Page p;
        p.sizeMm = m_t.pageMm;
        m_model.pages.push_back(std::move(p));
        m_y = m_contentTop;
        if (m_t.report.pageHeader) {
            Block blk = layout(*m_t.report.pageHeader, m_t.report.pageHeader->components, m_t.report.pageHeader->height);
            emitBlock(blk, 0, m_y);
            m_y += blk.height;
        }
        m_fresh = true;
        const std::vector<const Band*> open = m_openGroups;
        for (const Band* g : open)
            if (g && g->printOnEveryPage) {
                Block blk = layout(*g, g->components, g->height);
                emitBlock(blk, 0, m_y);
                m_y += blk.height;
            }
    }

    void finishPage(bool last)
    {
        const Section& s = m_t.report;
        const std::optional<Band>& footer = last && s.lastPageFooter ? s.lastPageFooter : s.pageFooter;
        if (footer)
            fixedBand(*footer, m_pageBottom - footer->height);
        resetVariables(ResetKind::Page, 0);
    }

    void finish()
    {
        const Section& s = m_t.report;
        if (s.lastPageFooter && m_y > m_pageBottom - s.lastPageFooter->height + 1e-6)
            newPage();
        finishPage(true);
        const QString pages = QString::number(m_model.pages.size());
        const QString date = m_now.date().toString(QStringLiteral("dd/MM/yyyy"));
        const QString time = m_now.time().toString(QStringLiteral("HH:mm:ss"));
        for (const Deferred& d : m_deferred) {
            QString t = d.pattern;
            t.replace(QLatin1String("[pages]"), pages);
            t.replace(QLatin1String("[page]"), QString::number(d.page + 1));
            t.replace(QLatin1String("[date]"), date);
            t.replace(QLatin1String("[time]"), time);
            m_model.pages[size_t(d.page)].items[d.item].text = t;
        }
    }

    Report& m_r;
    const Template& m_t;
    Compiled& m_js;
    TextLayout& m_text = textLayout();
    PageModel m_model;
    std::vector<Deferred> m_deferred;
    std::vector<VarState> m_vars;
    std::vector<const Band*> m_openGroups;
    std::vector<long> m_jsSet;
    long m_generation = 1;
    QDateTime m_now;
    double m_y = 0, m_contentTop = 0, m_bottom = 0, m_pageBottom = 0;
    bool m_fresh = true;

    static TextLayout& textLayout()
    {
        static TextLayout layout;
        return layout;
    }
};

PageModel Report::fill()
{
    if (!m_tpl)
        loadBuiltIn();
    Filler f(*this);
    return f.run();
}

} // namespace brevant::report

#include "Report.moc"
