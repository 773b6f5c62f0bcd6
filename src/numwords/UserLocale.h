#pragma once
// The user's locale as the number words need it: the country as its telephone country code and
// the language as a Windows primary language id, so that both read the same on every platform.
#include <QLocale>
#include <QString>

namespace brevant::numwords {

struct UserLocaleInfo {
    int countryCode = 0;  // 52 Mexico, 1 United States, 2 Canada ...; 0 when unknown
    int languageCode = 0; // 10 Spanish, 9 English, 7 German ...; 0 when unknown
    QString nativeLanguageName;
};

int CountryCodeOf(QLocale::Territory territory);
int PrimaryLanguageIdOf(QLocale::Language language);
UserLocaleInfo UserLocaleOf(const QLocale& locale);
// From the platform's locale settings.
UserLocaleInfo UserLocale();

} // namespace brevant::numwords
