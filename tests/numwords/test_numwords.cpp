/*
 * Checks the conversion of numbers and money to words, from the single language drivers up to
 * CantidadConLetra. The driver tests compare spelled numbers with tables and then sweep a sample
 * of the range 0 to 999999999 for distinct texts. The TNumWords tests follow which driver is held
 * after each selection or refusal, because later calls depend on that state. The last tests cover
 * the locale mapping and the complete amount text, with its rounding, capitals and errors.
 * Refusals are raised as ConversionError and compared through conversionMessage.
 */
#include "core/Error.h"
#include "core/Helpers.h"
#include "numwords/CantidadConLetra.h"
#include "numwords/NumWords.h"
#include "numwords/NumWordsDrivers.h"
#include "numwords/NumWordsEspanol.h"
#include "numwords/UserLocale.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <memory>

using namespace brevant;
using namespace brevant::numwords;

namespace {

struct Case {
    int n;
    const char* words; // UTF-8
};

QString u8(const char* s)
{
    // The expected texts hold accents and other non-ASCII letters, so they must be decoded as
    // UTF-8 before being compared with a QString.
    return QString::fromUtf8(s);
}

// The message of the ConversionError that f raises; empty when none.
QString conversionMessage(const std::function<void()>& f)
{
    // Only ConversionError is caught, so any other exception escapes and fails the test. A
    // non-empty result therefore proves both that f raised the expected type and that it carried a
    // message.
    try {
        f();
    } catch (const ConversionError& e) {
        return e.message();
    }
    return {};
}

void expectWords(const TNumWordsLangDriver& d, const std::vector<Case>& cases, TGender g = genNeuter)
{
    // Uses EXPECT, so one wrong number does not hide the others in the table; the number is
    // printed to identify the row.
    for (const Case& c : cases)
        EXPECT_EQ(d.NumberInWords(c.n, g), u8(c.words)) << c.n;
}

} // namespace

TEST(Espanol, EdgeCasesBlanksIncluded)
{
    TNumWordsEspanol es(1);
    // Round hundreds and the words mil, millon and millones end in a blank that is kept when
    // nothing follows. In 200000, "doscientos " meets " mil " and gives two blanks, while 250 has
    // just one between its words. Trimming or collapsing blanks would break these rows.
    expectWords(es, {
        {0, "Cero"}, {1, "un"}, {15, "quince"}, {16, "dieciseis"}, {20, "veinte"}, {21, "veintiun"},
        {22, "veintidos"}, {29, "veintinueve"}, {31, "treinta y un"}, {45, "cuarenta y cinco"}, {90, "noventa"},
        {100, "cien"}, {101, "ciento un"}, {110, "ciento diez"}, {200, "doscientos "}, {250, "doscientos cincuenta"},
        {500, "quinientos "}, {715, "setecientos quince"}, {999, "novecientos noventa y nueve"},
        {1000, "un mil "}, {1234, "un mil doscientos treinta y cuatro"}, {21000, "veintiun mil "},
        {100000, "cien mil "}, {101000, "ciento un mil "}, {200000, "doscientos  mil "},
        {1000000, "un millon "}, {2000000, "dos millones "}, {200000000, "doscientos  millones "},
        {1001001, "un millon un mil un"}, {21000016, "veintiun millones dieciseis"},
        {999999999, "novecientos noventa y nueve millones novecientos noventa y nueve mil novecientos noventa y nueve"},
    });
    // Gender changes nothing.
    EXPECT_EQ(es.NumberInWords(21, genFemale), QStringLiteral("veintiun"));
    // The two refusals sit just outside both ends of the accepted range: -1 is below 0, and
    // 1000000000 is one above 999999999.
    EXPECT_EQ(conversionMessage([&] { es.NumberInWords(-1, genMale); }), u8("NumWords - Debe Ser un Número Positivo!!"));
    EXPECT_EQ(conversionMessage([&] { es.NumberInWords(1000000000, genMale); }),
              QStringLiteral("NumWords - Lo siento, Esto es solo un entero ..."));
}

