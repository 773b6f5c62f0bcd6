// TrueType faces: reading the tables once per process, and writing glyph subsets as font files.
#include "report/TrueTypeFace_p.h"

#include <QCoreApplication>
#include <QFont>
#include <QMutex>

#include <map>
#include <memory>

namespace brevant::report {

namespace {

// Loads the tables of a TrueType font, maps characters to glyph numbers and assembles a smaller
// font file from chosen glyphs. faceFor hands out faces from a process-wide cache, and load must
// succeed before a face is used for lookups or subsets. Subsetting copies outlines, rebuilds the
// tables that depend on glyph numbers, then writes the table directory, the tables and finally the
// checksum over the whole file. That checksum adds big-endian 32-bit words with wraparound,
// counting bytes missing from the last word as zero.
quint32 tableChecksum(const QByteArray& t)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < t.size(); i += 4) {
        quint32 v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | (i + k < t.size() ? uchar(t[i + k]) : 0);
        sum += v;
    }
    return sum;
}

// Faces live as long as the application object: the tables are read once. The lock guards the
// cache; each face guards its own lookups.
QMutex faceMutex;
QHash<QString, std::shared_ptr<TrueTypeFace>>* faceCache = nullptr;

// Runs when the application object is destroyed; pointers handed out by faceFor dangle from then
// on.
void dropFaces()
{
    QMutexLocker lock(&faceMutex);
    delete faceCache;
    faceCache = nullptr;
}

} // namespace

bool TrueTypeFace::load(const QRawFont& font)
{
    raw = font;
    head = raw.fontTable("head");
    hhea = raw.fontTable("hhea");
    maxp = raw.fontTable("maxp");
    hmtx = raw.fontTable("hmtx");
    loca = raw.fontTable("loca");
    glyf = raw.fontTable("glyf");
    // The minimum sizes cover the fixed offsets read below, such as the 16-bit field at 50 in
    // head. Fonts without glyf outlines are refused here, while cvt, fpgm and prep may be empty.
    if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || hmtx.isEmpty() || loca.isEmpty() || glyf.isEmpty())
        return false;
    cvt = raw.fontTable("cvt ");
    fpgm = raw.fontTable("fpgm");
    prep = raw.fontTable("prep");
    post = raw.fontTable("post");
    unitsPerEm = u16(head, 18);
    longLoca = s16(head, 50) == 1;
    numGlyphs = u16(maxp, 4);
    numHMetrics = u16(hhea, 34);
    // loca has one entry more than there are glyphs, to mark the end of the last one: 100 glyphs
    // need 202 bytes in the short form, 404 in the long.
    if (unitsPerEm <= 0 || numGlyphs <= 0 || numHMetrics <= 0 || hmtx.size() < numHMetrics * 4
        || loca.size() < (numGlyphs + 1) * (longLoca ? 4 : 2))
        return false;
    // "DejaVu Sans" with style "Bold Oblique" becomes "DejaVuSans-BoldOblique". Characters outside
    // printable ASCII and name delimiters are dropped below.
    QString name = raw.familyName().remove(QLatin1Char(' '));
    const QString style = raw.styleName().remove(QLatin1Char(' '));
    if (!style.isEmpty() && style != QLatin1String("Book") && style != QLatin1String("Regular"))
        name += QLatin1Char('-') + style;
    for (QChar c : name)
        if (c.unicode() > 32 && c.unicode() < 127 && !QByteArrayView("()<>[]{}/%#").contains(char(c.unicode())))
            psName += char(c.unicode());
    if (psName.isEmpty())
        psName = "Font";
    return true;
}

quint16 TrueTypeFace::glyph(char32_t uc)
{
    // Latin text, nearly all of it, from a table; the rest from the hash.
    if (uc < latin.size()) {
        // Relaxed order is enough: each slot is a self-contained number, and nothing else is read
        // on the strength of it.
        if (const int g = latin[uc].load(std::memory_order_relaxed); g >= 0)
            return quint16(g);
    }
    QMutexLocker lock(&lookup);
    auto it = glyphs.constFind(uc);
    if (it != glyphs.constEnd())
        return *it;
    const QString s = QString::fromUcs4(&uc, 1);
    quint32 g = 0;
    int n = 1;
    raw.glyphIndexesForChars(s.constData(), s.size(), &g, &n);
    // Glyph 0 is the missing-glyph shape. It is cached like any other result, so an absent
    // character is looked up once.
    const quint16 out = (n >= 1 && g < quint32(numGlyphs)) ? quint16(g) : 0;
    if (uc < latin.size())
        latin[uc].store(out, std::memory_order_relaxed);
    else
        glyphs.insert(uc, out);
    return out;
}

