/*
 * Spells whole numbers in Turkish, where words neither inflect nor change with gender, so one
 * helper for 1 to 999 serves the millions, the thousands and the rest alike. The parts are
 * appended to one WordBuffer from the highest down, with a blank before each word but the first.
 * Only the count of thousands needs a case of its own.
 */
#include "numwords/DriverCommon.h"
#include "numwords/NumWordsDrivers.h"
#include "numwords/WordBuffer.h"

namespace brevant::numwords {

using namespace numwords;

namespace {

constexpr std::u16string_view kUnits[] = {
    u""sv, u"bir"sv, u"iki"sv, u"\u00fc\u00e7"sv, u"d\u00f6rt"sv, u"be\u015f"sv, u"alt\u0131"sv, u"yedi"sv,
    u"sekiz"sv, u"dokuz"sv,
};
constexpr std::u16string_view kTens[] = {
    u""sv,       u"on"sv,          u"yirmi"sv,       u"otuz"sv,  u"k\u0131rk"sv,
    u"elli"sv,   u"altm\u0131\u015f"sv, u"yetmi\u015f"sv, u"seksen"sv, u"doksan"sv,
};

// 1..999 as separate words, after a blank when something precedes; one hundred is plain "yüz".
void group(WordBuffer& b, int n)
{
    // 345 gives h = 3, t = 4, u = 5 and reads "üç yüz kırk beş". Each digit that is zero adds
    // neither a word nor a blank, so no double blanks arise.
    const int h = n / 100, t = n / 10 % 10, u = n % 10;
    if (h) {
        b.blank();
        if (h > 1) {
            b.add(kUnits[h]);
            b.add(u' ');
        }
        b.add(u"y\u00fcz"sv);
    }
    if (t) {
        b.blank();
        b.add(kTens[t]);
    }
    if (u) {
        b.blank();
        b.add(kUnits[u]);
    }
}

} // namespace

bool TNumWordsTurkce::HasGender(TGender) const
{
    return false;
}

QString TNumWordsTurkce::NumberInWords(int TheNumber, TGender) const
{
    checkRange(TheNumber);
    if (TheNumber == 0)
        return QStringLiteral("s\u0131f\u0131r");
    WordBuffer b;
    // Unlike t and u, m is not reduced modulo 1000, so the range check must come first: group
    // indexes kUnits with the hundreds digit and has words only up to 9.
    const int m = TheNumber / 1000000, t = TheNumber / 1000 % 1000, u = TheNumber % 1000;
    // One million keeps its "bir", unlike one thousand: 1001000 reads "bir milyon bin".
    if (m) {
        group(b, m);
        b.add(u" milyon"sv);
    }
    if (t == 1) {
        b.blank();
        b.add(u"bin"sv); // a thousand is "bin", never "bir bin"
    } else if (t) {
        group(b, t);
        b.add(u" bin"sv);
    }
    if (u)
        group(b, u);
    return b.toQString();
}

QString TNumWordsTurkce::IMoneyInWords(int Major, int Minor, bool) const
{
    return moneyInWords(*this, Major, Minor, u"ve"sv);
}

} // namespace brevant::numwords