TEST(Drivers, EnglishTrickyNumbers)
{
    TNumWordsEnglish en(1);
    // Only tens and units are hyphenated, and no "and" is written: 101 is "one hundred one". A
    // group of zeros leaves no scale word, so 1000001 goes straight from million to one.
    expectWords(en, {
        {0, "zero"}, {1, "one"}, {12, "twelve"}, {19, "nineteen"}, {20, "twenty"}, {21, "twenty-one"},
        {40, "forty"}, {99, "ninety-nine"}, {100, "one hundred"}, {101, "one hundred one"}, {110, "one hundred ten"},
        {1000, "one thousand"}, {1001, "one thousand one"}, {1234, "one thousand two hundred thirty-four"},
        {10000, "ten thousand"}, {100000, "one hundred thousand"}, {1000000, "one million"},
        {1000001, "one million one"}, {1001000, "one million one thousand"},
        {20000020, "twenty million twenty"},
        {999999999, "nine hundred ninety-nine million nine hundred ninety-nine thousand nine hundred ninety-nine"},
    });
}

TEST(Drivers, GermanTrickyNumbers)
{
    TNumWordsDeutsch de(49);
    // A leading hundred or thousand has no "ein", but one that follows a higher group does: 1000
    // is "tausend" and 1001000 is "eine Million eintausend", just as 100 is "hundert" and 1100
    // "tausendeinhundert". Everything below a million is joined into one word, while the millions
    // stand apart.
    expectWords(de, {
        {0, "null"}, {1, "eins"}, {11, "elf"}, {12, "zwölf"}, {16, "sechzehn"}, {17, "siebzehn"},
        {21, "einundzwanzig"}, {30, "dreißig"}, {77, "siebenundsiebzig"}, {100, "hundert"}, {101, "hunderteins"},
        {121, "hunderteinundzwanzig"}, {1000, "tausend"}, {1001, "tausendeins"}, {2000, "zweitausend"},
        {21000, "einundzwanzigtausend"}, {101000, "hunderteintausend"}, {1000000, "eine Million"},
        {1000001, "eine Million eins"}, {1100, "tausendeinhundert"}, {100000, "hunderttausend"},
        {1001000, "eine Million eintausend"}, {1000100, "eine Million einhundert"}, {2000000, "zwei Millionen"}, {101000000, "hunderteine Millionen"},
        {1234567, "eine Million zweihundertvierunddreißigtausendfünfhundertsiebenundsechzig"},
        {999999999, "neunhundertneunundneunzig Millionen neunhundertneunundneunzigtausendneunhundertneunundneunzig"},
    });
    // Gender changes only a final one. 1001 ends in it and becomes "tausendeine", but in 21 the
    // one comes before "zwanzig" and stays the same.
    EXPECT_EQ(de.NumberInWords(1, genMale), QStringLiteral("ein"));
    EXPECT_EQ(de.NumberInWords(1001, genFemale), QStringLiteral("tausendeine"));
    EXPECT_EQ(de.NumberInWords(21, genFemale), QStringLiteral("einundzwanzig"));
}

