#include "numwords/CantidadConLetra.h"

#include "core/Error.h"
#include "core/NumberFormat.h"
#include "numwords/NumWords.h"

#include <QVarLengthArray>

#include <cstring>

namespace brevant::numwords {

namespace {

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

// The pattern is read once for every amount.
const NumberFormat& amountFormat()
{
    static const NumberFormat f(QStringLiteral("0.00"));
    return f;
}

QString formatAmount(long double amount, QChar decimalSeparator)
{
    return amountFormat().format(double(amount), decimalSeparator);
}

QString CantidadConLetra(int language, const QString& currency10, const QString& currencyOther, long double amount,
                         const QString& closing10, const QString& closingOther)
{
    const QChar sep = DecimalSeparatorRegional();
    const QString formatted = amountFormat().format(double(amount), sep);
    qsizetype at = formatted.indexOf(sep);
    if (at < 0)
        at = formatted.size();
    bool ok = false;
    const int whole = QStringView(formatted).left(at).toInt(&ok);
    // A whole part beyond 32 bits would otherwise be read as zero and the total printed as "CERO".
    if (!ok)
        throw ConversionError(QStringLiteral("el importe %1 no puede escribirse con letra: el entero debe estar "
                                             "entre -2147483648 y 2147483647")
                                  .arg(formatted));
    const QString words = NumWords().NumeroIdioma(whole, language);
    const bool spanish = language == 10;
    const QString& currency = spanish ? currency10 : currencyOther;
    const QString& closing = spanish ? closing10 : closingOther;
    const QStringView cents = QStringView(formatted).mid(qMin(at + 1, formatted.size()));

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

} // namespace brevant::numwords
