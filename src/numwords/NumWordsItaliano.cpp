#include "numwords/DriverCommon.h"
#include "numwords/NumWordsDrivers.h"
#include "numwords/WordBuffer.h"

namespace brevant::numwords {

using namespace numwords;

namespace {

constexpr std::u16string_view kUnits[] = {
    u""sv,         u"uno"sv,      u"due"sv,     u"tre"sv,        u"quattro"sv,    u"cinque"sv,   u"sei"sv,
    u"sette"sv,    u"otto"sv,     u"nove"sv,    u"dieci"sv,      u"undici"sv,     u"dodici"sv,   u"tredici"sv,
    u"quattordici"sv, u"quindici"sv, u"sedici"sv, u"diciassette"sv, u"diciotto"sv, u"diciannove"sv,
};
constexpr std::u16string_view kTens[] = {
    u""sv, u""sv, u"venti"sv, u"trenta"sv, u"quaranta"sv, u"cinquanta"sv, u"sessanta"sv, u"settanta"sv,
    u"ottanta"sv, u"novanta"sv,
};

// 1..999 as one word. `one` ends a group in 1 ("uno", "una"); `countOne` ends a group in 21, 31 ...
// that counts thousands or millions ("ventunmila", "ventun milioni"). `accent`: a compound ending in
// three is written "-tré" unless "mila" follows; `joined`: the group continues a word ("milletré").
void group(WordBuffer& b, int n, std::u16string_view one, std::u16string_view countOne, bool accent, bool joined)
{
    const int h = n / 100, r = n % 100;
    if (h) {
        if (h > 1)
            b.add(kUnits[h]);
        // centotto, centottanta: cento loses its vowel before otto and ottanta
        b.add(r == 8 || r / 10 == 8 ? u"cent"sv : u"cento"sv);
    }
    const bool compound = joined || h != 0 || r > 20;
    const int u = r < 20 ? r : r % 10;
    if (r >= 20) {
        const std::u16string_view tens = kTens[r / 10];
        // ventuno, ventotto: the tens lose their vowel before uno and otto
        b.add(u == 1 || u == 8 ? tens.substr(0, tens.size() - 1) : tens);
    }
    if (u == 1 && r > 20)
        b.add(countOne.empty() ? one : countOne);
    else if (r == 1)
        b.add(one);
    else if (u == 3 && (r == 3 || r > 20) && compound && accent)
        b.add(u"tr\u00e9"sv);
    else if (r < 20)
        b.add(kUnits[r]);
    else
        b.add(kUnits[u]);
}

} // namespace

bool TNumWordsItaliano::HasGender(TGender Gender) const
{
    return Gender == genMale || Gender == genFemale;
}

QString TNumWordsItaliano::NumberInWords(int TheNumber, TGender Gender) const
{
    checkRange(TheNumber);
    if (TheNumber == 0)
        return QStringLiteral("zero");
    WordBuffer b;
    const int m = TheNumber / 1000000, t = TheNumber / 1000 % 1000, u = TheNumber % 1000;
    if (m == 1) {
        b.add(u"un milione"sv);
    } else if (m) {
        group(b, m, u"uno"sv, u"un"sv, true, false);
        b.add(u" milioni"sv);
    }
    if (t || u)
        b.blank();
    if (t == 1) {
        b.add(u"mille"sv);
    } else if (t) {
        group(b, t, u"uno"sv, u"un"sv, false, false);
        b.add(u"mila"sv);
    }
    if (u)
        group(b, u, Gender == genFemale ? u"una"sv : u"uno"sv, {}, true, t != 0);
    return b.toQString();
}

QString TNumWordsItaliano::IMoneyInWords(int Major, int Minor, bool) const
{
    return moneyInWords(*this, Major, Minor, u"e"sv);
}

} // namespace brevant::numwords