TEST(Drivers, FrenchTrickyNumbers)
{
    TNumWordsFrancais fr(33);
    // The plural s of "cents" and "quatre-vingts" is dropped before another numeral or mille, but
    // kept before millions: 200 is "deux cents", 201 "deux cent un", 200000 "deux cent mille" and
    // 200000000 "deux cents millions". "et" joins 21, 61 and 71, but not 81 or 91.
    expectWords(fr, {
        {0, "zéro"}, {1, "un"}, {16, "seize"}, {17, "dix-sept"}, {21, "vingt et un"}, {22, "vingt-deux"},
        {61, "soixante et un"}, {70, "soixante-dix"}, {71, "soixante et onze"}, {72, "soixante-douze"},
        {79, "soixante-dix-neuf"}, {80, "quatre-vingts"}, {81, "quatre-vingt-un"}, {90, "quatre-vingt-dix"},
        {91, "quatre-vingt-onze"}, {99, "quatre-vingt-dix-neuf"}, {100, "cent"}, {101, "cent un"},
        {200, "deux cents"}, {201, "deux cent un"}, {280, "deux cent quatre-vingts"}, {1000, "mille"},
        {1001, "mille un"}, {2000, "deux mille"}, {21000, "vingt et un mille"}, {80000, "quatre-vingt mille"},
        {200000, "deux cent mille"}, {1000000, "un million"}, {2000000, "deux millions"},
        {80000000, "quatre-vingts millions"}, {200000000, "deux cents millions"},
        {1001001, "un million mille un"},
        {999999999, "neuf cent quatre-vingt-dix-neuf millions neuf cent quatre-vingt-dix-neuf mille neuf cent "
                    "quatre-vingt-dix-neuf"},
    });
    // The feminine reaches a final "un" in the units, with or without "et", but not the "un" that
    // counts a million.
    EXPECT_EQ(fr.NumberInWords(21, genFemale), QStringLiteral("vingt et une"));
    EXPECT_EQ(fr.NumberInWords(81, genFemale), QStringLiteral("quatre-vingt-une"));
    EXPECT_EQ(fr.NumberInWords(1000000, genFemale), QStringLiteral("un million"));
}

TEST(Drivers, ItalianTrickyNumbers)
{
    TNumWordsItaliano it(39);
    // The tens lose their last vowel before uno and otto (21 "ventuno", 28 "ventotto"), and cento
    // loses it in 108 but not in 101. A final tre takes an accent only when joined to a longer
    // word: 23 is "ventitré", 23000 is "ventitremila", and 1000003 ends in a separate plain "tre".
    expectWords(it, {
        {0, "zero"}, {1, "uno"}, {3, "tre"}, {11, "undici"}, {13, "tredici"}, {17, "diciassette"}, {20, "venti"},
        {21, "ventuno"}, {23, "ventitré"}, {28, "ventotto"}, {31, "trentuno"}, {100, "cento"}, {101, "centouno"},
        {103, "centotré"}, {108, "centotto"}, {180, "centottanta"}, {1003, "milletré"},
        {3003, "tremilatré"}, {101000, "centounomila"}, {101000000, "centouno milioni"},
        {1000003, "un milione tre"}, {200, "duecento"}, {1000, "mille"}, {1001, "milleuno"}, {2000, "duemila"},
        {3000, "tremila"}, {21000, "ventunmila"}, {23000, "ventitremila"}, {1000000, "un milione"},
        {2000000, "due milioni"}, {23000000, "ventitré milioni"},
        {1234567, "un milione duecentotrentaquattromilacinquecentosessantasette"},
        {999999999, "novecentonovantanove milioni novecentonovantanovemilanovecentonovantanove"},
    });
    EXPECT_EQ(it.NumberInWords(21, genFemale), QStringLiteral("ventuna"));
    EXPECT_EQ(it.NumberInWords(1, genFemale), QStringLiteral("una"));
}

TEST(Drivers, TurkishTrickyNumbers)
{
    TNumWordsTurkce tr(90);
    // One is left out before yüz and bin but written before milyon, so 1001000 is "bir milyon
    // bin". In 101000 the bir belongs to the 101 and must stay.
    expectWords(tr, {
        {0, "sıfır"}, {1, "bir"}, {10, "on"}, {11, "on bir"}, {46, "kırk altı"}, {100, "yüz"}, {101, "yüz bir"},
        {200, "iki yüz"}, {1000, "bin"}, {1001, "bin bir"}, {2000, "iki bin"}, {10000, "on bin"},
        {100000, "yüz bin"}, {101000, "yüz bir bin"}, {1000000, "bir milyon"}, {1001000, "bir milyon bin"},
        {1234, "bin iki yüz otuz dört"},
        {999999999, "dokuz yüz doksan dokuz milyon dokuz yüz doksan dokuz bin dokuz yüz doksan dokuz"},
    });
}

