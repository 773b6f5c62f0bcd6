/*
 * Converts between UTF-16 text and Windows-1252 bytes, one code unit to one byte. encode and the
 * folding share toByte, so both put '?' in the same places; decode reads the High table in the
 * other direction.
 */
#include "core/Ansi.h"

#include <array>

namespace brevant::ansi {
namespace {
// 0x80..0x9F of Windows-1252; 0 where the code page has no character.
constexpr std::array<char16_t, 32> High = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

inline char toByte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // The position in High gives the byte: the euro sign 0x20AC is found at 0 and becomes 0x80.
    for (int i = 0; i < 32; ++i)
        if (High[i] == c && c != 0)
            return char(0x80 + i);
    return '?';
}
} // namespace

QByteArray encode(QStringView text)
{
    QByteArray out;
    out.resize(text.size());
    char* p = out.data();
    for (QChar c : text)
        *p++ = toByte(c.unicode());
    return out;
}

QString decode(const QByteArray& bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar* p = out.data();
    for (char b : bytes) {
        // A byte without a character in High, such as 0x81, decodes to the code point of the same
        // value.
        const auto u = static_cast<unsigned char>(b);
        *p++ = (u >= 0x80 && u < 0xA0) ? QChar(High[u - 0x80] ? High[u - 0x80] : u) : QChar(u);
    }
    return out;
}

QString fold(QStringView text)
{
    QString out = text.toString();
    foldInPlace(out);
    return out;
}

void foldInPlace(QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && p[i] < 0x80)
        ++i;
    if (i == n)
        return;
    // data() detaches a shared string, so it is called only once a non-ASCII character has turned
    // up.
    QChar* w = text.data();
    for (; i < n; ++i) {
        const char16_t c = w[i].unicode();
        if (c >= 0x80 && toByte(c) == '?')
            w[i] = QLatin1Char('?');
    }
}

} // namespace brevant::ansi
