#pragma once
// The other languages: each writes every whole number from 0 to 999999999.
#include "numwords/NumWords.h"

namespace brevant::numwords {

// "one thousand two hundred thirty-four"
class TNumWordsEnglish : public TNumWordsLangDriver {
public:
    using TNumWordsLangDriver::TNumWordsLangDriver;
    bool HasGender(TGender Gender) const override;
    QString NumberInWords(int TheNumber, TGender Gender) const override;
    QString IMoneyInWords(int Major, int Minor, bool EuroMode) const override;
};

// "tausendzweihundertvierunddreißig"; a final one is "eins" (neuter), "ein" (male), "eine" (female)
class TNumWordsDeutsch : public TNumWordsLangDriver {
public:
    using TNumWordsLangDriver::TNumWordsLangDriver;
    bool HasGender(TGender Gender) const override;
    QString NumberInWords(int TheNumber, TGender Gender) const override;
    QString IMoneyInWords(int Major, int Minor, bool EuroMode) const override;
};

// "mille deux cent trente-quatre"; a final one is "une" for the female gender
class TNumWordsFrancais : public TNumWordsLangDriver {
public:
    using TNumWordsLangDriver::TNumWordsLangDriver;
    bool HasGender(TGender Gender) const override;
    QString NumberInWords(int TheNumber, TGender Gender) const override;
    QString IMoneyInWords(int Major, int Minor, bool EuroMode) const override;
};

// "milleduecentotrentaquattro"; a final one is "una" for the female gender
class TNumWordsItaliano : public TNumWordsLangDriver {
public:
    using TNumWordsLangDriver::TNumWordsLangDriver;
    bool HasGender(TGender Gender) const override;
    QString NumberInWords(int TheNumber, TGender Gender) const override;
    QString IMoneyInWords(int Major, int Minor, bool EuroMode) const override;
};

// "bin iki yüz otuz dört"
class TNumWordsTurkce : public TNumWordsLangDriver {
public:
    using TNumWordsLangDriver::TNumWordsLangDriver;
    bool HasGender(TGender Gender) const override;
    QString NumberInWords(int TheNumber, TGender Gender) const override;
    QString IMoneyInWords(int Major, int Minor, bool EuroMode) const override;
};

} // namespace brevant::numwords