// Over a sample of the whole range every language gives a distinct, tidy text for each number
// and refuses the numbers outside it.
TEST(Drivers, WholeRangeDistinctAndTidy)
{
    // Held through the base class so that the same checks run over each language; country 1 is
    // used since every driver needs a supported one.
    std::vector<std::unique_ptr<TNumWordsLangDriver>> drivers;
    drivers.push_back(std::make_unique<TNumWordsEnglish>(1));
    drivers.push_back(std::make_unique<TNumWordsDeutsch>(1));
    drivers.push_back(std::make_unique<TNumWordsFrancais>(1));
    drivers.push_back(std::make_unique<TNumWordsItaliano>(1));
    drivers.push_back(std::make_unique<TNumWordsTurkce>(1));
    drivers.push_back(std::make_unique<TNumWordsEspanol>(1));
    std::vector<int> sample;
    // The range up to 2100 is taken number by number, covering every combination of units, tens
    // and hundreds and the step into the thousands.
    for (int n = 0; n <= 2100; ++n)
        sample.push_back(n);
    // The step is not a multiple of 1000, so the lower three digits keep changing along with the
    // thousands and millions. It adds about ten thousand numbers.
    for (long long n = 2101; n <= 999999999; n += 99991)
        sample.push_back(int(n));
    // These have whole groups of zeros or a lone one in a group, where scale words are dropped or
    // change form. The fixed step could miss them.
    for (int n : {999999999, 1000000, 1000001, 1001000, 1100000, 10000000, 100000000, 101101101})
        sample.push_back(n);
    for (const auto& d : drivers) {
        const bool spanish = dynamic_cast<TNumWordsEspanol*>(d.get()) != nullptr;
        QSet<QString> seen;
        int distinct = 0;
        for (int n : sample) {
            const QString w = d->NumberInWords(n, genNeuter);
            // ASSERT stops at the first bad number, as a fault in one rule would otherwise repeat
            // over thousands of samples.
            ASSERT_FALSE(w.isEmpty()) << n;
            if (!spanish) { // Spanish keeps its blanks on purpose
                ASSERT_FALSE(w.startsWith(QLatin1Char(' ')) || w.endsWith(QLatin1Char(' ')) ||
                             w.contains(QLatin1String("  ")))
                    << n << " " << w.toStdString();
            }
            // Counts each text the first time it appears. Two numbers sharing a text would add
            // only one, leaving the count short of the numbers tested.
            if (!seen.contains(w)) {
                seen.insert(w);
                ++distinct;
            }
        }
        // The sample may hold a number twice, so it is reduced to a set first; comparing with
        // sample.size() would report a repeated number as a clash.
        QSet<int> numbers(sample.begin(), sample.end());
        EXPECT_EQ(distinct, numbers.size()) << typeid(*d).name();
        // The wording of the refusal depends on the language, so only its presence is required
        // here, at both ends of the range.
        EXPECT_FALSE(conversionMessage([&] { d->NumberInWords(-1, genNeuter); }).isEmpty());
        EXPECT_FALSE(conversionMessage([&] { d->NumberInWords(1000000000, genNeuter); }).isEmpty());
    }
}

TEST(Drivers, GenderSupport)
{
    TNumWordsEspanol es(1);
    TNumWordsEnglish en(1);
    TNumWordsDeutsch de(1);
    // Spanish reports male and female even though its numbers read the same for both, so HasGender
    // does not tell whether the text will change.
    EXPECT_TRUE(es.HasGender(genMale));
    EXPECT_TRUE(es.HasGender(genFemale));
    EXPECT_FALSE(es.HasGender(genNeuter));
    EXPECT_FALSE(en.HasGender(genMale));
    EXPECT_TRUE(de.HasGender(genNeuter));
}

