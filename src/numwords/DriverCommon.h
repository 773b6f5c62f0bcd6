#pragma once
// Shared by the drivers of languages other than Spanish.
#include "numwords/NumWords.h"

#include <string_view>

namespace brevant::numwords {

// Refuses numbers outside 0..999999999.
void checkRange(int n);

// "<Major in words> <unit>[ <and> <Minor in words>[ <fraction unit>]]"
QString moneyInWords(const TNumWordsLangDriver& d, int Major, int Minor, std::u16string_view andWord);

} // namespace brevant::numwords
