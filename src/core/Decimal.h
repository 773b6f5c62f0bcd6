#pragma once
// Fixed-point amount with four decimal places, kept exactly (no binary floating point).
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <optional>

namespace brevant {

class Decimal {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Decimal() = default;
    static constexpr Decimal fromUnits(std::int64_t units) { Decimal d; d.m_units = units; return d; }
    static Decimal fromInt(std::int64_t v) { return fromUnits(v * Scale); }
    // Rounds half away from zero to four places, on the decimal value (roundDecimal).
    static Decimal fromDouble(double v);
    // Parses "-123.4567", "1e3" is refused; more than four decimals are rounded half away from zero.
    // Nothing when the text is not a plain decimal number or does not fit 14 significant digits.
    static std::optional<Decimal> parse(const QString& text);

    std::int64_t units() const { return m_units; }
    double toDouble() const { return double(m_units) / double(Scale); }
    // Shortest text without trailing zeros: 1000.50 -> "1000.5", 1000.00 -> "1000", 0.16 -> "0.16".
    QString toString(QChar decimalSeparator = QLatin1Char('.')) const;

    friend constexpr bool operator==(Decimal a, Decimal b) { return a.m_units == b.m_units; }
    friend constexpr auto operator<=>(Decimal a, Decimal b) { return a.m_units <=> b.m_units; }
    friend constexpr Decimal operator+(Decimal a, Decimal b) { return fromUnits(a.m_units + b.m_units); }
    friend constexpr Decimal operator-(Decimal a, Decimal b) { return fromUnits(a.m_units - b.m_units); }

private:
    std::int64_t m_units = 0;
};

// |v| times 10^decimals rounded half up on the decimal number v stands for (its first 15 significant
// digits, all a double holds of an amount), not on its binary value: 2.675 at two places gives 268
// although the double lies just below 2.675. Nothing when the result would pass 18 digits or v is not finite.
std::optional<std::uint64_t> roundDecimal(double v, int decimals);

} // namespace brevant

Q_DECLARE_METATYPE(brevant::Decimal)
