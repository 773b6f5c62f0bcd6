#pragma once
// Numbers and amounts in words: the language-driver interface and the shared facade.
#include <QString>

#include <array>
#include <memory>

namespace brevant::numwords {

enum TGender { genMale, genFemale, genNeuter };

// One object per selected language. The constructor fills the currency from the country table.
class TNumWordsLangDriver {
public:
    explicit TNumWordsLangDriver(int CountryCode);
    virtual ~TNumWordsLangDriver();
    TNumWordsLangDriver(const TNumWordsLangDriver&) = delete;
    TNumWordsLangDriver& operator=(const TNumWordsLangDriver&) = delete;

    QString BigSing, BigPlural;     // the currency's main unit
    QString SmallSing, SmallPlural; // its fraction unit
    TGender CurrencyGender = genMale;

    virtual bool HasGender(TGender Gender) const = 0;
    virtual QString NumberInWords(int TheNumber, TGender Gender) const = 0;
    virtual QString IMoneyInWords(int Major, int Minor, bool EuroMode) const = 0;

    // The amount as "0.00" in the user's notation, split into whole units and cents.
    QString EMoneyInWords(long double TheAmount, bool EuroMode) const;

    // What the constructor does with the country table; the facade uses it to renew a driver
    // it keeps instead of allocating a new one. Throws ConversionError for an unknown country.
    void AssignCountry(int CountryCode);
};

// Owns at most one current driver. NumeroIdioma selects a fresh driver on every call; the
// drivers are kept and renewed in place so that this costs no allocation.
class TNumWords {
public:
    TNumWords();
    ~TNumWords();
    TNumWords(const TNumWords&) = delete;
    TNumWords& operator=(const TNumWords&) = delete;

    // Language codes: 7 German, 9 English, 10 Spanish, 12 French, 16 Italian, 31 Turkish.
    void SelectLocale(int CountryCode, int LanguageCode);

    bool HasGender(TGender Gender);
    QString Number(int TheNumber, TGender Gender);
    QString EMoney(long double TheAmount, bool EuroMode);
    QString IMoney(int Major, int Minor, bool EuroMode);

    QString NumeroIdioma(int pCantidad, int pLenguaje);

    // The current driver; null until a locale is selected or after a refused one.
    TNumWordsLangDriver* LanguageDriver() const { return m_driver; }

private:
    TNumWordsLangDriver& driver();

    TNumWordsLangDriver* m_driver = nullptr;
    std::array<std::unique_ptr<TNumWordsLangDriver>, 6> m_kept;
};

// The one facade of the process (user-interface thread only).
TNumWords& NumWords();

} // namespace brevant::numwords
