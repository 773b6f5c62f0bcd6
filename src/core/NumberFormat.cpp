/*
 * Turns a double into text by a display pattern, in two stages. The constructor cuts the pattern
 * into sections at unquoted semicolons and turns each into a list of tokens plus the counts that
 * rule its zeros and decimals. format() then picks a section by the value's sign, or by its
 * rounding to zero, and formatSection() fills the tokens with the digits that digitsOf() made.
 * Formatting changes nothing in the object, so one pattern serves many values, while FormatFloat()
 * reads its pattern again on each call.
 */
#include "core/NumberFormat.h"

#include "core/Decimal.h"

#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace brevant {

QChar DecimalSeparatorRegional()
{
    const QString d = QLocale::system().decimalPoint();
    return d.isEmpty() ? QLatin1Char('.') : d.front();
}

namespace {

// Quotes stay in the sections because the constructor reads them again; here they only keep a
// quoted semicolon from cutting. The result has at least one section, and "0.00;;" gives three,
// the last two empty.
QStringList splitSections(const QString& format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

// Rounds |value| half away from zero to `decimals` places, on its decimal value, into digits (at least
// decimals + 1 of them). Returns the number of digits written at the end of buf.
int digitsOf(double value, int decimals, char16_t* buf, int cap, QString& spill)
{
    if (const auto scaled = roundDecimal(value, decimals)) {
        auto rest = *scaled;
        int n = 0;
        do {
            // Digits fill the buffer from its end. With two decimals, a scaled 5 becomes "005":
            // the loop goes on until one digit is left for the integer part.
            buf[cap - ++n] = char16_t(u'0' + rest % 10);
            rest /= 10;
        } while (rest || n <= decimals);
        return n;
    }
    // Too large for exact integer digits: the platform's fixed notation.
    spill = QString::number(std::fabs(value), 'f', decimals);
    // Without the point the text has the same layout as the buffer, its last `decimals` characters
    // being the fraction; -1 tells the caller to read spill.
    spill.remove(QLatin1Char('.'));
    return -1;
}

} // namespace

NumberFormat::NumberFormat(const QString& format)
{
    if (format.isEmpty())
        return;
    for (const QString& text : splitSections(format)) {
        Section sec;
        sec.empty = text.isEmpty();
        QChar quote;
        bool afterPoint = false, seenPlaceholder = false, intPlaced = false;
        int fracPos = 0;
        QString literal;
        auto flush = [&] {
            if (!literal.isEmpty()) {
                sec.tokens.push_back({Token::Literal, literal});
                literal.clear();
            }
        };
        for (QChar c : text) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else
                    literal += c;
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('.') && !afterPoint) {
                afterPoint = true;
                flush();
                // A pattern that starts at the point still gets an integer part: ".00" writes 12.5
                // as "12.50" and 0.5 as ".50".
                if (!intPlaced) {
                    sec.tokens.push_back({Token::Integer, {}});
                    intPlaced = true;
                }
                sec.tokens.push_back({Token::Point, {}});
            } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                seenPlaceholder = true;
                if (afterPoint) {
                    flush();
                    sec.tokens.push_back({Token::Fraction, {}, fracPos});
                    ++fracPos;
                    sec.fracMax = fracPos;
                    // The last '0' sets the minimum, so a '#' before it counts as required too:
                    // "0.#0" writes 1.5 as "1.50".
                    if (c == QLatin1Char('0'))
                        sec.fracMin = fracPos;
                } else {
                    if (c == QLatin1Char('0'))
                        ++sec.intZeros;
                    // The whole integer part goes where its first placeholder stands; later ones
                    // only add to intZeros.
                    if (!intPlaced) {
                        flush();
                        sec.tokens.push_back({Token::Integer, {}});
                        intPlaced = true;
                    }
                }
            } else if (c == QLatin1Char(',') && !afterPoint) {
                if (seenPlaceholder)
                    sec.thousands = true; // the flag itself prints nothing
            } else {
                literal += c;
            }
        }
        flush();
        m_sections.push_back(std::move(sec));
    }
}

QString NumberFormat::formatSection(const Section& sec, double value, bool minus, QChar dec, QChar thou) const
{
    char16_t digits[40];
    QString spill;
    const int n = digitsOf(value, sec.fracMax, digits, 40, spill);
    QStringView all = n >= 0 ? QStringView(digits + 40 - n, n) : QStringView(spill);
    QStringView intDigits = all.left(all.size() - sec.fracMax);
    QStringView fracDigits = all.right(sec.fracMax);
    // A lone zero is dropped and comes back only through intZeros: 0.5 is ".5" under "#.0" and
    // "0.5" under "0.0".
    if (intDigits == u"0")
        intDigits = {};
    // "0.0#" writes 1.50 as "1.5". When no digit is left, the point is not written either, so
    // "0.##" writes 2 as "2".
    while (fracDigits.size() > sec.fracMin && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);

    // Written into one buffer and copied out once: this runs for every amount of every document.
    QVarLengthArray<QChar, 64> out;
    if (minus)
        out.append(QLatin1Char('-'));
    for (const Token& t : sec.tokens) {
        switch (t.kind) {
        case Token::Literal:
            out.append(t.text.constData(), t.text.size());
            break;
        case Token::Integer: {
            const qsizetype total = std::max<qsizetype>(intDigits.size(), sec.intZeros);
            const qsizetype pad = total - intDigits.size();
            for (qsizetype p = 0; p < total; ++p) {
                // Groups are counted from the right, padding zeros included: seven digits take a
                // separator before p = 1 and p = 4 (1,234,567), and 12 under "0,000" is "0,012".
                if (sec.thousands && p > 0 && (total - p) % 3 == 0)
                    out.append(thou);
                out.append(p < pad ? QChar(u'0') : intDigits[p - pad]);
            }
            break;
        }
        case Token::Point:
            if (!fracDigits.isEmpty())
                out.append(dec);
            break;
        case Token::Fraction:
            if (t.index < fracDigits.size())
                out.append(fracDigits[t.index]);
            break;
        }
    }
    return QString(out.constData(), out.size());
}

QString NumberFormat::format(double value, QChar dec, QChar thou) const
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (m_sections.empty())
        return QString::number(value, 'g', 15).replace(QLatin1Char('.'), dec);
    const Section& first = m_sections[0];
    // A value that rounds to zero in the positive section counts as zero.
    const bool roundsToZero = roundDecimal(value, first.fracMax) == std::optional<std::uint64_t>(0);
    if (roundsToZero && m_sections.size() >= 3 && !m_sections[2].empty)
        return formatSection(m_sections[2], 0.0, false, dec, thou);
    // With no usable zero section, a value that rounds to zero goes on to the first one without a
    // minus: -0.004 under "0.00" is "0.00".
    if (value < 0 && !roundsToZero) {
        // A negative section brings its own marks, so no minus is added: -1.5 under "0.00;(0.00)"
        // is "(1.50)".
        if (m_sections.size() >= 2 && !m_sections[1].empty)
            return formatSection(m_sections[1], value, false, dec, thou);
        return formatSection(first, value, true, dec, thou);
    }
    return formatSection(first, value, false, dec, thou);
}

QString FormatFloat(const QString& format, double value, QChar dec, QChar thou)
{
    return NumberFormat(format).format(value, dec, thou);
}

} // namespace brevant