TEST(CountryTable, EveryCountryAndTheRefusal)
{
    struct Row {
        int code;
        TGender gender;
        const char *bigSing, *bigPlural, *smallSing, *smallPlural;
    };
    // The names follow the country code and not the language of the driver: a Spanish driver with
    // code 1 still says Dollar. For 52 the small unit holds the closing text of a Mexican amount
    // instead of a coin name, and for 39 it is empty.
    const Row rows[] = {
        {1, genMale, "Dollar", "Dollars", "Cent", "Cents"},       {2, genMale, "Dollar", "Dollars", "Cent", "Cents"},
        {61, genMale, "Dollar", "Dollars", "Cent", "Cents"},      {64, genMale, "Dollar", "Dollars", "Cent", "Cents"},
        {33, genMale, "Franc", "Francs", "Centime", "Centimes"},  {39, genFemale, "Lira", "Lire", "", ""},
        {41, genMale, "Franken", "Franken", "Rappen", "Rappen"},
        {43, genMale, "Schilling", "Schillinge", "Grosche", "Groschen"},
        {44, genNeuter, "Pound", "Pounds", "Penny", "Pence"},    {353, genNeuter, "Pound", "Pounds", "Penny", "Pence"},
        {49, genMale, "Mark", "Mark", "Pfennig", "Pfennige"},
        {52, genMale, "Peso", "Pesos", "00/100 M.N.", "/100 M.N."}, {90, genMale, "Lira", "Lira", "Kuruþ", "Kuruþ"},
    };
    for (const Row& r : rows) {
        TNumWordsEspanol d(r.code);
        EXPECT_EQ(d.CurrencyGender, r.gender) << r.code;
        EXPECT_EQ(d.BigSing, u8(r.bigSing)) << r.code;
        EXPECT_EQ(d.BigPlural, u8(r.bigPlural)) << r.code;
        EXPECT_EQ(d.SmallSing, u8(r.smallSing)) << r.code;
        EXPECT_EQ(d.SmallPlural, u8(r.smallPlural)) << r.code;
    }
    // The constructor itself raises the error, so building the object inside the lambda is enough.
    // Code 34 is included although UserLocaleOf can return it for Spain.
    for (int code : {0, 34, 55, 999})
        EXPECT_EQ(conversionMessage([&] { TNumWordsEnglish d(code); }), QStringLiteral("NumWords - Country Not Supported"))
            << code;
}

TEST(Espanol, MoneyInWords)
{
    TNumWordsEspanol mx(52);
    // The number, the plural and the cents are followed by the small unit's name, which for 52 is
    // "/100 M.N.". That is how 2 and 50 become "dos Pesos 50/100 M.N.".
    EXPECT_EQ(mx.IMoneyInWords(2, 50, false), QStringLiteral("dos Pesos 50/100 M.N."));
    EXPECT_EQ(mx.IMoneyInWords(0, 0, true), QStringLiteral("no Pesos/100 M.N."));
    TNumWordsEspanol us(1);
    // One selects the singular of both units, and the cents are written in digits, without a
    // leading zero or a blank after them.
    EXPECT_EQ(us.IMoneyInWords(1, 1, false), QStringLiteral("un Dollar 1Cent"));
    EXPECT_EQ(us.IMoneyInWords(21, 0, false), QStringLiteral("veintiun DollarsCents"));
    // The test runs with '.' as the decimal separator.
    EXPECT_EQ(mx.EMoneyInWords(1234.567L, false), QStringLiteral("un mil doscientos treinta y cuatro Pesos 57/100 M.N."));
    // The amount is rounded to cents before it is split: 0.004 becomes 0.00 and reads like the
    // zero amount above.
    EXPECT_EQ(mx.EMoneyInWords(0.004L, false), QStringLiteral("no Pesos/100 M.N."));
    EXPECT_FALSE(conversionMessage([&] { mx.EMoneyInWords(3e9L, false); }).isEmpty());
    EXPECT_EQ(conversionMessage([&] { mx.EMoneyInWords(-2.0L, false); }), u8("NumWords - Debe Ser un Número Positivo!!"));
    TNumWordsEnglish en(1);
    // The English driver spells the cents as well and joins them with "and", unlike the digits of
    // the Spanish one.
    EXPECT_EQ(en.IMoneyInWords(2, 5, false), QStringLiteral("two Dollars and five Cents"));
}

