#pragma once
// A parsed, checked report template: bands of components with their bindings resolved to
// pipeline slots and expression indices. Built by Report::load from an ".rtm" file; private to the engine.
#include "core/NumberFormat.h"
#include "report/PageModel.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace brevant::report {

// A pipeline field named by the template; the index is bound to the record set before each fill.
struct FieldRef {
    int pipeline = -1; // slot in the report's pipeline list
    QString field;
    int index = -1;
    int line = 0;
    bool valid() const { return pipeline >= 0; }
};

enum class CompKind { Label, Field, Expr, Memo, Image, Rect, Line, System, Subreport };
enum class SystemValue { Page, PageCount, PageOfPages, Date, Time, DateTime };

struct Section;

struct Component {
    CompKind kind = CompKind::Label;
    QString name;
    int line = 0;
    QRectF rect; // mm, relative to the band's top-left corner
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    QColor color = Qt::black;
    QString text;     // label text; system value pattern
    QString format;   // display format
    std::shared_ptr<const NumberFormat> number; // the format, read once
    FieldRef source;  // data field / memo / image bound to a field
    int expression = -1;
    int variable = -1; // data field showing a calculated variable
    int printWhen = -1; // expression; the component prints only when it is true
    bool wrap = false; // memo: laid out on several lines
    bool breakAnywhere = false; // memo: lines filled to the width, broken at any character (original strings)
    bool stretch = true; // memo: grows with its text (when its band stretches)
    // Image
    QImage picture;
    QString handler;
    bool keepAspect = true;
    // Rect / Line
    double penWidthMm = 0.25;
    QColor fillColor;
    SystemValue system = SystemValue::Page;
    std::shared_ptr<Section> subreport;
};

enum class BandKind { Title, PageHeader, FirstPageHeader, GroupHeader, GroupFooter, Detail, PageFooter, LastPageFooter, Summary, NoData };

struct Band {
    BandKind kind = BandKind::Detail;
    int line = 0;
    double height = 0;
    bool stretch = false;
    bool keepTogether = true;
    bool keepWithPrevious = false; // on the page of the band printed before it
    bool keepWithNext = false;     // on the page of the band printed after it
    bool newPage = false;
    bool printOnEveryPage = false;
    int printWhen = -1; // expression; the band prints only when it is true
    std::vector<Component> components;
};

struct Group {
    QString name;
    int line = 0;
    FieldRef breakField;
    int breakExpression = -1;
    std::optional<Band> header, footer;
};

enum class CalcKind { Value, Sum, Count, Min, Max };
enum class ResetKind { Report, Page, Group };

struct Variable {
    QString name;
    int line = 0;
    CalcKind calc = CalcKind::Value;
    FieldRef source;
    int expression = -1;
    ResetKind reset = ResetKind::Report;
    int group = -1; // for ResetKind::Group
    int each = -1;  // taken once per instance of this group, not once per record
    int section = 0; // 0: the report; otherwise the subreport that accumulates it
};

// The report itself or a subreport: a pipeline walked record by record and its bands.
struct Section {
    int id = 0;
    int pipeline = -1;
    std::optional<Band> title, pageHeader, firstPageHeader, detail, pageFooter, lastPageFooter, summary, noData;
    std::vector<Group> groups;
    std::vector<int> variables;
};

struct Expression {
    QString source;
    int line = 0;
    std::vector<int> refs; // indices into Template::exprRefs
};

struct Template {
    QString fileName;
    QString name;
    QString printer; // the printer the layout prints on; empty: the system default
    QSizeF pageMm{215.9, 279.4};
    double marginLeft = 6.35, marginTop = 6.35, marginRight = 6.35, marginBottom = 6.35;
    Section report;
    std::vector<std::shared_ptr<Section>> subreports;
    std::vector<Variable> variables;
    std::vector<Expression> expressions;
    std::vector<FieldRef> exprRefs; // pipeline fields the expressions read
    QString script;
    std::vector<int> scriptRefs; // pipeline fields the script reads
    int scriptLine = 0;
};

} // namespace brevant::report
