/*
 * Spells whole numbers in French by splitting them into millions, thousands and the last three
 * digits. Apart from a lone million or thousand, each part goes through the same helper for 1 to
 * 999. The helpers append to one WordBuffer from left to right, so the order of the calls is the
 * order of the words. The gender reaches only the last three digits; the counts before "millions"
 * and "mille" stay masculine.
 */
#include "numwords/DriverCommon.h"
#include "numwords/NumWordsDrivers.h"
#include "numwords/WordBuffer.h"

namespace brevant::numwords {

using namespace numwords;

namespace {

constexpr std::u16string_view kUnits[] = {
    u""sv,     u"un"sv,   u"deux"sv, u"trois"sv, u"quatre"sv,  u"cinq"sv,   u"six"sv,   u"sept"sv,  u"huit"sv,
    u"neuf"sv, u"dix"sv,  u"onze"sv, u"douze"sv, u"treize"sv,  u"quatorze"sv, u"quinze"sv, u"seize"sv,
};
// Ends at sixty because 70 to 99 are built on "soixante" and "quatre-vingt"; below100 must not
// index it with a tens digit above 6.
constexpr std::u16string_view kTens[] = {
    u""sv, u""sv, u"vingt"sv, u"trente"sv, u"quarante"sv, u"cinquante"sv, u"soixante"sv,
};

// 1..19 after "soixante-" / "quatre-vingt-" style prefixes (no "et" here).
void teen(WordBuffer& b, int r)
{
    // 17 to 19 are composed from ten and a unit: 18 gives "dix-" and kUnits[8], "dix-huit".
    if (r < 17) {
        b.add(kUnits[r]);
    } else {
        b.add(u"dix-"sv);
        b.add(kUnits[r - 10]);
    }
}

// 1..99. `plural`: "quatre-vingts" takes its s (at the end of the number or before "millions").
void below100(WordBuffer& b, int r, bool plural, std::u16string_view one)
{
    const int t = r / 10, u = r % 10;
    if (r == 1) {
        b.add(one);
    } else if (r < 20) {
        teen(b, r);
    } else if (t <= 6) {
        b.add(kTens[t]);
        if (u == 1) {
            b.add(u" et "sv);
            b.add(one);
        } else if (u) {
            b.add(u'-');
            b.add(kUnits[u]);
        }
    } else if (t == 7) {
        b.add(u"soixante"sv);
        // 71 takes "et" like 21 to 61, whereas 81 and 91 take a hyphen: "quatre-vingt-un",
        // "quatre-vingt-onze".
        if (u == 1) {
            b.add(u" et onze"sv);
        } else {
            b.add(u'-');
            teen(b, 10 + u);
        }
    } else if (t == 8) {
        b.add(u"quatre-vingt"sv);
        if (u == 0) {
            if (plural)
                b.add(u's');
        } else {
            b.add(u'-');
            b.add(u == 1 ? one : kUnits[u]);
        }
    } else {
        // The nineties count on from eighty: 97 has u = 7, so teen gets 17 and the result is
        // "quatre-vingt-dix-sept".
        b.add(u"quatre-vingt-"sv);
        teen(b, 10 + u);
    }
}

// 1..999, after a blank when something precedes. "cents" takes its s under the same rule.
void group(WordBuffer& b, int n, bool plural, std::u16string_view one)
{
    const int h = n / 100, r = n % 100;
    b.blank();
    if (h) {
        if (h > 1) {
            b.add(kUnits[h]);
            b.add(u' ');
        }
        b.add(u"cent"sv);
        // 200 gives "deux cents" but 201 "deux cent un", and 200 before "mille" stays "deux cent".
        if (h > 1 && r == 0 && plural)
            b.add(u's');
        if (r)
            b.add(u' ');
    }
    if (r)
        below100(b, r, plural, one);
}

} // namespace

bool TNumWordsFrancais::HasGender(TGender Gender) const
{
    return Gender == genMale || Gender == genFemale;
}

QString TNumWordsFrancais::NumberInWords(int TheNumber, TGender Gender) const
{
    checkRange(TheNumber);
    // Zero has to leave here, since all three parts would be skipped and the buffer would stay
    // empty.
    if (TheNumber == 0)
        return QStringLiteral("z\u00e9ro");
    WordBuffer b;
    // 2080021 splits into m = 2, t = 80, u = 21 and reads "deux millions quatre-vingt mille vingt
    // et un", or "vingt et une" in the feminine.
    const int m = TheNumber / 1000000, t = TheNumber / 1000 % 1000, u = TheNumber % 1000;
    if (m == 1) {
        b.add(u"un million"sv);
    } else if (m) {
        group(b, m, true, u"un"sv);
        b.add(u" millions"sv);
    }
    if (t == 1) {
        b.blank();
        b.add(u"mille"sv);
    } else if (t) {
        group(b, t, false, u"un"sv); // "mille" is invariable and leaves vingt and cent without s
        b.add(u" mille"sv);
    }
    if (u)
        group(b, u, true, Gender == genFemale ? u"une"sv : u"un"sv);
    return b.toQString();
}

QString TNumWordsFrancais::IMoneyInWords(int Major, int Minor, bool) const
{
    return moneyInWords(*this, Major, Minor, u"et"sv);
}

} // namespace brevant::numwords
