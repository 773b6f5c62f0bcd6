/*
 * Turns whole numbers and amounts into words through one driver per language, which the facade
 * keeps and reuses. SelectLocale finds the slot for a language code, renews or creates the driver
 * there and points m_driver at it. The forwarding calls go through driver(), which selects the
 * user's own locale when no driver is current. AssignCountry fills the currency words, which lie
 * in the driver as public fields until an amount is worded. The current driver is shared state, so
 * NumeroIdioma also changes the language for later calls.
 */
#include "numwords/NumWords.h"

#include "core/Error.h"
#include "core/NumberFormat.h"
#include "numwords/NumWordsDrivers.h"
#include "numwords/NumWordsEspanol.h"
#include "numwords/UserLocale.h"

namespace brevant::numwords {

TNumWordsLangDriver::TNumWordsLangDriver(int CountryCode)
{
    AssignCountry(CountryCode);
}

TNumWordsLangDriver::~TNumWordsLangDriver() = default;

void TNumWordsLangDriver::AssignCountry(int CountryCode)
{
    auto set = [this](TGender gender, const QString& bigSing, const QString& bigPlural, const QString& smallSing,
                      const QString& smallPlural) {
        CurrencyGender = gender;
        BigSing = bigSing;
        BigPlural = bigPlural;
        SmallSing = smallSing;
        SmallPlural = smallPlural;
    };
    switch (CountryCode) {
    case 1:
    case 2:
    case 61:
    case 64:
        set(genMale, QStringLiteral("Dollar"), QStringLiteral("Dollars"), QStringLiteral("Cent"), QStringLiteral("Cents"));
        break;
    case 33:
        set(genMale, QStringLiteral("Franc"), QStringLiteral("Francs"), QStringLiteral("Centime"),
            QStringLiteral("Centimes"));
        break;
    case 39:
        set(genFemale, QStringLiteral("Lira"), QStringLiteral("Lire"), QString(), QString());
        break;
    case 41:
        set(genMale, QStringLiteral("Franken"), QStringLiteral("Franken"), QStringLiteral("Rappen"),
            QStringLiteral("Rappen"));
        break;
    case 43:
        set(genMale, QStringLiteral("Schilling"), QStringLiteral("Schillinge"), QStringLiteral("Grosche"),
            QStringLiteral("Groschen"));
        break;
    case 44:
    case 353:
        set(genNeuter, QStringLiteral("Pound"), QStringLiteral("Pounds"), QStringLiteral("Penny"), QStringLiteral("Pence"));
        break;
    case 49:
        set(genMale, QStringLiteral("Mark"), QStringLiteral("Mark"), QStringLiteral("Pfennig"), QStringLiteral("Pfennige"));
        break;
    case 52:
        set(genMale, QStringLiteral("Peso"), QStringLiteral("Pesos"), QStringLiteral("00/100 M.N."),
            QStringLiteral("/100 M.N."));
        break;
    case 90:
        set(genMale, QStringLiteral("Lira"), QStringLiteral("Lira"), QStringLiteral("Kuru\u00fe"), QStringLiteral("Kuru\u00fe"));
        break;
    default:
        // Thrown before set has run, so a refused country leaves the five currency fields as they
        // were.
        throw ConversionError(QStringLiteral("NumWords - Country Not Supported"));
    }
}

QString TNumWordsLangDriver::EMoneyInWords(long double TheAmount, bool EuroMode) const
{
    const QChar sep = DecimalSeparatorRegional();
    // The same separator formats the text and finds the split, so 12.5 becomes "12.50" or "12,50"
    // and then 12 and 50 in either notation.
    const QString text = FormatFloat(QStringLiteral("0.00"), double(TheAmount), sep);
    qsizetype at = text.indexOf(sep);
    if (at < 0)
        at = text.size();
    const QStringView whole = QStringView(text).left(at);
    // Without a separator, at equals the size and qMin keeps the start inside the text; the empty
    // cents then fail toInt and are refused below.
    const QStringView cents = QStringView(text).mid(qMin(at + 1, text.size()));
    bool okWhole = false, okCents = false;
    const int major = whole.toInt(&okWhole);
    const int minor = cents.toInt(&okCents);
    if (!okWhole)
        throw ConversionError(QStringLiteral("NumWords - Not a whole number: '%1'").arg(whole));
    if (!okCents)
        throw ConversionError(QStringLiteral("NumWords - Not a whole number: '%1'").arg(cents));
    return IMoneyInWords(major, minor, EuroMode);
}

namespace {

// Slot of each language in the facade's kept drivers; -1 for a language without a driver.
int slotOf(int LanguageCode)
{
    // These slots index m_kept and must agree with the cases of newDriver, so another language
    // needs both switches changed and a larger array.
    switch (LanguageCode) {
    case 7: return 0;
    case 9: return 1;
    case 10: return 2;
    case 12: return 3;
    case 16: return 4;
    case 31: return 5;
    default: return -1;
    }
}

std::unique_ptr<TNumWordsLangDriver> newDriver(int slot, int CountryCode)
{
    switch (slot) {
    case 0: return std::make_unique<TNumWordsDeutsch>(CountryCode);
    case 1: return std::make_unique<TNumWordsEnglish>(CountryCode);
    case 2: return std::make_unique<TNumWordsEspanol>(CountryCode);
    case 3: return std::make_unique<TNumWordsFrancais>(CountryCode);
    case 4: return std::make_unique<TNumWordsItaliano>(CountryCode);
    // Slot 5 arrives here; SelectLocale has already turned away -1.
    default: return std::make_unique<TNumWordsTurkce>(CountryCode);
    }
}

} // namespace

TNumWords::TNumWords() = default;
TNumWords::~TNumWords() = default;

void TNumWords::SelectLocale(int CountryCode, int LanguageCode)
{
    m_driver = nullptr; // the old driver is gone whatever happens next
    const int slot = slotOf(LanguageCode);
    if (slot < 0)
        throw ConversionError(QStringLiteral("Language not supported: ") + UserLocale().nativeLanguageName);
    std::unique_ptr<TNumWordsLangDriver>& kept = m_kept[std::size_t(slot)];
    // If the country is refused here, the driver stays in its slot with its former currency, while
    // m_driver remains null.
    if (kept)
        kept->AssignCountry(CountryCode); // a renewed driver is indistinguishable from a new one
    else
        kept = newDriver(slot, CountryCode);
    // A plain pointer into m_kept, which owns the driver; it is set last, so a failed selection
    // leaves no current driver.
    m_driver = kept.get();
}

TNumWordsLangDriver& TNumWords::driver()
{
    if (!m_driver) {
        const UserLocaleInfo user = UserLocale();
        SelectLocale(user.countryCode, user.languageCode);
    }
    // SelectLocale either sets m_driver or throws, so the pointer is not null here.
    return *m_driver;
}

bool TNumWords::HasGender(TGender Gender)
{
    return driver().HasGender(Gender);
}

QString TNumWords::Number(int TheNumber, TGender Gender)
{
    return driver().NumberInWords(TheNumber, Gender);
}

QString TNumWords::EMoney(long double TheAmount, bool EuroMode)
{
    return driver().EMoneyInWords(TheAmount, EuroMode);
}

QString TNumWords::IMoney(int Major, int Minor, bool EuroMode)
{
    return driver().IMoneyInWords(Major, Minor, EuroMode);
}

QString TNumWords::NumeroIdioma(int pCantidad, int pLenguaje)
{
    // A driver cannot be built without a known country, hence the 1; the currency it brings plays
    // no part in the German, English or Spanish number words. The neuter gender below makes a
    // final German one "eins".
    SelectLocale(1, pLenguaje);
    return Number(pCantidad, genNeuter);
}

TNumWords& NumWords()
{
    static TNumWords shared;
    return shared;
}

} // namespace brevant::numwords
