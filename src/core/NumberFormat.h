#pragma once
// Numbers as text by display pattern, the way the templates and the amount columns format them.
#include <QChar>
#include <QString>

#include <vector>

namespace brevant {

// Number formatting by pattern: sections "positive;negative;zero", placeholders '0' and '#',
// '.' decimal point, ',' thousands separator, "..." or '...' literals, anything else literal.
// Rounds half away from zero. The separators written are the given ones.
QString FormatFloat(const QString& format, double value, QChar decimalSeparator = QLatin1Char('.'),
                    QChar thousandSeparator = QLatin1Char(','));

// FormatFloat with the pattern read once, for formats applied to many values.
class NumberFormat {
public:
    explicit NumberFormat(const QString& format);
    QString format(double value, QChar decimalSeparator = QLatin1Char('.'),
                   QChar thousandSeparator = QLatin1Char(',')) const;

private:
    struct Token {
        enum Kind { Literal, Integer, Point, Fraction } kind;
        QString text;
        int index = 0;
    };
    struct Section {
        std::vector<Token> tokens;
        int intZeros = 0, fracMax = 0, fracMin = 0;
        bool thousands = false, empty = false;
    };
    QString formatSection(const Section& s, double value, bool minus, QChar dec, QChar thou) const;
    std::vector<Section> m_sections;
};

// Decimal separator of the user's regional settings.
QChar DecimalSeparatorRegional();

} // namespace brevant
