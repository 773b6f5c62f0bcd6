/*
 * Spells 0 to 999999999 in German by splitting the number into millions, thousands and units and
 * appending the parts that are not zero to one WordBuffer. Thousands and units run together as a
 * single word, while the millions stand apart. Only the units group follows the requested gender;
 * amounts go to moneyInWords with "und".
 */
#include "numwords/DriverCommon.h"
#include "numwords/NumWordsDrivers.h"
#include "numwords/WordBuffer.h"

namespace brevant::numwords {

using namespace numwords;

namespace {

constexpr std::u16string_view kUnits[] = {
    u""sv,        u"ein"sv,      u"zwei"sv,      u"drei"sv,      u"vier"sv,     u"f\u00fcnf"sv,  u"sechs"sv,
    u"sieben"sv,  u"acht"sv,     u"neun"sv,      u"zehn"sv,      u"elf"sv,      u"zw\u00f6lf"sv, u"dreizehn"sv,
    u"vierzehn"sv, u"f\u00fcnfzehn"sv, u"sechzehn"sv, u"siebzehn"sv, u"achtzehn"sv, u"neunzehn"sv,
};
constexpr std::u16string_view kTens[] = {
    u""sv,          u""sv,        u"zwanzig"sv, u"drei\u00dfig"sv, u"vierzig"sv,
    u"f\u00fcnfzig"sv, u"sechzig"sv, u"siebzig"sv, u"achtzig"sv,      u"neunzig"sv,
};

// 1..999 as one word; `one` is what a group ending in 01 ends with. Only at the very start of the
// number is one hundred plain "hundert".
void group(WordBuffer& b, int n, std::u16string_view one)
{
    const int h = n / 100, r = n % 100;
    if (h) {
        // The buffer's state decides here: 100 is "hundert" and 100000 "hunderttausend", but 1100
        // is "tausendeinhundert".
        if (h > 1 || !b.empty())
            b.add(kUnits[h]);
        b.add(u"hundert"sv);
    }
    if (r == 1) {
        b.add(one);
    } else if (r < 20) {
        b.add(kUnits[r]);
    } else {
        // The unit comes before the ten, so 34 is "vier", "und", "dreißig"; a round ten skips the
        // first two.
        if (r % 10) {
            b.add(kUnits[r % 10]);
            b.add(u"und"sv);
        }
        b.add(kTens[r / 10]);
    }
}

} // namespace

bool TNumWordsDeutsch::HasGender(TGender) const
{
    return true;
}

QString TNumWordsDeutsch::NumberInWords(int TheNumber, TGender Gender) const
{
    checkRange(TheNumber);
    if (TheNumber == 0)
        return QStringLiteral("null");
    WordBuffer b;
    const int m = TheNumber / 1000000, t = TheNumber / 1000 % 1000, u = TheNumber % 1000;
    if (m == 1) {
        b.add(u"eine Million"sv);
    } else if (m) {
        // Million is feminine, so 201 million ends its group in "eine"; exactly one million needs
        // the singular noun and is handled above.
        group(b, m, u"eine"sv);
        b.add(u" Millionen"sv);
    }
    // Skipped for exact millions, so "zwei Millionen" gets no trailing blank.
    if (t || u)
        b.blank();
    if (t) {
        if (t > 1 || m) // "tausend" at the start, "eine Million eintausend"
            group(b, t, u"ein"sv);
        b.add(u"tausend"sv);
    }
    if (u)
        group(b, u, Gender == genMale ? u"ein"sv : Gender == genFemale ? u"eine"sv : u"eins"sv);
    return b.toQString();
}

QString TNumWordsDeutsch::IMoneyInWords(int Major, int Minor, bool) const
{
    return moneyInWords(*this, Major, Minor, u"und"sv);
}

} // namespace brevant::numwords
