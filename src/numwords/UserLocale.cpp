/*
 * Turns a QLocale into the numeric country and language codes and the language name kept in
 * UserLocaleInfo. Two fixed tables are searched from the top for the territory and the language,
 * and a value not listed yields 0 rather than an error. UserLocale feeds the system locale through
 * the same path as any locale handed to UserLocaleOf.
 */
#include "numwords/UserLocale.h"

#include <utility>

namespace brevant::numwords {

// Several territories share a code: the United States, Puerto Rico and the Dominican Republic give
// 1, Russia and Kazakhstan 7. The result therefore cannot be turned back into a single territory.
int CountryCodeOf(QLocale::Territory territory)
{
    using T = QLocale;
    // Telephone country codes, as Windows reports a locale's country (Canada is 2 there).
    static const std::pair<QLocale::Territory, int> table[] = {
        {T::UnitedStates, 1},   {T::PuertoRico, 1},    {T::Canada, 2},         {T::Russia, 7},
        {T::Kazakhstan, 7},     {T::Egypt, 20},        {T::SouthAfrica, 27},   {T::Greece, 30},
        {T::Netherlands, 31},   {T::Belgium, 32},      {T::France, 33},        {T::Spain, 34},
        {T::Hungary, 36},       {T::Italy, 39},        {T::Romania, 40},       {T::Switzerland, 41},
        {T::Austria, 43},       {T::UnitedKingdom, 44}, {T::Denmark, 45},      {T::Sweden, 46},
        {T::Norway, 47},        {T::Poland, 48},       {T::Germany, 49},       {T::Peru, 51},
        {T::Mexico, 52},        {T::Cuba, 53},         {T::Argentina, 54},     {T::Brazil, 55},
        {T::Chile, 56},         {T::Colombia, 57},     {T::Venezuela, 58},     {T::Malaysia, 60},
        {T::Australia, 61},     {T::Indonesia, 62},    {T::Philippines, 63},   {T::NewZealand, 64},
        {T::Singapore, 65},     {T::Thailand, 66},     {T::Japan, 81},         {T::SouthKorea, 82},
        {T::Vietnam, 84},       {T::China, 86},        {T::Turkey, 90},        {T::India, 91},
        {T::Pakistan, 92},      {T::Iran, 98},         {T::Morocco, 212},      {T::Algeria, 213},
        {T::Tunisia, 216},      {T::Luxembourg, 352},  {T::Ireland, 353},      {T::Iceland, 354},
        {T::Portugal, 351},     {T::Finland, 358},     {T::Ukraine, 380},      {T::Croatia, 385},
        {T::Slovenia, 386},     {T::CzechRepublic, 420}, {T::Slovakia, 421},   {T::Liechtenstein, 423},
        {T::Belize, 501},       {T::Guatemala, 502},   {T::ElSalvador, 503},   {T::Honduras, 504},
        {T::Nicaragua, 505},    {T::CostaRica, 506},   {T::Panama, 507},       {T::Bolivia, 591},
        {T::Ecuador, 593},      {T::Paraguay, 595},    {T::Uruguay, 598},      {T::HongKong, 852},
        {T::Taiwan, 886},       {T::Israel, 972},      {T::SaudiArabia, 966},  {T::UnitedArabEmirates, 971},
        {T::DominicanRepublic, 1},
    };
    // A linear search, so the rows need no sorting and a new one can go anywhere; if a territory
    // were listed twice, the first row would win.
    for (const auto& [t, code] : table)
        if (t == territory)
            return code;
    return 0;
}

// Only the language counts, not the regional variant: Spanish gives 0x0a, that is 10, for Spain
// and Mexico alike.
int PrimaryLanguageIdOf(QLocale::Language language)
{
    using L = QLocale;
    // Both Norwegian forms share 0x14, and Croatian, Serbian and Bosnian share 0x1a, because a
    // primary language id does not tell them apart. Code that must distinguish them needs the
    // QLocale language itself.
    static const std::pair<QLocale::Language, int> table[] = {
        {L::Arabic, 0x01},     {L::Bulgarian, 0x02}, {L::Catalan, 0x03},    {L::Chinese, 0x04},
        {L::Czech, 0x05},      {L::Danish, 0x06},    {L::German, 0x07},     {L::Greek, 0x08},
        {L::English, 0x09},    {L::Spanish, 0x0a},   {L::Finnish, 0x0b},    {L::French, 0x0c},
        {L::Hebrew, 0x0d},     {L::Hungarian, 0x0e}, {L::Icelandic, 0x0f},  {L::Italian, 0x10},
        {L::Japanese, 0x11},   {L::Korean, 0x12},    {L::Dutch, 0x13},      {L::NorwegianBokmal, 0x14},
        {L::NorwegianNynorsk, 0x14}, {L::Polish, 0x15}, {L::Portuguese, 0x16}, {L::Romansh, 0x17},
        {L::Romanian, 0x18},   {L::Russian, 0x19},   {L::Croatian, 0x1a},   {L::Serbian, 0x1a},
        {L::Bosnian, 0x1a},    {L::Slovak, 0x1b},    {L::Albanian, 0x1c},   {L::Swedish, 0x1d},
        {L::Thai, 0x1e},       {L::Turkish, 0x1f},   {L::Urdu, 0x20},       {L::Indonesian, 0x21},
        {L::Ukrainian, 0x22},  {L::Belarusian, 0x23}, {L::Slovenian, 0x24}, {L::Estonian, 0x25},
        {L::Latvian, 0x26},    {L::Lithuanian, 0x27}, {L::Persian, 0x29},   {L::Vietnamese, 0x2a},
        {L::Basque, 0x2d},     {L::Hindi, 0x39},     {L::Galician, 0x56},
    };
    for (const auto& [l, id] : table)
        if (l == language)
            return id;
    // No table row has 0 as its id, so callers can take it as "not listed" without confusing it
    // with a language.
    return 0;
}

// The three fields are filled independently: a language missing from the table leaves languageCode
// at 0 but still gets its name, and an unlisted territory does not affect the language. For the C
// locale both codes are 0 and the name falls back to "C".
UserLocaleInfo UserLocaleOf(const QLocale& locale)
{
    UserLocaleInfo info;
    info.countryCode = CountryCodeOf(locale.territory());
    info.languageCode = PrimaryLanguageIdOf(locale.language());
    info.nativeLanguageName = locale.nativeLanguageName();
    if (info.nativeLanguageName.isEmpty()) // the C locale has no native name
        info.nativeLanguageName = QLocale::languageToString(locale.language());
    return info;
}

// The system locale is asked for on each call and nothing is kept here, so a caller that needs one
// consistent answer throughout a job should hold on to the returned struct.
UserLocaleInfo UserLocale()
{
    return UserLocaleOf(QLocale::system());
}

} // namespace brevant::numwords