TEST(Facade, NumeroIdiomaRenewsTheDriverEveryCall)
{
    TNumWords nw;
    // A new object holds no driver; one appears only when a locale is selected or a conversion
    // needs it.
    EXPECT_EQ(nw.LanguageDriver(), nullptr);
    nw.SelectLocale(52, 10);
    EXPECT_EQ(nw.IMoney(2, 50, false), QStringLiteral("dos Pesos 50/100 M.N."));
    EXPECT_TRUE(nw.HasGender(genMale));
    EXPECT_EQ(nw.NumeroIdioma(1234, 10), QStringLiteral("un mil doscientos treinta y cuatro"));
    // NumeroIdioma selected country 1: the currency is the dollar now.
    EXPECT_EQ(nw.IMoney(2, 50, false), QStringLiteral("dos Dollars 50Cents"));
    EXPECT_EQ(nw.NumeroIdioma(21, 9), QStringLiteral("twenty-one"));
    // The gender answer comes from the driver now held, which shows that the English one has
    // replaced the Spanish one.
    EXPECT_FALSE(nw.HasGender(genMale));
    EXPECT_EQ(nw.NumeroIdioma(21, 12), QStringLiteral("vingt et un"));
    EXPECT_EQ(nw.NumeroIdioma(21, 16), QStringLiteral("ventuno"));
    EXPECT_EQ(nw.NumeroIdioma(21, 7), QStringLiteral("einundzwanzig"));
    EXPECT_EQ(nw.NumeroIdioma(1000, 31), QStringLiteral("bin"));
    // Number takes no language and uses the driver left by the last NumeroIdioma call, here
    // Turkish.
    EXPECT_EQ(nw.Number(21, genNeuter), QStringLiteral("yirmi bir"));
}

TEST(Facade, RefusalsLeaveNoDriver)
{
    TNumWords nw;
    nw.SelectLocale(52, 10);
    // Language 11 has no driver. The message ends with the language name of the user's locale, not
    // of the language requested, so the expected text is built at run time.
    EXPECT_EQ(conversionMessage([&] { nw.NumeroIdioma(5, 11); }),
              QStringLiteral("Language not supported: ") + UserLocale().nativeLanguageName);
    // The driver selected before the failed call is gone too. Code that catches the error must
    // select a locale again and not count on the earlier one.
    EXPECT_EQ(nw.LanguageDriver(), nullptr);
    nw.SelectLocale(52, 10);
    // Here the language is supported and the country is not, yet the effect on the held driver is
    // the same.
    EXPECT_EQ(conversionMessage([&] { nw.SelectLocale(34, 10); }), QStringLiteral("NumWords - Country Not Supported"));
    EXPECT_EQ(nw.LanguageDriver(), nullptr);
    // A refused number leaves the driver in place.
    EXPECT_FALSE(conversionMessage([&] { nw.NumeroIdioma(-1, 10); }).isEmpty());
    EXPECT_NE(nw.LanguageDriver(), nullptr);
}

TEST(Facade, WithoutDriverUsesTheUserLocale)
{
    const UserLocaleInfo user = UserLocale();
    // One object is given the user's codes explicitly and the other is left to find them on its
    // first conversion; both must end the same way.
    TNumWords viaUser, direct;
    QString expected, got;
    // The machine running the test may have a locale that no driver supports. The error message
    // then stands as the result, so the comparison holds on any machine.
    try {
        direct.SelectLocale(user.countryCode, user.languageCode);
        expected = direct.Number(7, genNeuter);
    } catch (const ConversionError& e) {
        expected = e.message();
    }
    try {
        got = viaUser.Number(7, genNeuter);
    } catch (const ConversionError& e) {
        got = e.message();
    }
    EXPECT_EQ(got, expected);
}

