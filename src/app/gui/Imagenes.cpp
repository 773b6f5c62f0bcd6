/*
 * Paints a picture at the requested size: a diagonal blue gradient, a sheet of paper on the left,
 * and a title with its subtitle to the right. Both public functions go through dibuja() and differ
 * only in the lighter or darker gradient. The layout is worked out in fractions of the size, so it
 * scales, apart from a fixed 16 pixel margin on the right.
 */
#include "app/gui/Imagenes.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace brevant {

namespace {

// A sheet with a folded corner and a few lines: the printed document the program makes.
void dibujaHoja(QPainter& p, const QRectF& r)
{
    const double pliegue = r.width() * 0.28;
    QPainterPath hoja;
    hoja.moveTo(r.topLeft());
    hoja.lineTo(r.right() - pliegue, r.top());
    hoja.lineTo(r.right(), r.top() + pliegue);
    hoja.lineTo(r.bottomRight());
    hoja.lineTo(r.bottomLeft());
    hoja.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawPath(hoja);
    QPainterPath esquina;
    esquina.moveTo(r.right() - pliegue, r.top());
    esquina.lineTo(r.right() - pliegue, r.top() + pliegue);
    esquina.lineTo(r.right(), r.top() + pliegue);
    esquina.closeSubpath();
    p.setBrush(QColor(190, 205, 225));
    p.drawPath(esquina);
    p.setBrush(QColor(120, 145, 180));
    const double x = r.left() + r.width() * 0.14;
    const double w = r.width() * 0.72;
    for (int i = 0; i < 5; ++i) {
        // Tops run from 0.36 to 0.76 of the sheet's height in steps of 0.1; the fifth line is half
        // as long, like the end of a paragraph.
        const double y = r.top() + r.height() * (0.36 + 0.1 * i);
        p.drawRect(QRectF(x, y, i == 4 ? w * 0.5 : w, r.height() * 0.035));
    }
    // The QR corner of the printed representation.
    p.setBrush(QColor(30, 50, 80));
    const double q = r.width() * 0.22;
    p.drawRect(QRectF(r.left() + r.width() * 0.14, r.bottom() - q - r.height() * 0.06, q, q));
}

QPixmap dibuja(const QSize& size, bool oscuro)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, oscuro ? QColor(14, 38, 74) : QColor(28, 66, 120));
    g.setColorAt(1, oscuro ? QColor(4, 12, 28) : QColor(12, 32, 64));
    p.fillRect(pm.rect(), g);
    const double alto = size.height() * 0.62;
    // For 511 by 271 the sheet is about 126 by 168 with its top left corner near (36, 51), centred
    // vertically.
    const QRectF hoja(size.width() * 0.07, (size.height() - alto) / 2, alto * 0.75, alto);
    dibujaHoja(p, hoja);
    const double x = hoja.right() + size.width() * 0.06;
    const QRectF zona(x, hoja.top(), size.width() - x - 16, hoja.height());
    QFont titulo(QStringLiteral("DejaVu Sans"));
    titulo.setBold(true);
    // As large as the free width allows.
    int px = int(size.height() * 0.15);
    // Starts at 40 pixels for a height of 271 and shrinks one by one until the title fits. If no
    // size fits, the last one set, 9, stays.
    for (; px > 8; --px) {
        titulo.setPixelSize(px);
        if (QFontMetrics(titulo).horizontalAdvance(QStringLiteral("BrevantInvoice")) <= zona.width())
            break;
    }
    p.setFont(titulo);
    p.setPen(Qt::white);
    p.drawText(zona, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("BrevantInvoice"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(int(size.height() * 0.062));
    p.setFont(sub);
    p.setPen(QColor(200, 215, 235));
    // Moved down a fifth of the picture's height to clear the title above.
    p.drawText(zona.adjusted(0, size.height() * 0.2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Representación impresa, envío\ny seguimiento de sus CFDI"));
    return pm;
}

} // namespace

QPixmap imagenPrincipal(const QSize& size)
{
    return dibuja(size, false);
}

QPixmap imagenSplash(const QSize& size)
{
    return dibuja(size, true);
}

} // namespace brevant
