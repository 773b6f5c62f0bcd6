/*
 * Draws the program's pictures in code: gradient background first, then the sheet, then the two
 * texts, each layer over the one before. mainImage() asks draw() for the lighter colours and
 * splashImage() for the darker ones; nothing is kept between calls. Text positions follow from the
 * sheet's right edge, so moving or widening the sheet also narrows the room for the title.
 */
#include "app/gui/Images.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace brevant {

namespace {

// A sheet with a folded corner and a few lines: the printed document the program makes.
void drawSheet(QPainter& p, const QRectF& r)
{
    // The fold takes 28% of the width on both axes, so the cut is at 45 degrees whatever the
    // sheet's proportions.
    const double fold = r.width() * 0.28;
    QPainterPath sheet;
    sheet.moveTo(r.topLeft());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.setBrush(QColor(190, 205, 225));
    p.drawPath(corner);
    p.setBrush(QColor(120, 145, 180));
    const double x = r.left() + r.width() * 0.14;
    const double w = r.width() * 0.72;
    for (int i = 0; i < 5; ++i) {
        const double y = r.top() + r.height() * (0.36 + 0.1 * i);
        p.drawRect(QRectF(x, y, i == 4 ? w * 0.5 : w, r.height() * 0.035));
    }
    // The QR corner of the printed representation.
    p.setBrush(QColor(30, 50, 80));
    // The side comes from the width alone, which keeps it square. Painted last, it covers whatever
    // of the lines it meets.
    const double q = r.width() * 0.22;
    p.drawRect(QRectF(r.left() + r.width() * 0.14, r.bottom() - q - r.height() * 0.06, q, q));
}

QPixmap draw(const QSize& size, bool dark)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, dark ? QColor(14, 38, 74) : QColor(28, 66, 120));
    g.setColorAt(1, dark ? QColor(4, 12, 28) : QColor(12, 32, 64));
    p.fillRect(pm.rect(), g);
    const double height = size.height() * 0.62;
    const QRectF sheet(size.width() * 0.07, (size.height() - height) / 2, height * 0.75, height);
    drawSheet(p, sheet);
    const double x = sheet.right() + size.width() * 0.06;
    // At 511 by 271 the text starts near x 192 and has about 303 pixels of width.
    const QRectF zone(x, sheet.top(), size.width() - x - 16, sheet.height());
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setBold(true);
    // As large as the free width allows.
    int px = int(size.height() * 0.15);
    // Each size has to be measured anew, since the advance depends on the font's pixel size. Below
    // a height of 60 the start is already 8 or less and the loop does not run.
    for (; px > 8; --px) {
        title.setPixelSize(px);
        if (QFontMetrics(title).horizontalAdvance(QStringLiteral("BrevantInvoice")) <= zone.width())
            break;
    }
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(zone, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("BrevantInvoice"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(int(size.height() * 0.062));
    p.setFont(sub);
    p.setPen(QColor(200, 215, 235));
    p.drawText(zone.adjusted(0, size.height() * 0.2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Representación impresa, envío\ny seguimiento de sus CFDI"));
    return pm;
}

} // namespace

QPixmap mainImage(const QSize& size)
{
    return draw(size, false);
}

QPixmap splashImage(const QSize& size)
{
    return draw(size, true);
}

} // namespace brevant