QByteArray TrueTypeFace::subset(std::vector<quint16> order) const
{
    QHash<quint16, quint16> renumber;
    for (size_t i = 0; i < order.size(); ++i)
        renumber.insert(order[i], quint16(i));
    QByteArray newGlyf, newLoca, newHmtx;
    // order grows inside this loop, so appended parts are processed too, nested ones included. If
    // {0, 5} is given and glyph 5 is built from 7 and 9, these become 2 and 3.
    for (size_t i = 0; i < order.size(); ++i) {
        const quint16 g = order[i];
        put32(newLoca, quint32(newGlyf.size()));
        put16(newHmtx, quint16(advance(g)));
        put16(newHmtx, quint16(leftBearing(g)));
        const quint32 a = glyphOffset(g), b = glyphOffset(g + 1);
        // Empty glyphs, such as a space, have equal offsets. Their loca and hmtx entries are
        // already written, which keeps both tables aligned with the new numbers.
        if (g >= numGlyphs || b <= a || b > quint32(glyf.size()))
            continue;
        QByteArray data = glyf.mid(a, b - a);
        // A negative contour count marks a composite glyph; its part records follow the 10-byte
        // header.
        if (data.size() > 10 && s16(data, 0) < 0) {
            qsizetype p = 10;
            while (p + 4 <= data.size()) {
                const quint16 flags = u16(data, p), comp = u16(data, p + 2);
                auto it = renumber.constFind(comp);
                if (it == renumber.constEnd() && order.size() < 0xffff) {
                    it = renumber.insert(comp, quint16(order.size()));
                    order.push_back(comp);
                }
                set16(data, p + 2, it != renumber.constEnd() ? *it : 0);
                // Flags set the record length: word arguments (0x1) and a single scale (0x8) give
                // 4 + 4 + 2 = 10 bytes. 0x20 announces another part.
                p += 4 + ((flags & 0x1) ? 4 : 2);
                if (flags & 0x8)
                    p += 2;
                else if (flags & 0x40)
                    p += 4;
                else if (flags & 0x80)
                    p += 8;
                if (!(flags & 0x20))
                    break;
            }
        }
        newGlyf += data;
        while (newGlyf.size() % 4)
            newGlyf += '\0';
    }
    put32(newLoca, quint32(newGlyf.size()));
    QByteArray newHead = head, newHhea = hhea, newMaxp = maxp;
    // The checksum field must be zero while sums are taken; the real value goes in last.
    set32(newHead, 8, 0);
    set16(newHead, 50, 1);
    set16(newHhea, 34, quint16(order.size()));
    set16(newMaxp, 4, quint16(order.size()));

    // The map's sorted order gives the ascending tags the directory requires, and both loops below
    // share it, so offsets match the data.
    std::map<QByteArray, QByteArray> tables{{"head", newHead}, {"hhea", newHhea}, {"maxp", newMaxp}, {"hmtx", newHmtx},
                                             {"loca", newLoca}, {"glyf", newGlyf}};
    if (!cvt.isEmpty()) tables["cvt "] = cvt;
    if (!fpgm.isEmpty()) tables["fpgm"] = fpgm;
    if (!prep.isEmpty()) tables["prep"] = prep;
    const int n = int(tables.size());
    int pow2 = 1, log2 = 0;
    // For 9 tables pow2 is 8 and log2 is 3, so the search fields are 128, 3 and 16.
    while (pow2 * 2 <= n) { pow2 *= 2; ++log2; }
    QByteArray font;
    put32(font, 0x00010000);
    put16(font, quint16(n));
    put16(font, quint16(pow2 * 16));
    put16(font, quint16(log2));
    put16(font, quint16(n * 16 - pow2 * 16));
    quint32 offset = 12 + 16 * n;
    qsizetype headAt = 0;
    for (const auto& [tag, data] : tables) {
        font += tag;
        put32(font, tableChecksum(data));
        put32(font, offset);
        put32(font, quint32(data.size()));
        if (tag == "head")
            headAt = offset;
        // Offsets advance by the padded size, while the directory records the real one: 54 bytes
        // occupy 56.
        offset += (data.size() + 3) & ~3;
    }
    for (const auto& [tag, data] : tables) {
        font += data;
        while (font.size() % 4)
            font += '\0';
    }
    set32(font, headAt + 8, 0xB1B0AFBA - tableChecksum(font));
    return font;
}

TrueTypeFace* faceFor(const FontSpec& fs, bool* ok)
{
    const QString key = fs.family + QLatin1Char('|') + QChar(fs.bold ? 'b' : '-') + QChar(fs.italic ? 'i' : '-');
    QMutexLocker lock(&faceMutex);
    if (!faceCache) {
        faceCache = new QHash<QString, std::shared_ptr<TrueTypeFace>>;
        // Font engines must go before the font database does.
        qAddPostRoutine(dropFaces);
    }
    auto& faces = *faceCache;
    auto it = faces.find(key);
    if (it == faces.end()) {
        QFont font(fs.family);
        font.setPixelSize(100);
        font.setBold(fs.bold);
        font.setItalic(fs.italic);
        auto face = std::make_shared<TrueTypeFace>();
        // A failed load is cached as null, so the font is not tried again.
        if (!face->load(QRawFont::fromFont(font)))
            face.reset();
        it = faces.insert(key, face);
    }
    *ok = bool(*it);
    return it->get();
}

} // namespace brevant::report
