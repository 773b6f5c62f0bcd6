/*
 * Turns doubles and text into a 64-bit count of ten-thousandths, and that count back into text.
 * roundDecimal works on the magnitude alone and fromDouble puts the sign back, which is why halves
 * move away from zero on both sides. parse collects digits as integers and uses no floating point.
 */
#include "core/Decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace brevant {

std::optional<std::uint64_t> roundDecimal(double v, int decimals)
{
    v = std::fabs(v);
    if (!std::isfinite(v))
        return std::nullopt;
    if (v == 0)
        return 0;
    // Far from a half, the binary value rounds the same way: no need to spell out its digits.
    static constexpr double powers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (decimals >= 0 && decimals <= 8) {
        const double x = v * powers[decimals];
        if (x < 4.0e15) {
            const double integer = std::floor(x);
            const double rest = x - integer;
            // The margin grows with x, as the error of the product does. For 2.675 at two places x
            // is about 267.5, too close to the half, so the written digits decide; 2.67 is settled
            // here as 267.
            if (std::fabs(rest - 0.5) > (x + 1) * 1e-13)
                return std::uint64_t(integer) + (rest > 0.5 ? 1 : 0);
        }
    }
    // "d.dddddddddddddde-XX": locale-free, unlike printf.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    const char* e = std::find(buf, r.ptr, 'e');
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exponent);
    char digits[15];
    digits[0] = buf[0];
    std::copy(buf + 2, buf + 16, digits + 1);
    // 2.675 is spelled "2.67500000000000e+00": exponent 0 and two decimals keep three digits, 267,
    // and the next digit, 5, raises it to 268. With keep at 0 the first digit alone decides, so
    // 0.005 gives 1.
    const int keep = exponent + 1 + decimals; // digits before the rounding place
    if (keep < 0)
        return 0;
    // Eighteen digits still fit the signed 64-bit count that fromDouble makes of the result.
    if (keep > 18)
        return std::nullopt;
    std::uint64_t n = 0;
    for (int i = 0; i < keep; ++i)
        n = n * 10 + std::uint64_t(i < 15 ? digits[i] - '0' : 0);
    if (keep < 15 && digits[keep] >= '5')
        ++n;
    return n;
}

Decimal Decimal::fromDouble(double v)
{
    if (const auto u = roundDecimal(v, 4))
        return fromUnits(v < 0 ? -std::int64_t(*u) : std::int64_t(*u));
    return fromUnits(static_cast<std::int64_t>(std::llround(v * double(Scale))));
}

std::optional<Decimal> Decimal::parse(const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    int i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
        negative = text[0] == QLatin1Char('-');
        ++i;
    }
    std::int64_t whole = 0;
    int digits = 0, significant = 0;
    for (; i < text.size() && text[i].isDigit(); ++i, ++digits) {
        whole = whole * 10 + text[i].digitValue();
        if (whole != 0)
            ++significant;
        // Leading zeros are not counted. Fourteen digits keep whole * Scale below 10^18, inside 64
        // bits.
        if (significant > 14)
            return std::nullopt;
    }
    std::int64_t frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        for (; i < text.size() && text[i].isDigit(); ++i, ++digits) {
            // The fifth decimal alone decides the rounding; later ones are read and dropped, so
            // 0.00004999 gives 0 units and 0.00005 gives 1.
            if (fracDigits < 4) {
                frac = frac * 10 + text[i].digitValue();
                ++fracDigits;
            } else if (fracDigits == 4) {
                roundUp = text[i].digitValue() >= 5;
                ++fracDigits;
            }
        }
    }
    if (i != text.size() || digits == 0)
        return std::nullopt;
    // Pads to four places: the 5 of "0.5" becomes 5000.
    for (int k = std::min(fracDigits, 4); k < 4; ++k)
        frac *= 10;
    // The carry needs no special case: 1.99999 is 10000 + 9999 + 1 = 20000 units, exactly 2.
    std::int64_t units = whole * Scale + frac + (roundUp ? 1 : 0);
    return fromUnits(negative ? -units : units);
}

QString Decimal::toString(QChar sep) const
{
    // Written into a small buffer from the right: strings are built from thousands of these.
    const bool negative = m_units < 0;
    // Adding 1 before negating avoids overflow for the smallest 64-bit value, whose magnitude has
    // no signed form.
    const std::uint64_t a = negative ? std::uint64_t(-(m_units + 1)) + 1 : std::uint64_t(m_units);
    char16_t buf[32];
    char16_t* end = buf + 32;
    char16_t* p = end;
    std::uint64_t frac = a % Scale;
    if (frac) {
        int digits = 4;
        while (frac % 10 == 0) {
            frac /= 10;
            --digits;
        }
        // Counting places keeps inner zeros: 1.05 has a fraction of 500, cut to 5 with two places
        // left, and is written as "05".
        for (int i = 0; i < digits; ++i) {
            *--p = char16_t(u'0' + frac % 10);
            frac /= 10;
        }
        *--p = sep.unicode();
    }
    std::uint64_t whole = a / Scale;
    do {
        *--p = char16_t(u'0' + whole % 10);
        whole /= 10;
    } while (whole);
    if (negative)
        *--p = u'-';
    return QString(reinterpret_cast<const QChar*>(p), end - p);
}

} // namespace brevant
