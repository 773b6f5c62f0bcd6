/*
 * Measures text by adding up single-character advances and breaks it into lines from the same
 * sums. Each font style is measured once, at a large reference size, and results scale linearly to
 * the point size and to millimetres, so one cached face serves every size. The line breakers
 * convert the other way: the allowed width becomes reference units once, and raw advances are
 * compared with it. The caches fill on use without a lock, so threads must not use one instance at
 * the same time.
 */
#include "report/TextLayout.h"

#include <QFont>
#include <QFontMetricsF>

namespace brevant::report {

namespace {
// Advances are taken at this pixel size and scaled; large enough that rounding is negligible.
constexpr int RefPixels = 1000;
constexpr double MmPerPt = 25.4 / 72.0;
} // namespace

struct TextLayout::Face {
    explicit Face(const FontSpec& fs)
    {
        QFont f(fs.family);
        f.setPixelSize(RefPixels);
        f.setBold(fs.bold);
        f.setItalic(fs.italic);
        // Without kerning the width of a string is the plain sum of its characters' advances,
        // which the per-character cache relies on.
        f.setKerning(false);
        f.setHintingPreference(QFont::PreferNoHinting);
        f.setStyleStrategy(QFont::NoFontMerging);
        metrics = std::make_unique<QFontMetricsF>(f);
        lineSpacing = metrics->lineSpacing();
        // -1 marks a character not measured yet; a real advance of 0 counts as cached.
        latin.fill(-1);
    }
    // Width of one character at the reference size.
    double advance(QChar c)
    {
        const ushort u = c.unicode();
        if (u < latin.size()) {
            double& a = latin[u];
            if (a < 0)
                a = metrics->horizontalAdvance(c);
            return a;
        }
        auto it = other.find(u);
        if (it == other.end())
            it = other.insert(u, metrics->horizontalAdvance(c));
        return *it;
    }
    std::unique_ptr<QFontMetricsF> metrics;
    double lineSpacing = 0;
    std::array<double, 256> latin;
    QHash<ushort, double> other;
};

TextLayout::TextLayout() = default;
TextLayout::~TextLayout() = default;

TextLayout::Face& TextLayout::face(const FontSpec& font)
{
    // The size stays out of the key because advances are scaled afterwards: 10 pt and 12 pt bold
    // share one entry.
    const QString key = font.family + QLatin1Char(font.bold ? 'b' : '-') + QLatin1Char(font.italic ? 'i' : '-');
    auto it = m_faces.find(key);
    if (it == m_faces.end())
        it = m_faces.insert(key, std::make_shared<Face>(font));
    return **it;
}

double TextLayout::widthMm(const FontSpec& font, QStringView text)
{
    Face& f = face(font);
    double w = 0;
    for (QChar c : text)
        w += f.advance(c);
    // An advance sum of 5000 at 12 pt gives 5000 * 12 / 1000 = 60 pt, about 21.17 mm.
    return w * font.sizePt / RefPixels * MmPerPt;
}

double TextLayout::lineHeightMm(const FontSpec& font)
{
    return face(font).lineSpacing * font.sizePt / RefPixels * MmPerPt;
}

QStringList TextLayout::fill(const FontSpec& font, const QString& text, double widthMm)
{
    QStringList lines;
    Face& f = face(font);
    const double limit = widthMm / (font.sizePt / RefPixels * MmPerPt); // in reference units
    for (QStringView para : QStringView(text).split(QLatin1Char('\n'))) {
        if (para.endsWith(QLatin1Char('\r')))
            para.chop(1);
        qsizetype start = 0;
        double lineW = 0;
        for (qsizetype i = 0; i < para.size(); ++i) {
            const double a = f.advance(para[i]);
            // i > start leaves at least one character on each broken line, so a width below one
            // character still advances.
            if (lineW + a > limit && i > start) {
                lines << para.mid(start, i - start).toString();
                start = i;
                lineW = 0;
            }
            lineW += a;
        }
        lines << para.mid(start).toString();
    }
    return lines;
}

QStringList TextLayout::wrap(const FontSpec& font, const QString& text, double widthMm, std::vector<bool>* lastOfParagraph)
{
    if (lastOfParagraph)
        lastOfParagraph->clear();
    QStringList lines;
    Face& f = face(font);
    const double limit = widthMm / (font.sizePt / RefPixels * MmPerPt); // in reference units
    const double space = f.advance(QLatin1Char(' '));
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (QString para : paragraphs) {
        if (para.endsWith(QLatin1Char('\r')))
            para.chop(1);
        QString line;
        double lineW = 0;
        qsizetype i = 0;
        const qsizetype n = para.size();
        if (n == 0) {
            lines << QString();
            if (lastOfParagraph)
                lastOfParagraph->push_back(true);
            continue;
        }
        while (i < n) {
            // next word
            qsizetype j = i;
            while (j < n && para[j] != QLatin1Char(' '))
                ++j;
            const QStringView word = QStringView(para).mid(i, j - i);
            double wordW = 0;
            for (QChar c : word)
                wordW += f.advance(c);
            // With limit 10, a line of 6 and a blank of 1, a word of 4 needs 11 and moves to a new
            // line. A word of 12 fits no line, so it starts on this one after the blank and is
            // broken by character.
            const double needed = line.isEmpty() ? wordW : lineW + space + wordW;
            if (needed <= limit) {
                if (!line.isEmpty()) {
                    line += QLatin1Char(' ');
                    lineW += space;
                }
                line += word;
                lineW += wordW;
            } else if (!line.isEmpty() && wordW <= limit) {
                lines << line;
                if (lastOfParagraph)
                    lastOfParagraph->push_back(false);
                line = word.toString();
                lineW = wordW;
            } else {
                // The word alone is wider than the line: fill the current line, then break at any character.
                if (!line.isEmpty()) {
                    line += QLatin1Char(' ');
                    lineW += space;
                }
                for (QChar c : word) {
                    const double a = f.advance(c);
                    // An empty line takes its first character even when that alone exceeds the
                    // limit.
                    if (lineW + a > limit && !line.trimmed().isEmpty()) {
                        lines << line;
                        if (lastOfParagraph)
                            lastOfParagraph->push_back(false);
                        line.clear();
                        lineW = 0;
                    }
                    line += c;
                    lineW += a;
                }
            }
            // skip blanks
            i = j;
            // Runs of blanks collapse to the single one added between words; those at either end
            // of a paragraph vanish.
            while (i < n && para[i] == QLatin1Char(' '))
                ++i;
        }
        lines << line;
        if (lastOfParagraph)
            lastOfParagraph->push_back(true);
    }
    // The blank put before a broken word may be left at a line's end. Only characters are removed
    // here, not lines, so lastOfParagraph stays in step.
    for (QString& l : lines)
        while (l.endsWith(QLatin1Char(' ')))
            l.chop(1);
    return lines;
}

} // namespace brevant::report
