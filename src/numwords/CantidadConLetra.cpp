#include "numwords/CantidadConLetra.h"

#include "app/core/Helpers.h"
#include "numwords/NumWords.h"

#include <QVarLengthArray>

#include <cmath>
#include <cstring>

namespace brevant {

namespace {

// FormatFloat("0.00", value, sep) without parsing the pattern for every amount: the same rounding
// (half away from zero on the scaled value), the same digits, written into buf. Values too large
// for that go to FormatFloat itself and are kept in fallback.
QStringView formatAmount(double value, QChar sep, char16_t (&buf)[32], QString& fallback)
{
    const long double scaled = std::roundl(std::fabs(static_cast<long double>(value)) * 100.0L);
    if (!(scaled < 9.0e18L)) {
        fallback = FormatFloat(QStringLiteral("0.00"), value, sep);
        return fallback;
    }
    qulonglong rest = static_cast<qulonglong>(scaled);
    int at = 32;
    buf[--at] = char16_t(u'0' + rest % 10);
    rest /= 10;
    buf[--at] = char16_t(u'0' + rest % 10);
    rest /= 10;
    buf[--at] = sep.unicode();
    do {
        buf[--at] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest);
    if (value < 0 && scaled != 0)
        buf[--at] = u'-';
    return QStringView(buf + at, 32 - at);
}

// a..z to A..Z in place, four characters at a time: in each 16-bit lane, a character below 0x8000
// whose value lies in 'a'..'z' loses its 0x20 bit.
void asciiUpper(char16_t* p, qsizetype n)
{
    constexpr quint64 lanes = 0x0001000100010001ULL;
    constexpr quint64 high = 0x8000 * lanes;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 v;
        std::memcpy(&v, p + i, sizeof v);
        const quint64 low15 = v & ~high;
        const quint64 atLeastA = low15 + (0x8000 - u'a') * lanes;
        const quint64 aboveZ = low15 + (0x8000 - u'z' - 1) * lanes;
        const quint64 lower = atLeastA & ~aboveZ & ~v & high;
        v ^= lower >> 10; // 0x8000 >> 10 == 0x20
        std::memcpy(p + i, &v, sizeof v);
    }
    for (; i < n; ++i)
        if (p[i] >= u'a' && p[i] <= u'z')
            p[i] = char16_t(p[i] - 0x20);
}

} // namespace

QString FormatoImporte(long double amount, QChar decimalSeparator)
{
    char16_t buf[32];
    QString fallback;
    return formatAmount(double(amount), decimalSeparator, buf, fallback).toString();
}

QString CantidadConLetra(int language, const QString& currency10, const QString& currencyOther, long double amount,
                         const QString& closing10, const QString& closingOther)
{
    const QChar sep = DecimalSeparatorRegional();
    char16_t buf[32];
    QString fallback;
    const QStringView formatted = formatAmount(double(amount), sep, buf, fallback);
    qsizetype at = formatted.indexOf(sep);
    if (at < 0)
        at = formatted.size();
    bool ok = false;
    int whole = formatted.left(at).toInt(&ok);
    if (!ok)
        whole = 0; // 2147483648 and more do not fit: written as zero
    const QString words = NumWords().NumeroIdioma(whole, language);
    const bool spanish = language == 10;
    const QString& currency = spanish ? currency10 : currencyOther;
    const QString& closing = spanish ? closing10 : closingOther;
    const QStringView cents = formatted.mid(qMin(at + 1, formatted.size()));

    QVarLengthArray<QChar, 256> text;
    auto add = [&text](QStringView s) { text.append(s.data(), s.size()); };
    add(words);
    text.append(QLatin1Char(' '));
    add(currency);
    text.append(QLatin1Char(' '));
    add(cents);
    add(u"/100 ");
    add(closing);
    // Only a to z: accented letters stay as they are.
    asciiUpper(reinterpret_cast<char16_t*>(text.data()), text.size());
    return QString(text.constData(), text.size());
}

} // namespace brevant