TEST(UserLocaleMapping, CountryAndLanguageCodes)
{
    struct Row {
        QLocale::Language language;
        QLocale::Territory territory;
        int country, lang;
    };
    // The country codes match telephone prefixes except for Canada, which gets 2 to set it apart
    // from the United States. Spain maps to 34 even though the drivers refuse that country: the
    // mapping does not check for support.
    const Row rows[] = {
        {QLocale::Spanish, QLocale::Mexico, 52, 10},  {QLocale::English, QLocale::UnitedStates, 1, 9},
        {QLocale::English, QLocale::Canada, 2, 9},    {QLocale::German, QLocale::Germany, 49, 7},
        {QLocale::French, QLocale::France, 33, 12},   {QLocale::Italian, QLocale::Italy, 39, 16},
        {QLocale::Turkish, QLocale::Turkey, 90, 31},  {QLocale::English, QLocale::UnitedKingdom, 44, 9},
        {QLocale::German, QLocale::Switzerland, 41, 7}, {QLocale::Spanish, QLocale::Spain, 34, 10},
    };
    for (const Row& r : rows) {
        const UserLocaleInfo info = UserLocaleOf(QLocale(r.language, r.territory));
        EXPECT_EQ(info.countryCode, r.country) << QLocale(r.language, r.territory).name().toStdString();
        EXPECT_EQ(info.languageCode, r.lang) << QLocale(r.language, r.territory).name().toStdString();
    }
    EXPECT_TRUE(UserLocaleOf(QLocale(QLocale::German, QLocale::Germany)).nativeLanguageName.startsWith(u8("Deutsch")));
    EXPECT_FALSE(UserLocaleOf(QLocale::c()).nativeLanguageName.isEmpty());
    // The C locale belongs to no country and yields 0, a code that the drivers refuse.
    EXPECT_EQ(UserLocaleOf(QLocale::c()).countryCode, 0);
}

TEST(CantidadConLetra, WordsCurrencyCentsInCapitals)
{
    struct Row {
        int language;
        long double amount;
        const char* expected;
    };
    // The test runs with '.' as the decimal separator.
    const Row rows[] = {
        {10, 1234.5L, "UN MIL DOSCIENTOS TREINTA Y CUATRO PESOS 50/100 M.N."},
        {10, 0.004L, "CERO PESOS 00/100 M.N."},
        {10, 999.999L, "UN MIL  PESOS 00/100 M.N."},
        {10, 200.07L, "DOSCIENTOS  PESOS 07/100 M.N."},
        {10, 21.0L, "VEINTIUN PESOS 00/100 M.N."},
        {9, 1234.5L, "ONE THOUSAND TWO HUNDRED THIRTY-FOUR DOLLARS 50/100 USD"},
        {12, 0.0L, "ZéRO DOLLARS 00/100 USD"}, // only a to z change
        {7, 30.0L, "DREIßIG DOLLARS 00/100 USD"},
    };
    // Both currencies and both closings are passed each time, and the language picks the pair: 10
    // takes Pesos with M.N., while 9, 12 and 7 take Dollars with USD. Cents have two digits, so
    // 200.07 ends in 07/100, and 999.999 carries into the whole part to give 1000.
    for (const Row& r : rows)
        EXPECT_EQ(CantidadConLetra(r.language, QStringLiteral("Pesos"), QStringLiteral("Dollars"), r.amount,
                                   QStringLiteral("M.N."), QStringLiteral("USD")),
                  u8(r.expected))
            << double(r.amount);
}

