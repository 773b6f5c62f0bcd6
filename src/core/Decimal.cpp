#include "core/Decimal.h"

#include <cmath>

namespace brevant {

Decimal Decimal::fromDouble(double v)
{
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
        if (significant > 14)
            return std::nullopt;
    }
    std::int64_t frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        for (; i < text.size() && text[i].isDigit(); ++i, ++digits) {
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
    for (int k = std::min(fracDigits, 4); k < 4; ++k)
        frac *= 10;
    std::int64_t units = whole * Scale + frac + (roundUp ? 1 : 0);
    return fromUnits(negative ? -units : units);
}

QString Decimal::toString(QChar sep) const
{
    // Written into a small buffer from the right: strings are built from thousands of these.
    const bool negative = m_units < 0;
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
