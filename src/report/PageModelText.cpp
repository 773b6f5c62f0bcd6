/*
 * Writes the page model as plain text, a heading for each page followed by its items in drawing
 * order. Measurements go through one rounding helper, and texts and names are quoted, so equal
 * models give equal output.
 */
#include "report/PageModelText.h"

#include <cmath>

namespace brevant::report {

namespace {
// Rounds halves away from zero: 12.25 gives 12.3. A value such as -0.04 rounds to negative zero,
// which the comparison below catches and replaces.
QString mm(double v)
{
    double r = std::round(v * 10.0) / 10.0;
    if (r == 0)
        r = 0; // no "-0.0"
    return QString::number(r, 'f', 1);
}

// A backslash goes before quotes and backslashes, so a quote inside the text cannot be taken for
// the closing one.
QString quoted(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

QChar align(HAlign a)
{
    switch (a) {
    case HAlign::Left: return QLatin1Char('L');
    case HAlign::Center: return QLatin1Char('C');
    case HAlign::Right: return QLatin1Char('R');
    case HAlign::Justify: return QLatin1Char('J');
    }
    return QLatin1Char('L');
}

QString rectText(const QRectF& r)
{
    return mm(r.x()) + QLatin1Char(' ') + mm(r.y()) + QLatin1Char(' ') + mm(r.width()) + QLatin1Char(' ') + mm(r.height());
}
} // namespace

QString pageModelText(const PageModel& model)
{
    QString out;
    int n = 0;
    for (const Page& p : model.pages) {
        // Pages are numbered from 1; a default page prints as page 1 215.9x279.4.
        out += QStringLiteral("page %1 %2x%3\n").arg(++n).arg(mm(p.sizeMm.width()), mm(p.sizeMm.height()));
        for (const PageItem& it : p.items) {
            switch (it.kind) {
            case ItemKind::Text: {
                QString style = QString::number(it.font.sizePt, 'g', 4);
                if (it.font.bold)
                    style += QLatin1Char('b');
                if (it.font.italic)
                    style += QLatin1Char('i');
                // The item's text goes in with the last arg(), so a %1 inside it is not replaced.
                // A 9 pt bold item aligned left shows 9bL. Vertical alignment, underline and
                // colour are left out, so items differing just in those print alike.
                out += QStringLiteral("text %1 %2%3 %4\n").arg(rectText(it.rectMm), style).arg(align(it.hAlign)).arg(quoted(it.text));
                break;
            }
            case ItemKind::Image:
                out += QStringLiteral("image %1 %2x%3 %4\n")
                           .arg(rectText(it.rectMm))
                           .arg(it.image.width())
                           .arg(it.image.height())
                           .arg(quoted(it.name));
                break;
            case ItemKind::Line:
                // Prints two end points, unlike the other kinds, which print a corner with width
                // and height.
                out += QStringLiteral("line %1 %2 %3 %4 %5\n")
                           .arg(mm(it.rectMm.left()), mm(it.rectMm.top()), mm(it.rectMm.right()), mm(it.rectMm.bottom()),
                                mm(it.penWidthMm));
                break;
            case ItemKind::Rect:
                // The fill part appears when the colour is valid. A pen of 0.25 mm shows as 0.3
                // after rounding.
                out += QStringLiteral("rect %1 %2%3\n")
                           .arg(rectText(it.rectMm), mm(it.penWidthMm),
                                it.fillColor.isValid() ? QStringLiteral(" fill ") + it.fillColor.name() : QString());
                break;
            }
        }
    }
    return out;
}

} // namespace brevant::report
