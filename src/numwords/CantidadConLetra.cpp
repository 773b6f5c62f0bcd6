#include "numwords/CantidadConLetra.h"

#include "app/core/Helpers.h"
#include "numwords/NumWords.h"

namespace brevant {

QString CantidadConLetra(int language, const QString& currency10, const QString& currencyOther, long double amount,
                         const QString& closing10, const QString& closingOther)
{
    const QChar sep = DecimalSeparatorRegional();
    const QString formatted = FormatFloat(QStringLiteral("0.00"), double(amount), sep);
    qsizetype at = formatted.indexOf(sep);
    if (at < 0)
        at = formatted.size();
    bool ok = false;
    int whole = QStringView(formatted).left(at).toInt(&ok);
    if (!ok)
        whole = 0; // 2147483648 and more do not fit: written as zero
    const QString words = NumWords().NumeroIdioma(whole, language);
    const bool spanish = language == 10;
    const QString& currency = spanish ? currency10 : currencyOther;
    const QString& closing = spanish ? closing10 : closingOther;
    const QStringView cents = QStringView(formatted).mid(qMin(at + 1, formatted.size()));

    QString text;
    text.reserve(words.size() + currency.size() + closing.size() + 12);
    text += words;
    text += QLatin1Char(' ');
    text += currency;
    text += QLatin1Char(' ');
    text += cents;
    text += QLatin1String("/100 ");
    text += closing;
    // Only a to z: accented letters stay as they are.
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(char16_t(u - (u'a' - u'A')));
    }
    return text;
}

} // namespace brevant
