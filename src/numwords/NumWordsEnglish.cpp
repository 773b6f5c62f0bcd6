/*
 * Spells 0 to 999999999 in English by splitting the number into millions, thousands and units,
 * each written by group and followed by its scale word. Groups that are zero are left out, so
 * 1000005 is "one million five". Gender has no effect, and amounts go to moneyInWords with "and".
 */
#include "numwords/DriverCommon.h"
#include "numwords/NumWordsDrivers.h"
#include "numwords/WordBuffer.h"

namespace brevant::numwords {

using namespace numwords;

namespace {

// Indexed by value up to 19, since the teens are not built from a ten and a unit; the empty entry
// 0 keeps index and value equal.
constexpr std::u16string_view kUnits[] = {
    u""sv,       u"one"sv,     u"two"sv,      u"three"sv,    u"four"sv,     u"five"sv,    u"six"sv,
    u"seven"sv,  u"eight"sv,   u"nine"sv,     u"ten"sv,      u"eleven"sv,   u"twelve"sv,  u"thirteen"sv,
    u"fourteen"sv, u"fifteen"sv, u"sixteen"sv, u"seventeen"sv, u"eighteen"sv, u"nineteen"sv,
};
constexpr std::u16string_view kTens[] = {
    u""sv, u""sv, u"twenty"sv, u"thirty"sv, u"forty"sv, u"fifty"sv, u"sixty"sv, u"seventy"sv, u"eighty"sv, u"ninety"sv,
};

// 1..999, after a blank when something precedes.
void group(WordBuffer& b, int n)
{
    const int h = n / 100, r = n % 100;
    if (h) {
        b.blank();
        b.add(kUnits[h]);
        b.add(u" hundred"sv);
    }
    if (r) {
        // Separates the rest from its own hundreds as well as from an earlier group: 342 is "three
        // hundred", a blank, then "forty-two".
        b.blank();
        if (r < 20) {
            b.add(kUnits[r]);
        } else {
            b.add(kTens[r / 10]);
            if (r % 10) {
                b.add(u'-');
                b.add(kUnits[r % 10]);
            }
        }
    }
}

} // namespace

bool TNumWordsEnglish::HasGender(TGender) const
{
    return false;
}

QString TNumWordsEnglish::NumberInWords(int TheNumber, TGender) const
{
    checkRange(TheNumber);
    if (TheNumber == 0)
        return QStringLiteral("zero");
    WordBuffer b;
    const int m = TheNumber / 1000000, t = TheNumber / 1000 % 1000, u = TheNumber % 1000;
    if (m) {
        group(b, m);
        b.add(u" million"sv);
    }
    if (t) {
        group(b, t);
        b.add(u" thousand"sv);
    }
    if (u)
        group(b, u);
    return b.toQString();
}

QString TNumWordsEnglish::IMoneyInWords(int Major, int Minor, bool) const
{
    return moneyInWords(*this, Major, Minor, u"and"sv);
}

} // namespace brevant::numwords
