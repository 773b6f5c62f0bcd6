#pragma once
// Spanish words as the invoices print them: no accents, "un" for one, blanks kept as produced.
#include "numwords/NumWords.h"

namespace brevant::numwords {

class TNumWordsEspanol : public TNumWordsLangDriver {
public:
    using TNumWordsLangDriver::TNumWordsLangDriver;
    bool HasGender(TGender Gender) const override;
    QString NumberInWords(int TheNumber, TGender Gender) const override;
    QString IMoneyInWords(int Major, int Minor, bool EuroMode) const override;
};

} // namespace brevant::numwords
