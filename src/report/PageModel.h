#pragma once
// The filled page model: what a template renders to, before any exporter sees it.
// Pages of positioned items in millimetres from the page's top-left corner. Exporters (PDF, PNG,
// printer, screen) draw exactly these items; PageModelText.h gives them a stable text form.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace brevant::report {

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double sizePt = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

enum class ItemKind { Text, Image, Line, Rect };

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Middle, Bottom };

struct PageItem {
    ItemKind kind = ItemKind::Text;
    QRectF rectMm;             // for a line: from topLeft to bottomRight
    // Text: one item per laid-out line or per single-line component; already wrapped by the filler.
    QString text;
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    QColor color = Qt::black;
    // Rect / Line
    double penWidthMm = 0.25;  // 0: no border
    QColor fillColor;          // invalid: no fill
    // Image, drawn scaled into rectMm
    QImage image;
    bool keepAspect = true;
    QString name;              // component name, shown in the text form
};

struct Page {
    QSizeF sizeMm{215.9, 279.4};
    std::vector<PageItem> items;
};

struct DocumentInfo {
    QString title;
    QString creator;
    QString author;
    QString subject;
};

struct PageModel {
    std::vector<Page> pages;
    DocumentInfo info;
};

} // namespace brevant::report
