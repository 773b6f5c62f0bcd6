/*
 * Holds the range check and the money phrase used by the German and English drivers, which add
 * only their number words and their word for "and".
 */
#include "numwords/DriverCommon.h"

#include "core/Error.h"

namespace brevant::numwords {

void checkRange(int n)
{
    if (n < 0)
        throw ConversionError(QStringLiteral("NumWords - Negative numbers have no words"));
    if (n > 999999999)
        throw ConversionError(QStringLiteral("NumWords - Only numbers up to 999999999 have words"));
}

QString moneyInWords(const TNumWordsLangDriver& d, int Major, int Minor, std::u16string_view andWord)
{
    QString text = d.NumberInWords(Major, d.CurrencyGender);
    text += QLatin1Char(' ');
    text += Major == 1 ? d.BigSing : d.BigPlural;
    if (Minor != 0) {
        text += QLatin1Char(' ');
        text += QStringView(andWord);
        text += QLatin1Char(' ');
        text += d.NumberInWords(Minor, genMale);
        // An empty fraction unit, as for the lira of country 39, ends the phrase at the number,
        // without a trailing blank.
        const QString& fraction = Minor == 1 ? d.SmallSing : d.SmallPlural;
        if (!fraction.isEmpty()) {
            text += QLatin1Char(' ');
            text += fraction;
        }
    }
    return text;
}

} // namespace brevant::numwords
