// The fill's walk: binds the template's fields to the pipelines, then walks the report's and the
// subreports' sections record by record, with their groups.
#include "report/Filler_p.h"

#include "core/Error.h"
#include "core/RecordSet.h"

namespace brevant::report {

// Produces the pages of a report: binds fields and prepares expressions and variables, then prints
// the title, the records with their group bands, and the summary. Printing a band that holds a
// subreport leads back into the same record walk, one level deeper, on that subreport's own
// pipeline. The levels share the stack of open groups, which is handed to each new page, and a
// generation counter raised after the cursors move. The finished model is moved out at the end, so
// a Filler serves for one run.
PageModel Filler::run()
{
    m_r.followSources();
    bindFields();
    // Every evaluation of this fill shares one time budget.
    m_js.engine.setLimits(m_r.scriptMs, m_r.scriptMb);
    compileNative();
    m_now = m_r.clock.isValid() ? m_r.clock : QDateTime::currentDateTime();
    m_vars.assign(m_t.variables.size(), VarState());
    m_placed.assign(m_t.variables.size(), VarState());
    m_unplaced.clear();
    for (size_t i = 0; i < m_t.variables.size(); ++i)
        publish(int(i));
    m_contentTop = m_t.marginTop;
    m_pageBottom = m_t.pageMm.height() - m_t.marginBottom;
    // Body bands end above the page footer, whose height is reserved here; without a footer the
    // body reaches the bottom margin.
    m_bottom = m_pageBottom - (m_t.report.pageFooter ? m_t.report.pageFooter->height : 0);
    // The other pipelines are put on their first record, so that fields taken from them have a row
    // to read; walk() positions the report's own.
    for (size_t i = 0; i < m_r.pipes.size(); ++i)
        if (int(i) != m_t.report.pipeline && m_r.pipes[i])
            m_r.pipes[i]->first();
    ++m_generation;

    newPage(m_openGroups);
    const Section& s = m_t.report;
    RecordSet* master = m_r.pipes[s.pipeline];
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

void Filler::bindFields()
{
    // Index -1 marks a field that prints empty. A name missing from a record set that does have
    // fields is an error, reported with its template line.
    auto bind = [&](FieldRef& f) {
        if (!f.valid())
            return;
        // a pipeline without a record set, or one never opened (no fields), prints as an empty one
        RecordSet* rs = m_r.pipes[f.pipeline];
        if (!rs || rs->fields().empty()) {
            f.index = -1;
            return;
        }
        f.index = rs->fieldIndex(f.field);
        if (f.index < 0)
            fail(m_t.fileName, f.line, QStringLiteral("campo desconocido \"%1.%2\"").arg(m_r.pipeNames[f.pipeline], f.field));
    };
    Template& t = *m_r.tpl;
    for (FieldRef& f : t.exprRefs)
        bind(f);
    for (Variable& v : t.variables)
        bind(v.source);
    // The lambda receives itself as a parameter because it cannot name itself; that lets it
    // descend into subreports at any depth.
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

void Filler::compileNative()
{
    if (m_js.nativeReady)
        return;
    m_js.native.clear();
    for (const Expression& e : m_t.expressions) {
        // The resolver returns a position in exprRefs, not a record set index, so the compiled
        // expressions stay usable when bindFields() runs again. It searches only the references of
        // this expression and gives -1 for any other field.
        m_js.native.push_back(NativeExpression::compile(e.source, [&](const QString& pipe, const QString& field) {
            for (int ref : e.refs) {
                const FieldRef& f = m_t.exprRefs[size_t(ref)];
                if (f.field == field && m_r.pipeNames[size_t(f.pipeline)] == pipe)
                    return ref;
            }
            return -1;
        }));
    }
    m_js.nativeReady = true;
}

// Goes over the records twice. The first pass collects the group keys of every record, because a
// footer must know whether the next record breaks the group while the cursor is still on the
// current one. The second pass prints.
void Filler::walk(const Section& s, RecordSet* rs, double x, bool isReport)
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
    // a subreport's groups open inside those open around it, and their headings repeat as the report's do
    const size_t base = isReport ? 0 : m_openGroups.size();
    int i = 0;
    const int n = rs->recordCount();
    for (bool ok = rs->first(); ok && !rs->eof(); ok = rs->next(), ++i) {
        ++m_generation;
        // group headers, outermost first; a break in a group restarts every group inside it
        size_t firstBreak = ng;
        // With groups region and city and the keys A/x, A/y, B/y, the second record breaks at city
        // (1) and the third at region (0), which reopens city too although its key is unchanged.
        // Without a break firstBreak stays ng and no header prints.
        for (size_t g = 0; g < ng; ++g)
            if (i == 0 || keys[g][size_t(i)] != keys[g][size_t(i - 1)]) {
                firstBreak = g;
                break;
            }
        for (size_t g = firstBreak; g < ng; ++g) {
            // Drops this group and those inside it before the header prints, so a page started by
            // the header band is given only the groups around it.
            m_openGroups.resize(base + g);
            const Group& grp = s.groups[g];
            accumulate(s, int(g));
            if (grp.header) {
                band(*grp.header, x);
                m_headingX[&*grp.header] = x;
            }
            // A group without a header still takes a slot, so that group g stays at position base
            // + g.
            m_openGroups.push_back(grp.header ? &*grp.header : nullptr);
        }
        accumulate(s);
        if (s.detail)
            band(*s.detail, x);
        // group footers, innermost first
        size_t lastBreak = ng;
        // The last record closes every group, and testing for it first keeps i + 1 inside the
        // keys.
        for (size_t g = 0; g < ng; ++g)
            if (i + 1 >= n || keys[g][size_t(i + 1)] != keys[g][size_t(i)]) {
                lastBreak = g;
                break;
            }
        // The test comes before the decrement, so the unsigned index never wraps in the body: with
        // ng = 3 and lastBreak = 1 it visits 2, then 1.
        for (size_t g = ng; g-- > lastBreak;) {
            const Group& grp = s.groups[g];
            if (grp.footer)
                band(*grp.footer, x);
            // Reset only after the footer has printed, so the footer still has the group's totals;
            // the group also stays open until then.
            resetVariables(ResetKind::Group, s.id, int(g));
            if (m_openGroups.size() > base + g)
                m_openGroups.resize(base + g);
        }
    }
    // Leaves only the entries of the surrounding sections, as they were on entry.
    m_openGroups.resize(base);
    // leave the cursor on the last record so that summaries show its values
    if (n > 0)
        rs->seek(n - 1);
    ++m_generation;
}

// Runs once for each printing of the band that holds it, so its variables are reset first and
// walk() starts again from the first record. The offset x adds up through nested subreports.
void Filler::subreport(const Component& c, double x)
{
    const Section& s = *c.subreport;
    RecordSet* rs = m_r.pipes[s.pipeline];
    resetSection(s.id);
    x += c.rect.x();
    if (s.title)
        band(*s.title, x);
    if (!rs || rs->isEmpty()) {
        if (s.noData)
            band(*s.noData, x);
    } else {
        walk(s, rs, x, false);
    }
    // Printed even when there are no records, unlike the report's own summary, which noData
    // replaces.
    if (s.summary)
        band(*s.summary, x);
}

PageModel fillReport(Report::Impl& report)
{
    Filler f(report);
    return f.run();
}

} // namespace brevant::report
