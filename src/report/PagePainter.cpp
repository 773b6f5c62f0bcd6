/*
 * Draws a page's items one by one onto a QPainter, scaling millimetres to device units.
 * paintPage() picks a helper by item kind, and each helper sets the painter state it depends on,
 * because pen, font and brush carry over from the item before. Text gets the most work: it is
 * widened to fill a justified box or squeezed when it measures too wide.
 */
#include "report/PagePainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

namespace brevant::report {

namespace {

QFont toFont(const FontSpec& fs)
{
    QFont font(fs.family);
    // Qt accepts point sizes above zero, so anything else becomes 1.
    font.setPointSizeF(fs.sizePt > 0 ? fs.sizePt : 1);
    font.setBold(fs.bold);
    font.setItalic(fs.italic);
    font.setUnderline(fs.underline);
    // Keep glyph positions as designed: the page is laid out in millimetres, not in screen pixels.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false); // the layout and the PDF place glyphs without kerning
    return font;
}

QRectF toDevice(const QRectF& mm, double k)
{
    return QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k);
}

void drawText(QPainter& p, const PageItem& item, double k)
{
    if (item.text.isEmpty())
        return;
    QFont font = toFont(item.font);
    const QRectF r = toDevice(item.rectMm, k).normalized();

    // Text taller than its box is drawn in full and not cut at the edge.
    int flags = Qt::TextDontClip;
    switch (item.hAlign) {
    case HAlign::Left: flags |= Qt::AlignLeft; break;
    case HAlign::Center: flags |= Qt::AlignHCenter; break;
    case HAlign::Right: flags |= Qt::AlignRight; break;
    case HAlign::Justify: flags |= Qt::AlignLeft; break;
    }
    switch (item.vAlign) {
    case VAlign::Top: flags |= Qt::AlignTop; break;
    case VAlign::Middle: flags |= Qt::AlignVCenter; break;
    case VAlign::Bottom: flags |= Qt::AlignBottom; break;
    }

    // Shares the missing width among the blanks: text measuring 940 in a box of 1000 with 3 blanks
    // gets 20 more at each. Text already too wide gives a negative share and is left to the
    // squeeze below.
    if (item.hAlign == HAlign::Justify && !item.text.contains(QLatin1Char('\n'))) {
        // The filler has already broken the lines: stretch this one to the box by widening its blanks.
        const int blanks = item.text.count(QLatin1Char(' '));
        if (blanks > 0) {
            p.setFont(font);
            const double natural = QFontMetricsF(font, p.device()).horizontalAdvance(item.text);
            const double extra = (r.width() - natural) / blanks;
            if (extra > 0)
                font.setWordSpacing(extra);
        }
    }

    p.setFont(font);
    p.setPen(QPen(item.color.isValid() ? item.color : QColor(Qt::black)));
    p.setBrush(Qt::NoBrush);
    // A raster device rounds glyph advances to its pixels, so a line the filler fitted to its box can
    // come out wider here than in the PDF: squeeze it back to the box rather than run past it.
    if (!item.text.contains(QLatin1Char('\n')) && r.width() > 0) {
        // Measured again because word spacing may have changed the width. The margin of 0.2
        // percent keeps rounding differences from triggering a squeeze.
        const double natural = QFontMetricsF(font, p.device()).horizontalAdvance(item.text);
        if (natural > r.width() * 1.002) {
            const double sx = r.width() / natural;
            p.save();
            // Moving the origin to the box's left edge makes the scaling start there. Text
            // measuring 1050 in a box of 1000 is drawn in a rectangle 1050 wide, scaled by about
            // 0.952 to end at the box's right edge. Height is not scaled, and restore() keeps the
            // transform from later items.
            p.translate(r.left(), 0);
            p.scale(sx, 1);
            p.drawText(QRectF(0, r.top(), natural, r.height()), flags, item.text);
            p.restore();
            return;
        }
    }
    p.drawText(r, flags, item.text);
}

void drawImage(QPainter& p, const PageItem& item, double k)
{
    if (item.image.isNull())
        return;
    const QRectF target = imageRect(item, k);
    if (!target.isEmpty())
        p.drawImage(target, item.image);
}

void drawLine(QPainter& p, const PageItem& item, double k)
{
    // Must return early, because Qt draws a pen of width 0 as a one-pixel line.
    if (item.penWidthMm <= 0)
        return;
    QPen pen(item.color.isValid() ? item.color : QColor(Qt::black));
    pen.setWidthF(item.penWidthMm * k);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // The end points are used without normalizing the rectangle, which would flip a line that
    // rises to the right. Flat caps end the stroke exactly at them.
    p.drawLine(QPointF(item.rectMm.left() * k, item.rectMm.top() * k),
               QPointF(item.rectMm.right() * k, item.rectMm.bottom() * k));
}

void drawRect(QPainter& p, const PageItem& item, double k)
{
    const QRectF r = toDevice(item.rectMm, k).normalized();
    // The fill goes first, since the border is centred on the edge and its inner half has to cover
    // the fill.
    if (item.fillColor.isValid())
        p.fillRect(r, item.fillColor);
    if (item.penWidthMm > 0) {
        QPen pen(item.color.isValid() ? item.color : QColor(Qt::black));
        pen.setWidthF(item.penWidthMm * k);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
    }
}

} // namespace

QRectF imageRect(const PageItem& item, double k)
{
    QRectF target = toDevice(item.rectMm, k).normalized();
    // A square image in a box of 40 by 20 is fitted to 20 by 20 and moved 10 to the right to
    // centre it. With an empty box or a null image the box is returned unchanged, which avoids
    // scaling from a zero size.
    if (item.keepAspect && !target.isEmpty() && !item.image.isNull()) {
        const QSizeF fitted = QSizeF(item.image.size()).scaled(target.size(), Qt::KeepAspectRatio);
        target = QRectF(target.x() + (target.width() - fitted.width()) / 2,
                        target.y() + (target.height() - fitted.height()) / 2, fitted.width(), fitted.height());
    }
    return target;
}

void paintPage(QPainter& painter, const Page& page, double dotsPerMm)
{
    // Order matters: later items are painted over earlier ones.
    for (const PageItem& item : page.items) {
        switch (item.kind) {
        case ItemKind::Text: drawText(painter, item, dotsPerMm); break;
        case ItemKind::Image: drawImage(painter, item, dotsPerMm); break;
        case ItemKind::Line: drawLine(painter, item, dotsPerMm); break;
        case ItemKind::Rect: drawRect(painter, item, dotsPerMm); break;
        }
    }
}

} // namespace brevant::report
