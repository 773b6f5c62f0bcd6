#pragma once
// TrueType faces for the direct PDF writer: the tables read from the platform's font, glyph lookup
// and metrics, and glyph subsets written as font files. Private to the report engine.
#include "report/PageModel.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace brevant::report {

// Big-endian fields of font tables.
inline quint16 u16(const QByteArray& t, qsizetype at)
{
    return at + 1 < t.size() ? quint16((uchar(t[at]) << 8) | uchar(t[at + 1])) : 0;
}
inline qint16 s16(const QByteArray& t, qsizetype at) { return qint16(u16(t, at)); }
inline quint32 u32(const QByteArray& t, qsizetype at) { return (quint32(u16(t, at)) << 16) | u16(t, at + 2); }
inline void put16(QByteArray& b, quint16 v) { b += char(v >> 8); b += char(v & 0xff); }
inline void put32(QByteArray& b, quint32 v) { put16(b, quint16(v >> 16)); put16(b, quint16(v & 0xffff)); }
inline void set16(QByteArray& b, qsizetype at, quint16 v) { b[at] = char(v >> 8); b[at + 1] = char(v & 0xff); }
inline void set32(QByteArray& b, qsizetype at, quint32 v) { set16(b, at, quint16(v >> 16)); set16(b, at + 2, quint16(v & 0xffff)); }

// One TrueType face as read from the platform: the tables a subset needs and the metrics.
struct TrueTypeFace {
    QRawFont raw;
    QByteArray head, hhea, maxp, hmtx, loca, glyf, cvt, fpgm, prep, post;
    int unitsPerEm = 1000, numGlyphs = 0, numHMetrics = 0;
    bool longLoca = false;
    QByteArray psName;
    // A face is shared by every thread that writes PDFs (a pass writes its groups' files on a thread
    // of their own): the Latin table is read without a lock, a miss looks up under the lock.
    QMutex lookup;
    QHash<char32_t, quint16> glyphs; // character → glyph cache
    std::array<std::atomic<int>, 0x250> latin; // the same for Latin characters (-1: not looked up)

    TrueTypeFace()
    {
        for (std::atomic<int>& a : latin)
            a.store(-1, std::memory_order_relaxed);
    }

    bool load(const QRawFont& font);
    quint16 glyph(char32_t uc);

    int advance(quint16 g) const { return u16(hmtx, qsizetype(std::min<int>(g, numHMetrics - 1)) * 4); }
    quint32 glyphOffset(int g) const { return longLoca ? u32(loca, g * 4) : quint32(u16(loca, g * 2)) * 2; }
    double ascent() const { return s16(hhea, 4); }
    double descent() const { return -s16(hhea, 6); }
    double lineGap() const { return s16(hhea, 8); }

    int leftBearing(int g) const
    {
        return g < numHMetrics ? s16(hmtx, qsizetype(g) * 4 + 2) : s16(hmtx, qsizetype(numHMetrics) * 4 + (g - numHMetrics) * 2);
    }

    // A font file holding only the glyphs in order (old glyph numbers; the new number of a glyph is
    // its place in the list), with the parts of composite glyphs appended and renumbered.
    QByteArray subset(std::vector<quint16> order) const;
};

// The face of a font of the model, read once per process; *ok false (and null) when it is not a
// TrueType font this writer can subset.
TrueTypeFace* faceFor(const FontSpec& fs, bool* ok);

} // namespace brevant::report
