// The fill engine: walks the pipelines and bands, keeps groups and variables, places blocks on
// pages and resolves page numbers once the page count is known.
#include "report/Report_p.h"

#include "core/Decimal.h"
#include "core/Error.h"
#include "core/RecordSet.h"
#include "report/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>

namespace brevant::report {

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

// Where a band laid out into a block starts, and the groups open then: a page the block continues
// on repeats their headings.
struct Segment {
    double top = 0;
    std::vector<const Band*> groups;
};

struct Block {
    std::vector<BlockItem> items;
    double height = 0;
    long serial = -1; // the band laid out last into it; -1 for page headers and footers
    std::vector<Segment> segments;
    // kept-together bands of subreports inside a kept-together band: a split leaves them whole
    std::vector<std::pair<double, double>> kept;
};

struct Deferred {
    int page;
    size_t item;
    QString pattern;
};

// A value taken into a report variable for a band that is not on a page yet (or, with reset, the
// variable starting again after a group's last band).
struct Taken {
    long serial;
    int variable;
    QVariant value;
    bool reset = false;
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
        // Every evaluation of this fill shares one time budget.
        m_js.engine.setLimits(m_r.m_scriptMs, m_r.m_scriptMb);
        compileNative();
        m_now = m_r.m_clock.isValid() ? m_r.m_clock : QDateTime::currentDateTime();
        m_vars.assign(m_t.variables.size(), VarState());
        m_placed.assign(m_t.variables.size(), VarState());
        m_unplaced.clear();
        for (size_t i = 0; i < m_t.variables.size(); ++i)
            publish(int(i));
        m_contentTop = m_t.marginTop;
        m_pageBottom = m_t.pageMm.height() - m_t.marginBottom;
        m_bottom = m_pageBottom - (m_t.report.pageFooter ? m_t.report.pageFooter->height : 0);
        for (size_t i = 0; i < m_r.m_pipes.size(); ++i)
            if (int(i) != m_t.report.pipeline && m_r.m_pipes[i])
                m_r.m_pipes[i]->first();
        ++m_generation;

