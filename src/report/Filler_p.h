#pragma once
// The fill engine: walks the pipelines and bands, keeps groups and variables, places blocks on
// pages and resolves page numbers once the page count is known. Its parts: the pipelines and
// sections (Filler.cpp), field values, expressions and variables (FillerValues.cpp), a band's
// layout into a block (FillerLayout.cpp) and the blocks' way onto pages (FillerPages.cpp).
// Private to the report engine.
#include "report/Report_p.h"

#include "report/TextLayout.h"

#include <QDateTime>
#include <QVariant>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace brevant::report {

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

class Filler {
public:
    explicit Filler(Report::Impl& r) : m_r(r), m_t(*r.tpl), m_js(*r.js) {}

    PageModel run();

private:
    // ------------------------------------------------------------ pipelines and sections
    void bindFields();
    void compileNative();
    void walk(const Section& s, RecordSet* rs, double x, bool isReport);
    void subreport(const Component& c, double x);

    // ------------------------------------------------------------ values and variables
    struct VarState {
        double num = 0;
        QVariant value;
        long count = 0;
        bool has = false;
    };
    // A value taken into a report variable for a band that is not on a page yet (or, with reset, the
    // variable starting again after a group's last band).
    struct Taken {
        long serial;
        int variable;
        QVariant value;
        bool reset = false;
    };
    static bool isNumeric(const QVariant& v, double* out);
    static QString plainText(const QVariant& v);
    static QString display(const QVariant& v, const QString& format, const NumberFormat* number = nullptr);
    void ensure(const std::vector<int>& refs);
    ScriptValue scriptField(int ref);
    QVariant evaluate(int expr, int line);
    QVariant fieldValue(const FieldRef& f);
    QString fieldText(const FieldRef& f, const QString& format, const NumberFormat* number);
    QString componentText(const Component& c);
    QString groupKey(const Group& g);
    bool printable(int printWhen, int line);
    bool printable(const Band& b) { return printable(b.printWhen, b.line); }
    void publish(int v);
    QVariant variableValue(int v) const;
    // A page sum counts a record on the page where its band is placed, which is known only once
    // the band reaches the page: such variables keep the state of what is placed beside the live one.
    static bool pageVariable(const Variable& v) { return v.reset == ResetKind::Page && v.section == 0; }
    // The page footer shows every variable of the report as it stands for what is on the pages.
    static bool placedVariable(const Variable& v) { return v.section == 0; }
    static void add(VarState& st, const Variable& v, const QVariant& val);
    void accumulate(const Section& s, int each = -1);
    void placed(const Block& b);
    void withPlacedPageVariables(const std::function<void()>& f);
    void resetVariables(ResetKind kind, int section, int group = -1);
    void resetSection(int section);

    // ------------------------------------------------------------ a band's layout
    // A component of a band on its way into a block: its extent, its lines when it wraps, the growth
    // of a stretching memo and the shift it gives the components below it.
    struct Placed {
        const Component* c;
        double top, bottom, growth = 0, shift = 0;
        QStringList lines;
        std::vector<bool> lastOfParagraph;
    };
    void band(const Band& b, double x);
    Block layout(const Band& b, const std::vector<Component>& comps, double height);
    std::vector<Placed> measure(const Band& b, const std::vector<Component>& comps);
    static double stretch(std::vector<Placed>& placed, double height);
    static QRectF stretchedRect(const Placed& p, const std::vector<Placed>& placed, bool bandStretches);
    void addItems(Block& out, const Placed& p, const QRectF& r);
    void addImage(Block& out, const Component& c, const QRectF& r);
    void addText(Block& out, const Placed& p, const QRectF& r);
    static PageItem textItem(const Component& c, const QRectF& r, const QString& text, VAlign v);
    QImage cachedImage(const QString& path);

    // ------------------------------------------------------------ pages
    static void append(Block& to, Block&& from, double dx);
    void submit(Block b, double x, const Band& band);
    void flushPending();
    void emitBlock(Block& b, double x, double y);
    bool fits(const Block& b) const;
    void put(Block& b, double x);
    void place(Block b, double x, bool keepTogether);
    double breakAt(const Block& b, double avail) const;
    static Block splitAt(Block& b, double restTop);
    void fixedBand(const Band& b, double y);
    double pageHeaderHeight() const { return m_t.report.pageHeader ? m_t.report.pageHeader->height : 0; }
    void newPage(const std::vector<const Band*>& groups);
    // A band at the top of a page, whatever its room: the page header, a repeated group heading.
    void headingBand(const Band& b, double x = 0);
    void finishPage(bool last);
    void finish();

    struct Deferred {
        int page;
        size_t item;
        QString pattern;
    };
    struct Pending {
        Block block;
        double x = 0;
        bool keepTogether = true, keepWithNext = false;
    };

    static TextLayout& textLayout();

    Report::Impl& m_r;
    const Template& m_t;
    Compiled& m_js;
    TextLayout& m_text = textLayout();
    PageModel m_model;
    std::vector<Deferred> m_deferred;
    std::vector<VarState> m_vars;
    std::vector<const Band*> m_openGroups;
    std::map<const Band*, double> m_headingX; // where a subreport's group heading prints again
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
};

} // namespace brevant::report
