/*
 * Writes a page model directly as PDF bytes, with TrueType subsets embedded. writePdfDirect passes
 * the pages in order to DirectPdf::page, which turns items into a content stream and collects the
 * fonts, glyph numbers and images they need. DirectPdf::finish then writes what depends on the
 * whole document: fonts, page tree, outline, catalog, information dictionary and cross-reference
 * table. Object numbers are reserved ahead, so an object can refer to one written later.
 * Compressed fonts and images stay in mutex-guarded caches shared by all documents of the process.
 * The result is empty when some text cannot be set in its font.
 */
#include "report/PdfWriter.h"

#include "report/PdfSyntax_p.h"
#include "report/TrueTypeFace_p.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFont>
#include <QMutex>
#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <set>

namespace brevant::report {

namespace {

constexpr double PtPerMm = 72.0 / 25.4;

// zlib stream for /FlateDecode (qCompress puts a 4-byte length in front of it).
QByteArray flate(const QByteArray& data) { return qCompress(data, 1).mid(4); }

// A number as PDF writes it: at most three decimals, no trailing zeros.
void appendNum(QByteArray& out, double v)
{
    // Anything that would round to zero is written as a plain 0; otherwise -0.0004 would come out
    // as "-0".
    if (std::abs(v) < 0.0005) {
        out += '0';
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    char* end = r.ptr;
    // Three decimals are present at this point, so the stripping stops at the decimal point and
    // cannot eat zeros of the integer part: "100.000" becomes "100." and then "100", while
    // "12.500" becomes "12.5".
    while (end > buf && end[-1] == '0')
        --end;
    if (end > buf && end[-1] == '.')
        --end;
    out.append(buf, end - buf);
}

QByteArray num(double v)
{
    QByteArray s;
    appendNum(s, v);
    return s;
}

// Four hexadecimal digits, as a glyph number goes into a text string.
void appendHex4(QByteArray& out, quint16 v)
{
    static const char digits[] = "0123456789abcdef";
    const char h[4] = {digits[(v >> 12) & 0xf], digits[(v >> 8) & 0xf], digits[(v >> 4) & 0xf], digits[v & 0xf]};
    out.append(h, 4);
}

// Gives the three colour components followed by the operator, "rg" for fills and "RG" for strokes;
// orange (255, 128, 0) with "rg" gives "1 0.502 0 rg". The cache holds the numbers without the
// operator, so a fill and a stroke of one colour share it. An invalid colour is written as black,
// and alpha is not written.
QByteArray colorOp(const QColor& c, const char* op)
{
    // Nearly every item of a page has the colour of the one before. The cache is plain bytes: a
    // thread-local with a destructor is freed before it runs when a writer thread ends on Windows.
    static thread_local QRgb lastRgb = 0;
    static thread_local char lastText[64];
    static thread_local qsizetype lastSize = 0;
    const QColor rgb = c.isValid() ? c.toRgb() : QColor(Qt::black);
    // The size tells whether anything is cached. The colour alone could not, because the initial 0
    // is also the value of fully transparent black.
    if (lastSize == 0 || rgb.rgba() != lastRgb) {
        const QByteArray text = num(rgb.redF()) + ' ' + num(rgb.greenF()) + ' ' + num(rgb.blueF()) + ' ';
        // Components from 0 to 1 need at most 18 bytes with their blanks; a longer text is
        // returned uncached so that the copy below stays within the buffer.
        if (text.size() > qsizetype(sizeof lastText))
            return text + op + '\n';
        lastRgb = rgb.rgba();
        lastSize = text.size();
        std::memcpy(lastText, text.constData(), size_t(lastSize));
    }
    QByteArray out;
    out.reserve(lastSize + qsizetype(std::strlen(op)) + 1);
    out.append(lastText, lastSize).append(op).append('\n');
    return out;
}

// Characters nearly every document prints. A face's subset always holds them, numbered alike, so
// that the documents of a run share one font file, compressed once.
const std::vector<quint16>& baseGlyphs(TrueTypeFace* face)
{
    static QMutex mutex;
    // Entries are never changed or removed, and map nodes do not move, so the returned reference
    // stays valid after the lock is released.
    static std::map<TrueTypeFace*, std::vector<quint16>> known;
    QMutexLocker lock(&mutex);
    auto it = known.find(face);
    if (it == known.end()) {
        std::vector<quint16> glyphs;
        const QString chars = QString::fromUtf8("ÁÉÍÓÚÜÑáéíóúüñ¿¡°");
        std::vector<char32_t> all;
        for (char32_t c = 0x21; c < 0x7f; ++c)
            all.push_back(c);
        for (QChar c : chars)
            all.push_back(c.unicode());
        // Characters the face lacks are skipped and a glyph shared by two characters is entered
        // once. The fixed order of the characters is what gives every document the same numbers.
        for (char32_t c : all)
            if (const quint16 g = face->glyph(c); g != 0 && std::find(glyphs.begin(), glyphs.end(), g) == glyphs.end())
                glyphs.push_back(g);
        it = known.emplace(face, std::move(glyphs)).first;
    }
    return it->second;
}

// The last font files written, compressed, by face and glyph list.
std::pair<QByteArray, qsizetype> compressedSubset(TrueTypeFace* face, const std::vector<quint16>& order)
{
    static QMutex mutex;
    static std::vector<std::pair<std::pair<TrueTypeFace*, std::vector<quint16>>, std::pair<QByteArray, qsizetype>>> recent;
    {
        QMutexLocker lock(&mutex);
        for (const auto& [k, v] : recent)
            if (k.first == face && k.second == order)
                return v;
    }
    // The lock is not held while subsetting and compressing, so other threads are not kept
    // waiting. Two threads that miss together may each add an entry; the lookup then takes the
    // first.
    const QByteArray sub = face->subset(order);
    // The uncompressed size is kept as well, because the PDF must state it as /Length1.
    std::pair<QByteArray, qsizetype> v{flate(sub), sub.size()};
    QMutexLocker lock(&mutex);
    // The oldest entry goes first; a hit does not renew an entry.
    if (recent.size() >= 16)
        recent.erase(recent.begin());
    recent.emplace_back(std::make_pair(face, order), v);
    return v;
}

// One face as this document uses it. Its glyphs are renumbered densely in order of first use, and
// these new numbers are what the text strings, the width table and the ToUnicode map contain.
// order and ids are inverses of each other and must change together, which id() takes care of.
struct DocFont {
    TrueTypeFace* face = nullptr;
    QByteArray resource;             // "F1"
    int type0 = 0;                   // object number, reserved when the font is first used
    int lastPage = 0;                // the last page that uses it
    std::map<quint16, char32_t> used; // new glyph number → character, for the widths and the ToUnicode map
    std::vector<quint16> order{0};    // new glyph number → glyph of the face (0 stays .notdef)
    std::vector<quint16> ids;         // glyph of the face → new glyph number (0: none yet)

    // Gives the new number of a face glyph, assigning the next one at first sight. In a fresh font
    // glyph 36 gets 1 and glyph 900 gets 2; asking for 36 again gives 1.
    quint16 id(quint16 g)
    {
        if (g == 0)
            return 0;
        if (g >= ids.size())
            ids.resize(size_t(g) + 1, 0);
        // Zero can stand for "none yet" because number 0 belongs to .notdef, which returned above.
        quint16& n = ids[g];
        if (n == 0) {
            n = quint16(order.size());
            order.push_back(g);
        }
        return n;
    }
};

// Appends numbered objects to one buffer. The index in offsets is the object number and entry 0 is
// the head of the free list. Each reserved number has to be written before the cross-reference
// table is built, or its entry would point to offset 0.
struct Writer {
    QByteArray out;
    std::vector<qint64> offsets{0};

    int reserve() { offsets.push_back(0); return int(offsets.size()) - 1; }
    void begin(int obj)
    {
        offsets[obj] = out.size();
        out += QByteArray::number(obj) + " 0 obj\n";
    }
    void object(int obj, const QByteArray& body) { begin(obj); out += body + "\nendobj\n"; }
    // Pass compress = false for data that is already deflated; the caller's dict must then name
    // the filter itself. /Length counts the bytes as stored, after compression.
    void stream(int obj, const QByteArray& dict, const QByteArray& data, bool compress = true)
    {
        begin(obj);
        const QByteArray payload = compress ? flate(data) : data;
        out += "<<" + dict + (compress ? " /Filter /FlateDecode" : "") + " /Length " + QByteArray::number(payload.size())
            + ">>\nstream\n" + payload + "\nendstream\nendobj\n";
    }
};

struct ImageObject {
    int obj = 0;
    QByteArray resource;
};

QByteArray imageStream(const QImage& src, QByteArray* dict)
{
    QImage img = src;
    // The image object is written without a soft mask, so transparent parts are laid on white
    // here.
    if (img.hasAlphaChannel()) {
        QImage flat(img.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, img);
        p.end();
        img = flat;
    }
    // A picture without colour is stored with one byte per pixel instead of three.
    const bool gray = img.allGray();
    img = img.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const int rowBytes = img.width() * (gray ? 1 : 3);
    QByteArray data;
    data.reserve(qsizetype(rowBytes) * img.height());
    // Rows are copied one by one because QImage pads each to a multiple of four bytes and PDF does
    // not: ten RGB pixels use 30 bytes of a 32-byte scan line.
    for (int y = 0; y < img.height(); ++y)
        data.append(reinterpret_cast<const char*>(img.constScanLine(y)), rowBytes);
    *dict = " /Type /XObject /Subtype /Image /Width " + QByteArray::number(img.width()) + " /Height "
        + QByteArray::number(img.height()) + " /ColorSpace " + (gray ? "/DeviceGray" : "/DeviceRGB")
        + " /BitsPerComponent 8";
    return data;
}

// The last images written, compressed: a logo that every document carries is compressed once.
std::pair<QByteArray, QByteArray> compressedImage(const QImage& image)
{
    static QMutex mutex;
    static std::vector<std::pair<qint64, std::pair<QByteArray, QByteArray>>> recent;
    // Copies of a QImage share this key until one is modified. The same picture loaded twice has
    // two keys and is compressed twice.
    const qint64 key = image.cacheKey();
    {
        QMutexLocker lock(&mutex);
        for (const auto& [k, v] : recent)
            if (k == key)
                return v;
    }
    QByteArray dict;
    const QByteArray data = flate(imageStream(image, &dict));
    QMutexLocker lock(&mutex);
    if (recent.size() >= 8)
        recent.erase(recent.begin());
    recent.emplace_back(key, std::make_pair(dict, data));
    return recent.back().second;
}

// One document being written: its objects, the fonts and images its pages use so far.
class DirectPdf {
public:
    DirectPdf()
    {
        // The comment line of bytes above 127 marks the file as binary for programs that would
        // otherwise treat it as text.
        w.out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        // These take object numbers 1, 2 and 3 before any page exists, since each page names the
        // page tree as its parent. Their bodies are written in finish().
        catalog = w.reserve();
        pagesObj = w.reserve();
        infoObj = w.reserve();
    }

    // False when a font cannot be subset or a character is not in its font.
    bool page(const Page& page);
    QByteArray finish(const DocumentInfo& info);

private:
    // The page being written: its content stream and the resources it names.
    struct PageState {
        double hPt = 0;
        QByteArray c;
        std::set<QByteArray> fonts, images;
        // X only scales, so it serves for widths too. Y also flips, because PDF measures up from
        // the bottom edge and the model down from the top: on a page 841.89 pt high, 25.4 mm from
        // the top is 769.89.
        double X(double mm) const { return mm * PtPerMm; }
        double Y(double mm) const { return hPt - mm * PtPerMm; }
    };
    // Glyphs shown by one operator: their new numbers in hexadecimal and their total width in
    // points.
    struct Run {
        QByteArray hex;
        double width = 0;
    };

    bool text(const PageItem& item, PageState& ps);
    // One line of a text item as runs of glyphs (one per word when justified); false when a
    // character is not in the face.
    bool lineRuns(QStringView line, TrueTypeFace* face, DocFont& df, double k, bool justify, size_t* runs,
                  int* blanks, double* spaceW);
    void image(const PageItem& item, PageState& ps);
    static void line(const PageItem& item, PageState& ps);
    static void rect(const PageItem& item, PageState& ps);
    QByteArray resources(const PageState& ps) const;
    void font(TrueTypeFace* face, const DocFont& df);
    static QByteArray toUnicodeMap(const DocFont& df);
    QByteArray outline(const DocumentInfo& info);

    Writer w;
    int catalog = 0, pagesObj = 0, infoObj = 0;
    std::map<TrueTypeFace*, DocFont> fonts;
    std::vector<int> pageObjs;
    std::map<qint64, ImageObject> images; // by image cache key: a logo repeated on every page is stored once
    std::vector<Run> words{1};            // kept from line to line: their buffers are reused
    // Points into the model, which must therefore outlive this object. lastDocFont points into the
    // fonts map, whose nodes stay in place when other faces are added.
    const FontSpec* lastFont = nullptr;
    TrueTypeFace* lastFace = nullptr;
    DocFont* lastDocFont = nullptr;
    int pageNumber = 0;
};

bool DirectPdf::page(const Page& page)
{
    PageState ps;
    ps.hPt = page.sizeMm.height() * PtPerMm;
    ps.c.reserve(32 * 1024);
    // Counting starts at 1, so the initial lastPage of 0 in a DocFont never matches a real page.
    ++pageNumber;
    for (const PageItem& item : page.items) {
        switch (item.kind) {
        case ItemKind::Text:
            if (!text(item, ps))
                return false;
            break;
        case ItemKind::Image: image(item, ps); break;
        case ItemKind::Line: line(item, ps); break;
        case ItemKind::Rect: rect(item, ps); break;
        }
    }
    // The page object comes after its items because only then are its fonts and images known.
    const int contents = w.reserve();
    w.stream(contents, QByteArray(), ps.c);
    const int pageObj = w.reserve();
    w.object(pageObj, "<< /Type /Page /Parent " + QByteArray::number(pagesObj) + " 0 R /MediaBox [0 0 "
                          + num(page.sizeMm.width() * PtPerMm) + ' ' + num(ps.hPt) + "] /Resources " + resources(ps)
                          + " /Contents " + QByteArray::number(contents) + " 0 R >>");
    pageObjs.push_back(pageObj);
    return true;
}

// Sets a text block inside its rectangle. Lines break at newlines only: text that is too wide is
// neither wrapped nor clipped. The vertical alignment places the block as a whole, the horizontal
// one each line by itself. After a false result the document is unusable, since earlier items have
// already changed its state.
bool DirectPdf::text(const PageItem& item, PageState& ps)
{
    if (item.text.isEmpty())
        return true;
    // Items of a page mostly share a few fonts: the last one is at hand.
    if (!lastFont || lastFont->family != item.font.family || lastFont->bold != item.font.bold ||
        lastFont->italic != item.font.italic) {
        bool ok = false;
        lastFace = faceFor(item.font, &ok);
        if (!ok)
            return false;
        lastFont = &item.font;
        lastDocFont = &fonts[lastFace];
    }
    TrueTypeFace* face = lastFace;
    DocFont& df = *lastDocFont;
    // First use of the face in this document. The map already counts the new entry, so the first
    // face becomes F1. The base glyphs must be numbered before any text is; documents that print
    // nothing else then have equal glyph lists and share the cached subset.
    if (df.resource.isEmpty()) {
        df.face = face;
        df.resource = "F" + QByteArray::number(fonts.size());
        df.type0 = w.reserve();
        for (quint16 g : baseGlyphs(face))
            df.id(g);
    }
    if (df.lastPage != pageNumber) {
        df.lastPage = pageNumber;
        ps.fonts.insert(df.resource);
    }
    const double size = item.font.sizePt > 0 ? item.font.sizePt : 1;
    // Converts font units to points: at 10 pt with 2048 units to the em, an advance of 1024 is 5
    // pt.
    const double k = size / face->unitsPerEm;
    const QList<QStringView> lines = item.text.contains(QLatin1Char('\n'))
        ? QStringView(item.text).split(u'\n')
        : QList<QStringView>{QStringView(item.text)};
    const double asc = face->ascent() * k, desc = face->descent() * k;
    const double lineH = asc + desc + face->lineGap() * k;
    // In points, but still measured from the top of the page; the flip happens at the baseline.
    const QRectF r = QRectF(ps.X(item.rectMm.left()), item.rectMm.top() * PtPerMm, ps.X(item.rectMm.width()),
                            item.rectMm.height() * PtPerMm).normalized();
    // The line gap counts between lines, not after the last one. With ascent 9, descent 2 and gap
    // 1, three lines take 2 * 12 + 11 = 35.
    const double blockH = lineH * (lines.size() - 1) + asc + desc;
    double top = r.top();
    // A block taller than the rectangle makes these offsets negative: centred text spills over
    // both edges, bottom-aligned text over the top.
    if (item.vAlign == VAlign::Middle)
        top += (r.height() - blockH) / 2;
    else if (item.vAlign == VAlign::Bottom)
        top += r.height() - blockH;

    QByteArray& c = ps.c;
    c += "BT\n";
    c += colorOp(item.color, "rg");
    c += '/';
    c += df.resource;
    c += ' ';
    appendNum(c, size);
    c += " Tf\n";
    const bool justify = item.hAlign == HAlign::Justify;
    for (int li = 0; li < lines.size(); ++li) {
        size_t runs = 1;
        int blanks = 0;
        double spaceW = 0;
        if (!lineRuns(lines[li], face, df, k, justify, &runs, &blanks, &spaceW))
            return false;
        double natural = 0;
        for (size_t ri = 0; ri < runs; ++ri)
            natural += words[ri].width;
        natural += blanks * spaceW;
        // Spare width is shared equally among the blanks: 100 available, 88 natural and three
        // blanks of 4 give a gap of 4 + 12 / 3 = 8. The last line is stretched like the others,
        // and a line that is already too wide keeps its normal blanks.
        double gap = spaceW;
        if (justify && blanks > 0 && r.width() > natural)
            gap = spaceW + (r.width() - natural) / blanks;
        double x = r.left();
        if (item.hAlign == HAlign::Right)
            x = r.right() - natural;
        else if (item.hAlign == HAlign::Center)
            x = r.left() + (r.width() - natural) / 2;
        // With a page height of 842, top 50, line height 12 and ascent 9, the second line sits at
        // 842 - (50 + 12 + 9) = 771.
        const double baseline = ps.hPt - (top + li * lineH + asc);
        const double lineStart = x;
        for (size_t ri = 0; ri < runs; ++ri) {
            const Run& run = words[ri];
            // Neighbouring or leading blanks leave empty runs. Nothing is drawn for them, but x
            // still moves by the gap, so each blank keeps its width.
            if (!run.hex.isEmpty()) {
                // The matrix gives an absolute position, so no run depends on where the one before
                // it ended.
                c += "1 0 0 1 ";
                appendNum(c, x);
                c += ' ';
                appendNum(c, baseline);
                c += " Tm <";
                c += run.hex;
                c += "> Tj\n";
            }
            x += run.width + gap;
        }
        if (item.font.underline) {
            // Bytes 8 and 10 of the post table hold the underline's position and thickness in font
            // units. A shorter table falls back to a tenth and a twentieth of the em.
            const double pos = (face->post.size() >= 12 ? s16(face->post, 8) : -face->unitsPerEm / 10) * k;
            const double thick = (face->post.size() >= 12 ? u16(face->post, 10) : face->unitsPerEm / 20) * k;
            // The loop added a gap after the last run too; the underline must not cover it.
            const double end = x - gap;
            // A path may not be drawn inside a text object, so the text is closed, the line
            // stroked and the text opened again for the remaining lines.
            c += "ET\n" + colorOp(item.color, "RG") + num(thick) + " w " + num(lineStart) + ' ' + num(baseline + pos)
                + " m " + num(end) + ' ' + num(baseline + pos) + " l S\nBT\n/" + df.resource + ' ' + num(size) + " Tf\n"
                + colorOp(item.color, "rg");
        }
    }
    c += "ET\n";
    return true;
}

// Fills words from the start, overwriting the previous line, so just the first *runsOut entries
// are meaningful afterwards. The caller must pass *blanks and *spaceW as zero: one is added to,
// the other set only when a blank is met. Justified, "a  b" gives the runs "a", "" and "b" with
// two blanks.
bool DirectPdf::lineRuns(QStringView line, TrueTypeFace* face, DocFont& df, double k, bool justify, size_t* runsOut,
                         int* blanks, double* spaceW)
{
    size_t runs = 1;
    const auto newRun = [&] {
        if (words.size() < runs + 1)
            words.emplace_back();
        words[runs].hex.resize(0);
        words[runs].width = 0;
        ++runs;
    };
    words[0].hex.resize(0);
    words[0].width = 0;
    for (qsizetype ci = 0; ci < line.size(); ++ci) {
        char32_t uc = line[ci].unicode();
        // A character beyond U+FFFF takes two code units; both are consumed here and looked up as
        // one character.
        if (QChar::isHighSurrogate(uc) && ci + 1 < line.size() && line[ci + 1].isLowSurrogate()) {
            uc = QChar::surrogateToUcs4(line[ci].unicode(), line[ci + 1].unicode());
            ++ci;
        }
        if (uc == '\t')
            uc = ' ';
        // Control characters vanish without taking any width. Tabs escape this because they were
        // turned into blanks just before.
        if (uc < 32 || (uc >= 0x7f && uc < 0xa0))
            continue;
        const quint16 g = face->glyph(uc);
        if (g == 0 && uc != ' ' && uc != 0xa0)
            return false; // not in this font: the platform writer falls back to another font
        const double adv = face->advance(g) * k;
        // Ordinary blanks separate runs and are not written as glyphs. A no-break space stays
        // inside its run and is not stretched.
        if (justify && uc == ' ') {
            ++*blanks;
            *spaceW = adv;
            newRun();
            continue;
        }
        const quint16 cid = df.id(g);
        // When two characters share a glyph the first one met is kept, and that is the one copied
        // text will show. Glyph 0 stays out of the widths and the map.
        if (cid != 0)
            df.used.emplace(cid, uc);
        appendHex4(words[runs - 1].hex, cid);
        words[runs - 1].width += adv;
    }
    *runsOut = runs;
    return true;
}

void DirectPdf::image(const PageItem& item, PageState& ps)
{
    if (item.image.isNull())
        return;
    QRectF target = item.rectMm.normalized();
    if (target.isEmpty())
        return;
    if (item.keepAspect) {
        // The picture is fitted and centred: 200 x 100 pixels in a 40 x 40 mm target become 40 x
        // 20 mm, moved down by 10 mm.
        const QSizeF fitted = QSizeF(item.image.size()).scaled(target.size(), Qt::KeepAspectRatio);
        target = QRectF(target.x() + (target.width() - fitted.width()) / 2,
                        target.y() + (target.height() - fitted.height()) / 2, fitted.width(), fitted.height());
    }
    ImageObject& io = images[item.image.cacheKey()];
    // Object number 0 means the lookup has just created the entry. It is already counted, so the
    // first image is named Im1.
    if (io.obj == 0) {
        io.obj = w.reserve();
        io.resource = "Im" + QByteArray::number(images.size());
        const auto& [dict, data] = compressedImage(item.image);
        w.stream(io.obj, dict + " /Filter /FlateDecode", data, false);
    }
    ps.images.insert(io.resource);
    // An image fills the unit square, so the matrix holds its width, its height and its lower left
    // corner. q and Q keep that matrix from affecting later items.
    ps.c += "q " + num(ps.X(target.width())) + " 0 0 " + num(target.height() * PtPerMm) + ' ' + num(ps.X(target.left()))
        + ' ' + num(ps.Y(target.bottom())) + " cm /" + io.resource + " Do Q\n";
}

void DirectPdf::line(const PageItem& item, PageState& ps)
{
    // PDF draws a width of 0 as the thinnest line the device can show, so such a line is left out
    // altogether.
    if (item.penWidthMm <= 0)
        return;
    // The rectangle is not normalized here: the line runs from its first corner to its second, so
    // a negative height gives a rising line.
    ps.c += colorOp(item.color, "RG") + num(item.penWidthMm * PtPerMm) + " w " + num(ps.X(item.rectMm.left())) + ' '
        + num(ps.Y(item.rectMm.top())) + " m " + num(ps.X(item.rectMm.right())) + ' ' + num(ps.Y(item.rectMm.bottom()))
        + " l S\n";
}

void DirectPdf::rect(const PageItem& item, PageState& ps)
{
    const QRectF r = item.rectMm.normalized();
    // The operator starts from the lower left corner, which is the bottom edge in the model's
    // coordinates.
    const QByteArray re = num(ps.X(r.left())) + ' ' + num(ps.Y(r.bottom())) + ' ' + num(ps.X(r.width())) + ' '
        + num(r.height() * PtPerMm) + " re ";
    // The fill goes first so that the border is drawn over it. Either may be absent.
    if (item.fillColor.isValid())
        ps.c += colorOp(item.fillColor, "rg") + re + "f\n";
    if (item.penWidthMm > 0)
        ps.c += colorOp(item.color, "RG") + num(item.penWidthMm * PtPerMm) + " w " + re + "S\n";
}

QByteArray DirectPdf::resources(const PageState& ps) const
{
    QByteArray res = "<< /ProcSet [/PDF /Text /ImageB /ImageC]";
    if (!ps.fonts.empty()) {
        res += " /Font <<";
        // Names just what this page uses. The font numbers were reserved at first use; the objects
        // behind them are written in finish().
        for (const auto& [face, df] : fonts)
            if (ps.fonts.count(df.resource))
                res += " /" + df.resource + ' ' + QByteArray::number(df.type0) + " 0 R";
        res += " >>";
    }
    if (!ps.images.empty()) {
        res += " /XObject <<";
        for (const auto& [key, io] : images)
            if (ps.images.count(io.resource))
                res += " /" + io.resource + ' ' + QByteArray::number(io.obj) + " 0 R";
        res += " >>";
    }
    return res + " >>";
}

// The Type0 font, its CID font, descriptor, subset file and ToUnicode map.
void DirectPdf::font(TrueTypeFace* face, const DocFont& df)
{
    const int type0 = df.type0, cid = w.reserve(), desc = w.reserve(), file = w.reserve(), tounicode = w.reserve();
    // Subset fonts carry a tag of six capital letters before their name. Deriving it from the name
    // and glyph list gives equal subsets equal tags and makes a clash between different ones
    // unlikely. A digest byte of 27 gives 27 % 26 = 1, the letter B.
    QByteArray hashInput = face->psName;
    for (quint16 g : df.order)
        put16(hashInput, g);
    const QByteArray digest = QCryptographicHash::hash(hashInput, QCryptographicHash::Md5);
    QByteArray tag;
    for (int i = 0; i < 6; ++i)
        tag += char('A' + uchar(digest[i]) % 26);
    const QByteArray base = tag + '+' + face->psName;
    // PDF states glyph measures in thousandths of the em: 1024 units of 2048 become 500.
    const double k = 1000.0 / face->unitsPerEm;

    QByteArray widths = "[";
    // Widths are listed for printed glyphs; order leads from the new number back to the face's
    // glyph, which is what advance() takes.
    for (const auto& [c, uc] : df.used)
        widths += ' ' + QByteArray::number(c) + " [" + num(face->advance(df.order[c]) * k) + ']';
    widths += " ]";
    w.object(type0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + base + " /Encoding /Identity-H /DescendantFonts ["
                        + QByteArray::number(cid) + " 0 R] /ToUnicode " + QByteArray::number(tounicode) + " 0 R >>");
    // With Identity for both the encoding and the glyph map, the numbers in the text strings
    // select glyphs of the embedded file directly. The subset must therefore hold its glyphs in
    // the sequence of df.order.
    w.object(cid, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + base
                      + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor "
                      + QByteArray::number(desc) + " 0 R /CIDToGIDMap /Identity /DW 1000 /W " + widths + " >>");
    const QByteArray& h = face->head;
    const bool italic = face->raw.style() != QFont::StyleNormal;
    // The angle is a 16.16 fixed-point number: a high word of -12 and a low word of 32768 give
    // -11.5.
    const double italicAngle = face->post.size() >= 8 ? double(s16(face->post, 4)) + u16(face->post, 6) / 65536.0 : 0;
    // Flag 32 marks a nonsymbolic font and 64 an italic one. Bytes 36 to 43 of the head table hold
    // the bounding box. The descent is negated because PDF expects a negative value below the
    // baseline.
    w.object(desc, "<< /Type /FontDescriptor /FontName /" + base + " /Flags " + QByteArray::number(32 | (italic ? 64 : 0))
                       + " /FontBBox [" + num(s16(h, 36) * k) + ' ' + num(s16(h, 38) * k) + ' ' + num(s16(h, 40) * k) + ' '
                       + num(s16(h, 42) * k) + "] /ItalicAngle " + num(italicAngle) + " /Ascent " + num(face->ascent() * k)
                       + " /Descent " + num(-face->descent() * k) + " /CapHeight " + num(face->ascent() * k)
                       + " /StemV 80 /FontFile2 " + QByteArray::number(file) + " 0 R >>");
    const auto [sub, length] = compressedSubset(face, df.order);
    w.stream(file, " /Length1 " + QByteArray::number(length) + " /Filter /FlateDecode", sub, false);
    w.stream(tounicode, QByteArray(), toUnicodeMap(df));
}

QByteArray DirectPdf::toUnicodeMap(const DocFont& df)
{
    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<quint16, char32_t>> entries(df.used.begin(), df.used.end());
    // A bfchar block may hold at most 100 entries, so 250 characters are written as blocks of 100,
    // 100 and 50.
    for (size_t i = 0; i < entries.size(); i += 100) {
        const size_t n = std::min<size_t>(100, entries.size() - i);
        cmap += QByteArray::number(n) + " beginbfchar\n";
        for (size_t j = i; j < i + n; ++j) {
            // The target is UTF-16, so a character beyond U+FFFF becomes two groups of four
            // digits: U+1F600 gives d83dde00.
            const QString s = QString::fromUcs4(&entries[j].second, 1);
            QByteArray u;
            for (QChar ch : s)
                u += QByteArray::number(ch.unicode(), 16).rightJustified(4, '0');
            cmap += '<' + QByteArray::number(entries[j].first, 16).rightJustified(4, '0') + "> <" + u + ">\n";
        }
        cmap += "endbfchar\n";
    }
    return cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// The outline, shown when the file opens: one node for the report, one under it per page. Returns
// what the catalog adds for it.
QByteArray DirectPdf::outline(const DocumentInfo& info)
{
    if (pageObjs.empty())
        return {};
    // All numbers are reserved before anything is written, because each entry refers to the one
    // after it.
    const int outlines = w.reserve(), root = w.reserve();
    std::vector<int> items;
    for (size_t i = 0; i < pageObjs.size(); ++i)
        items.push_back(w.reserve());
    const auto ref = [](int obj) { return QByteArray::number(obj) + " 0 R"; };
    const auto dest = [&](size_t page) { return " /Dest [" + ref(pageObjs[page]) + " /Fit]"; };
    const int n = int(items.size());
    // The counts are of visible entries, and positive ones mean open nodes: with three pages the
    // outline counts 4, the report node and its pages, and that node counts 3.
    w.object(outlines, "<< /Type /Outlines /First " + ref(root) + " /Last " + ref(root) + " /Count " + QByteArray::number(n + 1) + " >>");
    // The fallback name is for the outline only; the information dictionary keeps an empty title.
    const QString name = info.title.isEmpty() ? QStringLiteral("Reporte") : info.title;
    w.object(root, "<< /Title " + pdfText(name) + " /Parent " + ref(outlines) + " /First " + ref(items.front()) + " /Last "
                       + ref(items.back()) + " /Count " + QByteArray::number(n) + dest(0) + " >>");
    for (size_t i = 0; i < items.size(); ++i) {
        QByteArray item = "<< /Title " + pdfText(QStringLiteral("Página %1").arg(i + 1)) + " /Parent " + ref(root);
        if (i > 0)
            item += " /Prev " + ref(items[i - 1]);
        if (i + 1 < items.size())
            item += " /Next " + ref(items[i + 1]);
        w.object(items[i], item + dest(i) + " >>");
    }
    return " /Outlines " + ref(outlines) + " /PageMode /UseOutlines";
}

// Completes the file. Call it once, after the last page.
QByteArray DirectPdf::finish(const DocumentInfo& info)
{
    // Fonts wait until now because their subsets, widths and character maps cover the glyphs of
    // all pages.
    for (const auto& [face, df] : fonts)
        font(face, df);
    QByteArray kids;
    for (int p : pageObjs)
        kids += QByteArray::number(p) + " 0 R ";
    w.object(pagesObj, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageObjs.size()) + " >>");
    const QByteArray catalogExtra = outline(info);
    w.object(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pagesObj) + " 0 R" + catalogExtra + " >>");
    w.object(infoObj, "<< /Title " + pdfText(info.title) + " /Creator " + pdfText(info.creator) + " /Author "
                          + pdfText(info.author) + " /Subject " + pdfText(info.subject) + " /Producer "
                          + pdfText(QStringLiteral("BrevantInvoice")) + " /CreationDate "
                          + pdfDate(QDateTime::currentDateTime()) + " >>");

    // No object may be added from here on: this is where the table starts, and startxref must
    // state it.
    const qint64 xref = w.out.size();
    // Each entry must be exactly 20 bytes, hence the zero padding and the two-byte line end: 10
    // digits, a blank, 5 digits, a blank, a letter and CR LF. Entry 0 heads the free list.
    w.out += "xref\n0 " + QByteArray::number(w.offsets.size()) + "\n0000000000 65535 f\r\n";
    for (size_t i = 1; i < w.offsets.size(); ++i)
        w.out += QByteArray::number(w.offsets[i]).rightJustified(10, '0') + " 00000 n\r\n";
    w.out += "trailer\n<< /Size " + QByteArray::number(w.offsets.size()) + " /Root " + QByteArray::number(catalog)
        + " 0 R /Info " + QByteArray::number(infoObj) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return w.out;
}

} // namespace

// The first page that fails ends the attempt, and the partly built document is dropped with pdf. A
// model without pages still gives a file, with an empty page tree and no outline.
std::optional<QByteArray> writePdfDirect(const PageModel& model)
{
    DirectPdf pdf;
    for (const Page& page : model.pages)
        if (!pdf.page(page))
            return std::nullopt;
    return pdf.finish(model.info);
}

} // namespace brevant::report