TEST(CantidadConLetra, HalfCentsRoundUpOnTheDecimalAmount)
{
    // The test runs with '.' as the decimal separator.
    for (int c = 0; c < 100; ++c) {
        // Builds 1.000 plus c hundredths and a half: for c = 7 the text is "1.075", which must
        // give 08/100. Many of these have no exact binary form; 1.005 as a double lies slightly
        // below the half, and rounding that raw value would lose the cent.
        const QString text = QStringLiteral("1.%1").arg(c, 2, 10, QLatin1Char('0')) + QLatin1Char('5');
        const QString got = CantidadConLetra(10, QStringLiteral("Pesos"), QString(), text.toDouble(), QStringLiteral("M.N."), QString());
        // For c = 99 the amount is 1.995, so the cents wrap to 00 and the whole part moves from UN
        // to DOS.
        const QString wait = c == 99 ? QStringLiteral("DOS PESOS 00/100 M.N.")
                                       : QStringLiteral("UN PESOS %1/100 M.N.").arg(c + 1, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(got, wait) << text.toStdString();
    }
    // These pass long double literals instead of parsed doubles, so the half cent must round up
    // from either source. With 0.005 the whole part stays at zero and is still written.
    EXPECT_EQ(CantidadConLetra(10, QStringLiteral("Pesos"), {}, 2.675L, QStringLiteral("M.N."), {}),
              QStringLiteral("DOS PESOS 68/100 M.N."));
    EXPECT_EQ(CantidadConLetra(10, QStringLiteral("Pesos"), {}, 0.005L, QStringLiteral("M.N."), {}),
              QStringLiteral("CERO PESOS 01/100 M.N."));
}

TEST(CantidadConLetra, RaisesWhatTheDriverRefuses)
{
    // Returns the refusal message, or an empty text if the amount was written. Both currencies are
    // the same because they play no part in the errors.
    auto call = [](int language, long double amount) {
        return conversionMessage([&] {
            CantidadConLetra(language, QStringLiteral("Pesos"), QStringLiteral("Pesos"), amount, QStringLiteral("M.N."),
                             QStringLiteral("M.N."));
        });
    };
    EXPECT_EQ(call(10, -5.0L), u8("NumWords - Debe Ser un Número Positivo!!"));
    EXPECT_EQ(call(10, 1500000000.0L), QStringLiteral("NumWords - Lo siento, Esto es solo un entero ..."));
    // The whole part is exactly the largest 32-bit int, so it still reaches the driver and gets
    // the driver's limit message. One more, as below, is stopped by the check on the whole part.
    EXPECT_EQ(call(10, 2147483647.99L), QStringLiteral("NumWords - Lo siento, Esto es solo un entero ..."));
    // A whole part beyond 32 bits is refused rather than written as zero.
    EXPECT_TRUE(call(10, 2147483648.0L).contains(QStringLiteral("no puede escribirse con letra")));
    EXPECT_TRUE(call(9, 3000000000.25L).contains(QStringLiteral("no puede escribirse con letra")));
    EXPECT_FALSE(call(9, -5.0L).isEmpty());
    // Only the start is compared because the rest of the message names the language of the user's
    // locale.
    EXPECT_TRUE(call(11, 5.0L).startsWith(QStringLiteral("Language not supported: ")));
}

// Every UTF-16 code unit other than a..z comes through the capitals unchanged.
TEST(CantidadConLetra, CapitalsTouchOnlyAToZ)
{
    // The characters travel in the currency name, which goes through the same capitals as the
    // number. Counting from 1 leaves out the null character, and lone surrogates are included
    // because the rule works on single code units.
    QString all, expected;
    for (int c = 1; c <= 0xFFFF; ++c) {
        all += QChar(char16_t(c));
        // Lower-case ASCII letters lie 0x20 above their capitals: 'a' is 0x61 and 'A' is 0x41.
        expected += QChar(char16_t(c >= 'a' && c <= 'z' ? c - 0x20 : c));
    }
    // Zero to three letters put in front move the whole run along, so a conversion that handles
    // several characters at a time meets each one at different positions.
    for (int shift = 0; shift < 4; ++shift) { // every alignment of the text
        const QString prefix(shift, QLatin1Char('x'));
        const QString got = CantidadConLetra(10, prefix + all, {}, 1.0L, {}, {});
        // The closing text is empty, but the blank before it is still written, so the result ends
        // in "00/100 ".
        EXPECT_EQ(got, QStringLiteral("UN ") + QString(shift, QLatin1Char('X')) + expected + QStringLiteral(" 00/100 "));
    }
}
