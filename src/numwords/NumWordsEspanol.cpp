/*
 * Spells 1 to 999999999 in Spanish digit by digit: words splits the number into millions,
 * thousands and units, and hundreds and tens append the words of each three-digit group to a
 * shared WordBuffer. Zero has its own answer, given before words is called. Amounts are worded
 * here too, not by moneyInWords, because the cents are written in figures.
 */
#include "numwords/NumWordsEspanol.h"

#include "core/Error.h"
#include "numwords/WordBuffer.h"

namespace brevant::numwords {

using numwords::WordBuffer;
using namespace std::string_view_literals;

namespace {

// Words of 0..19; 0 and the keys without a word of their own are empty.
constexpr std::u16string_view kUnits[] = {
    u""sv,     u"un"sv,   u"dos"sv,  u"tres"sv,    u"cuatro"sv,  u"cinco"sv,  u"seis"sv,
    u"siete"sv, u"ocho"sv, u"nueve"sv, u"diez"sv,   u"once"sv,    u"doce"sv,   u"trece"sv,
    u"catorce"sv, u"quince"sv,
};
// Indexed by the tens digit; tens reads it from 3 upwards, as the numbers below 30 have cases of
// their own.
constexpr std::u16string_view kTens[] = {
    u""sv, u""sv, u"veinte"sv, u"treinta"sv, u"cuarenta"sv, u"cincuenta"sv, u"sesenta"sv, u"setenta"sv,
    u"ochenta"sv, u"noventa"sv,
};
constexpr std::u16string_view kHundreds[] = {
    u""sv, u""sv, u"doscientos "sv, u"trescientos "sv, u"cuatrocientos "sv, u"quinientos "sv,
    u"seiscientos "sv, u"setecientos "sv, u"ochocientos "sv, u"novecientos "sv,
};

// The hundreds word of h over the lower digits t and u.
void hundreds(WordBuffer& b, int h, int t, int u)
{
    // The lower digits choose the form: 100 is "cien", 101 is "ciento un". A zero h adds the empty
    // entry 0, so callers need not test for it.
    if (h == 1)
        b.add(t != 0 || u != 0 ? u"ciento "sv : u"cien"sv);
    else
        b.add(kHundreds[h]);
}

// The tens word of t and u.
void tens(WordBuffer& b, int t, int u)
{
    switch (t) {
    case 0:
        b.add(kUnits[u]);
        break;
    case 1:
        // kUnits ends at 15, so 16 to 19 are put together instead: 16 is "dieci" and "seis".
        if (u <= 5) {
            b.add(kUnits[10 + u]);
        } else {
            b.add(u"dieci"sv);
            b.add(kUnits[u]);
        }
        break;
    case 2:
        if (u == 0) {
            b.add(u"veinte"sv);
        } else {
            b.add(u"veinti"sv);
            b.add(kUnits[u]);
        }
        break;
    default:
        b.add(kTens[t]);
        if (u != 0) {
            b.add(u" y "sv);
            b.add(kUnits[u]);
        }
        break;
    }
}

// For 1234567 this adds "un millon ", then 234 as "doscientos treinta y cuatro" with " mil ", then
// 567 as "quinientos sesenta y siete". The call to itself goes one level deep, because n is at
// most 999999999 and the millions therefore at most 999.
void words(WordBuffer& b, int n)
{
    const int millions = n / 1000000;
    if (millions == 1) {
        b.add(u"un millon "sv);
    } else if (millions > 1) {
        words(b, millions);
        b.add(u" millones "sv);
    }
    const int thousands = n / 1000 % 1000;
    const int tb = thousands / 100, tc = thousands / 10 % 10, td = thousands % 10;
    hundreds(b, tb, tc, td);
    tens(b, tc, td);
    if (thousands > 0)
        b.add(u" mil "sv);
    const int units = n % 1000;
    const int e = units / 100, f = units / 10 % 10, g = units % 10;
    hundreds(b, e, f, g);
    tens(b, f, g);
}

} // namespace

bool TNumWordsEspanol::HasGender(TGender Gender) const
{
    return Gender == genMale || Gender == genFemale;
}

QString TNumWordsEspanol::NumberInWords(int TheNumber, TGender) const
{
    // The digits index the word tables directly, so a negative number must be refused before words
    // sees it.
    if (TheNumber < 0)
        throw ConversionError(QStringLiteral("NumWords - Debe Ser un N\u00famero Positivo!!"));
    if (TheNumber > 999999999)
        throw ConversionError(QStringLiteral("NumWords - Lo siento, Esto es solo un entero ..."));
    if (TheNumber == 0)
        return QStringLiteral("Cero");
    WordBuffer b;
    words(b, TheNumber);
    return b.toQString();
}

QString TNumWordsEspanol::IMoneyInWords(int Major, int Minor, bool) const
{
    const QString& unit = Major == 1 ? BigSing : BigPlural;
    const QString& fraction = Minor == 1 ? SmallSing : SmallPlural;
    // Zero units read "no" here, not the "Cero" of NumberInWords.
    QString text = Major == 0 ? QStringLiteral("no") : NumberInWords(Major, CurrencyGender);
    text += QLatin1Char(' ');
    text += unit;
    if (Minor != 0) {
        text += QLatin1Char(' ');
        text += QString::number(Minor);
    }
    // No blank goes in front, so the peso's plural text closes up with the figures: 12 and 50 give
    // "doce Pesos 50/100 M.N."
    text += fraction;
    return text;
}

} // namespace brevant::numwords