        newPage(m_openGroups);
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
            for (auto* b : {&s.title, &s.pageHeader, &s.firstPageHeader, &s.detail, &s.pageFooter, &s.lastPageFooter, &s.summary, &s.noData})
                if (*b)
                    for (Component& c : (*b)->components) {
                        bind(c.source);
                        if (c.subreport)
                            self(*c.subreport, self);
                    }
        };
        bindSection(t.report, bindSection);
        m_jsSet.assign(t.exprRefs.size(), 0);
        m_jsLast.assign(t.exprRefs.size(), QVariant());
    }

    void ensure(const std::vector<int>& refs)
    {
        for (int ref : refs) {
            if (m_jsSet[size_t(ref)] == m_generation)
                continue;
            const FieldRef& f = m_t.exprRefs[size_t(ref)];
            RecordSet* rs = m_r.m_pipes[f.pipeline];
            m_jsSet[size_t(ref)] = m_generation;
            // Most fields a document's expressions read hold the same value on every line: the
            // script object keeps it until it changes.
            const QVariant v = rs && f.index >= 0 ? rs->value(f.index) : QVariant();
            QVariant& last = m_jsLast[size_t(ref)];
            if (last.isValid() && last.metaType() == v.metaType() && last == v)
                continue;
            last = v.isValid() ? v : QVariant(QString());
            m_js.engine.set(m_js.pipelineObjects[size_t(f.pipeline)], m_js.refKeys[size_t(ref)], scriptField(ref));
        }
    }

    void compileNative()
    {
        if (m_js.nativeReady)
            return;
        m_js.native.clear();
        for (const Expression& e : m_t.expressions) {
            m_js.native.push_back(NativeExpression::compile(e.source, [&](const QString& pipe, const QString& field) {
                for (int ref : e.refs) {
                    const FieldRef& f = m_t.exprRefs[size_t(ref)];
                    if (f.field == field && m_r.m_pipeNames[size_t(f.pipeline)] == pipe)
                        return ref;
                }
                return -1;
            }));
        }
        m_js.nativeReady = true;
    }

    // A field as the script sees it: numbers (empty = 0), logical values, and every other kind as text.
    ScriptValue scriptField(int ref)
    {
        const FieldRef& f = m_t.exprRefs[size_t(ref)];
        RecordSet* rs = m_r.m_pipes[f.pipeline];
        if (!rs || f.index < 0)
            return ScriptValue::string(QString());
        const QVariant v = rs->value(f.index);
        switch (rs->fields()[size_t(f.index)].kind) {
        case FieldKind::Integer:
        case FieldKind::Decimal:
        case FieldKind::Float:
        case FieldKind::Currency: {
            double d = 0;
            if (!isNumeric(v, &d))
                d = 0;
            return ScriptValue::number(d);
        }
        case FieldKind::Boolean:
            return ScriptValue::boolean(v.toBool());
        default:
            return ScriptValue::string(plainText(v));
        }
    }

    QVariant evaluate(int expr, int line)
    {
        if (const std::optional<NativeExpression>& native = m_js.native[size_t(expr)]) {
            if (const auto v = native->evaluate([this](int ref) { return scriptField(ref); })) {
                switch (v->kind) {
                case ScriptValue::Number: return v->n;
                case ScriptValue::Boolean: return v->b;
                case ScriptValue::String: return v->s;
                }
            }
        }
        const Expression& e = m_t.expressions[size_t(expr)];
        ensure(e.refs);
        ensure(m_t.scriptRefs);
        const ScriptEngine::Result r = m_js.engine.call(m_js.functions[size_t(expr)]);
        if (!r.limit.isEmpty())
            throw XmlError(QStringLiteral("Formato %1: el script se detuvo al pasar %2 al evaluar \"%3\"")
                               .arg(where(m_t.fileName, line), r.limit, e.source),
                           m_t.fileName, line);
        if (!r.ok)
            throw XmlError(QStringLiteral("Formato %1: error al evaluar \"%2\": %3").arg(where(m_t.fileName, line), e.source, r.error),
                           m_t.fileName, line);
        return r.value;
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
        const QByteArray& key = m_js.variableKeys[size_t(v)];
        switch (def.calc) {
        case CalcKind::Count: m_js.engine.set(ScriptEngine::Global, key, ScriptValue::number(double(s.count))); break;
        case CalcKind::Value: m_js.engine.set(ScriptEngine::Global, key, s.value); break;
        default: m_js.engine.set(ScriptEngine::Global, key, ScriptValue::number(s.has ? s.num : 0.0)); break;
        }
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

    // A page sum counts a record on the page where its band is placed, which is known only once
    // the band reaches the page: such variables keep the state of what is placed beside the live one.
    bool pageVariable(const Variable& v) const { return v.reset == ResetKind::Page && v.section == 0; }
    // The page footer shows every variable of the report as it stands for what is on the pages.
    static bool placedVariable(const Variable& v) { return v.section == 0; }

    static void add(VarState& st, const Variable& v, const QVariant& val)
    {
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
    }

    void accumulate(const Section& s, int each = -1)
    {
        for (int vi : s.variables) {
            const Variable& v = m_t.variables[size_t(vi)];
            if (v.each != each)
                continue;
            QVariant val;
            if (v.expression >= 0)
                val = evaluate(v.expression, v.line);
            else if (v.source.valid())
                val = fieldValue(v.source);
            if (placedVariable(v))
                m_unplaced.push_back({m_serial, vi, val}); // belongs to the next band laid out
            add(m_vars[size_t(vi)], v, val);
            publish(vi);
        }
    }

    // The block reached the page: what was taken for it and the bands before it counts here.
    void placed(const Block& b)
    {
        if (b.serial < 0)
            return;
        while (!m_unplaced.empty() && m_unplaced.front().serial <= b.serial) {
            const Taken& t = m_unplaced.front();
            if (t.reset)
                m_placed[size_t(t.variable)] = VarState();
            else
                add(m_placed[size_t(t.variable)], m_t.variables[size_t(t.variable)], t.value);
            m_unplaced.pop_front();
        }
    }

    // The page footer shows the report's variables as they stand for what is on the pages; the page
    // variables then start again with what has been taken but is not placed yet.
    template <typename F>
    void withPlacedPageVariables(F&& f)
    {
        for (size_t i = 0; i < m_t.variables.size(); ++i)
            if (placedVariable(m_t.variables[i])) {
                std::swap(m_vars[i], m_placed[i]);
                publish(int(i));
            }
        f();
        for (size_t i = 0; i < m_t.variables.size(); ++i) {
            if (!placedVariable(m_t.variables[i]))
                continue;
            if (pageVariable(m_t.variables[i])) {
                m_vars[i] = VarState();
                m_placed[i] = VarState();
            } else {
                std::swap(m_vars[i], m_placed[i]);
            }
        }
        for (const Taken& t : m_unplaced)
            if (!t.reset && pageVariable(m_t.variables[size_t(t.variable)]))
                add(m_vars[size_t(t.variable)], m_t.variables[size_t(t.variable)], t.value);
        for (size_t i = 0; i < m_t.variables.size(); ++i)
            if (placedVariable(m_t.variables[i]))
                publish(int(i));
    }

    void resetVariables(ResetKind kind, int section, int group = -1)
    {
        for (size_t i = 0; i < m_t.variables.size(); ++i) {
            const Variable& v = m_t.variables[i];
            if (v.reset == kind && v.section == section && (kind != ResetKind::Group || v.group == group)) {
                if (kind == ResetKind::Group && placedVariable(v))
                    m_unplaced.push_back({m_serial, int(i), QVariant(), true});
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
                if (grp.header)
                    band(*grp.header, x);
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

    bool printable(int printWhen, int line)
    {
        if (printWhen < 0)
            return true;
        const QVariant v = evaluate(printWhen, line);
        if (v.metaType().id() == QMetaType::QString)
            return !v.toString().isEmpty() && v.toString() != QLatin1String("False") && v.toString() != QLatin1String("false");
        return v.toBool();
    }
    bool printable(const Band& b) { return printable(b.printWhen, b.line); }

    // Lays out and places a body band. A band with subreports is laid out in pieces around them;
    // kept together, the pieces and the subreports' bands are gathered into one block first.
    void band(const Band& b, double x)
    {
        if (!printable(b))
            return;
        if (b.newPage && !m_capture) {
            flushPending();
            if (!m_fresh)
                newPage(m_openGroups);
        }
        std::vector<const Component*> subs;
        for (const Component& c : b.components)
            if (c.kind == CompKind::Subreport && printable(c.printWhen, c.line))
                subs.push_back(&c);
        if (subs.empty()) {
            submit(layout(b, b.components, b.height), x, b);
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
        const bool gather = b.keepTogether && !m_capture;
        Block gathered;
        if (gather) {
            m_capture = &gathered;
            m_gathering = &b;
        }
        double from = 0;
        for (size_t k = 0; k <= subs.size(); ++k) {
            const double to = k < subs.size() ? subs[k]->rect.y() : b.height;
            double height = std::max(0.0, to - from);
            // components reaching into the subreport's area print beside it
            for (Component& c : parts[k])
                c.rect.translate(0, -from);
            if (height > 1e-6 || !parts[k].empty())
                submit(layout(b, parts[k], height), x, b);
            if (k < subs.size()) {
                subreport(*subs[k], x, subs[k]->rect.y());
                from = subs[k]->rect.bottom();
            }
        }
        if (gather) {
            m_capture = nullptr;
            m_gathering = nullptr;
            submit(std::move(gathered), 0, b);
        }
    }

    // ------------------------------------------------------------ keeping bands together

    // Moves a block's items by (dx, dy) into another block, below what it holds.
    static void append(Block& to, Block&& from, double dx)
    {
        for (BlockItem& bi : from.items) {
            bi.item.rectMm.translate(dx, to.height);
            to.items.push_back(std::move(bi));
        }
        for (Segment& sg : from.segments) {
            sg.top += to.height;
            to.segments.push_back(std::move(sg));
        }
        for (const auto& [top, bottom] : from.kept)
            to.kept.emplace_back(top + to.height, bottom + to.height);
        to.height += from.height;
    }

    // A laid-out band on its way to the page. The last one waits until the next arrives, so that a
    // band that keeps with its neighbour moves to a new page together with it.
    void submit(Block b, double x, const Band& band)
    {
        if (m_capture) {
            if (band.keepTogether && &band != m_gathering)
                b.kept.emplace_back(0.0, b.height);
            append(*m_capture, std::move(b), x);
            return;
        }
        b.serial = m_serial++;
        b.segments.push_back({0, m_openGroups});
        if (m_pending && (m_pending->keepWithNext || band.keepWithPrevious)) {
            m_pending->block.serial = b.serial;
            append(m_pending->block, std::move(b), x - m_pending->x);
            m_pending->keepTogether = true;
            m_pending->keepWithNext = band.keepWithNext;
            return;
        }
        flushPending();
        m_pending = Pending{std::move(b), x, band.keepTogether, band.keepWithNext};
    }

    void flushPending()
    {
        if (!m_pending)
            return;
        Pending p = std::move(*m_pending);
        m_pending.reset();
        place(std::move(p.block), p.x, p.keepTogether);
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
            if (!printable(c.printWhen, c.line))
                continue;
            Placed p{&c, std::min(c.rect.top(), c.rect.bottom()), std::max(c.rect.top(), c.rect.bottom())};
            if ((c.kind == CompKind::Memo || c.wrap) && c.kind != CompKind::Line) {
                const QString text = componentText(c);
                if (!text.isEmpty())
                    p.lines = c.breakAnywhere ? m_text.fill(c.font, text, c.rect.width())
                                              : m_text.wrap(c.font, text, c.rect.width(), c.hAlign == HAlign::Justify ? &p.lastOfParagraph : nullptr);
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
            case CompKind::Rect:
            case CompKind::Line: {
                BlockItem bi;
                bi.item.kind = c.kind == CompKind::Rect ? ItemKind::Rect : ItemKind::Line;
                bi.item.rectMm = r;
                bi.item.penWidthMm = c.penWidthMm;
                if (c.kind == CompKind::Rect)
                    bi.item.fillColor = c.fillColor;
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
        placed(b);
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
        // A page the block starts or continues on repeats the headings of the groups open when the
        // band that begins there was laid out: not those opened since (a heading would print twice),
        // and none after the last record (no column titles above the totals alone).
        static const std::vector<const Band*> none;
        const auto groupsAt = [&](double y) -> const std::vector<const Band*>& {
            const std::vector<const Band*>* g = &none;
            for (const Segment& sg : b.segments)
                if (sg.top <= y + eps)
                    g = &sg.groups;
            return *g;
        };
        if (keepTogether && !m_fresh) {
            newPage(groupsAt(0));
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
            // a kept part that an empty page holds is not cut: it goes on with the rest
            for (bool moved = true; moved;) {
                moved = false;
                for (const auto& [top, bottom] : b.kept)
                    if (top < restTop - eps && bottom > restTop + eps && bottom - top <= m_bottom - m_contentTop - pageHeaderHeight() + eps) {
                        restTop = top;
                        moved = true;
                    }
            }
            if (restTop <= eps && !m_fresh) {
                newPage(groupsAt(0));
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
            here.serial = b.serial;
            rest.height = b.height - restTop;
            for (const Segment& sg : b.segments)
                if (sg.top > restTop + eps)
                    rest.segments.push_back({sg.top - restTop, sg.groups});
            rest.segments.insert(rest.segments.begin(), {0, groupsAt(restTop)});
            for (const auto& [top, bottom] : b.kept)
                if (bottom > restTop + eps)
                    rest.kept.emplace_back(std::max(0.0, top - restTop), bottom - restTop);
            emitBlock(here, x, m_y);
            m_y += here.height;
            m_fresh = false;
            // what is left is empty space at the band's end: it fills this page, not a new one
            if (rest.items.empty()) {
                m_y = std::max(m_y, m_bottom);
                return;
            }
            newPage(rest.segments.front().groups);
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

    double pageHeaderHeight() const { return m_t.report.pageHeader ? m_t.report.pageHeader->height : 0; }

    void newPage(const std::vector<const Band*>& groups)
    {
        if (!m_model.pages.empty())
            finishPage(false);
        const Section& s = m_t.report;
        const std::optional<Band>& header = m_model.pages.empty() && s.firstPageHeader ? s.firstPageHeader : s.pageHeader;
        Page p;
        p.sizeMm = m_t.pageMm;
        m_model.pages.push_back(std::move(p));
        m_y = m_contentTop;
        if (header) {
            Block blk = layout(*header, header->components, header->height);
            emitBlock(blk, 0, m_y);
            m_y += blk.height;
        }
        m_fresh = true;
        const std::vector<const Band*> open = groups;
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
        withPlacedPageVariables([&] {
            if (footer)
                fixedBand(*footer, m_pageBottom - footer->height);
        });
    }

    void finish()
    {
        flushPending();
        const Section& s = m_t.report;
        if (s.lastPageFooter && m_y > m_pageBottom - s.lastPageFooter->height + 1e-6)
            newPage(m_openGroups);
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
    struct Pending {
        Block block;
        double x = 0;
        bool keepTogether = true, keepWithNext = false;
    };
    std::optional<Pending> m_pending;
    std::vector<VarState> m_placed; // page variables: what is placed on the page
    std::deque<Taken> m_unplaced;
    long m_serial = 0;
    Block* m_capture = nullptr; // gathering a kept-together band with subreports
    const Band* m_gathering = nullptr; // that band
    std::vector<long> m_jsSet;
    std::vector<QVariant> m_jsLast; // the value each field's script property holds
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

PageModel fillReport(Report& report)
{
    Report::Filler f(report);
    return f.run();
}

} // namespace brevant::report
