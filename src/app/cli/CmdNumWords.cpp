// letras AMOUNT · numero N
#include "app/cli/Cli.h"
#include "core/Error.h"
#include "core/Helpers.h"
#include "numwords/CantidadConLetra.h"
#include "numwords/NumWords.h"

#include <QLocale>

#include <climits>
#include <cmath>

namespace brevant {

namespace {

// The default goes in as the text "10", so an omitted --idioma takes the same path as a typed one:
// parse, then the list check. Text that isn't an integer and an integer off the list both raise
// UsageError, before the words library is called.
int languageOption(const Args& a)
{
    const QString text = a.value(QStringLiteral("--idioma"), QStringLiteral("10"));
    bool ok = false;
    const int language = text.trimmed().toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("--idioma espera un número entero, no «%1»").arg(text));
    // The library names the user's language when it refuses one; here the number typed is what was wrong.
    static const QList<int> allowed = {7, 9, 10, 12, 16, 31};
    if (!allowed.contains(language))
        throw UsageError(QStringLiteral("--idioma %1 no es un idioma admitido (7, 9, 10, 12, 16 o 31)").arg(language));
    return language;
}

// Accepts "1234.5" and, as the user may type it, "1234,5".
double amountArgument(const QString& text)
{
    QString t = text.trimmed();
    // Only a lone comma with no point present is read as the decimal mark: "1234,5" becomes
    // "1234.5", while "1,234.50" reaches the C locale parser as typed.
    if (!t.contains(QLatin1Char('.')) && t.count(QLatin1Char(',')) == 1)
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // The parser can report success for "inf" or "nan", so ok alone doesn't prove there is an
    // amount to spell out.
    if (!ok || !std::isfinite(v))
        throw UsageError(QStringLiteral("el importe no es un número: «%1»").arg(text));
    return v;
}

} // namespace

BREVANT_TEXT_COMMAND("letras", "letras AMOUNT [--idioma N] [--moneda TEXT] [--cierre TEXT]",
                "writes an amount in words with its currency and cents (idioma 10 Spanish, 9 English)")
{
    Args a(ctx.args, {QStringLiteral("--idioma="), QStringLiteral("--moneda="), QStringLiteral("--cierre=")});
    a.expectPositional(1, 1);
    const double amount = amountArgument(a.positional()[0]);
    const int language = languageOption(a);
    const QString currency = a.value(QStringLiteral("--moneda"), QStringLiteral("PESOS"));
    const QString closing = a.value(QStringLiteral("--cierre"), QStringLiteral("M.N."));

    // The currency and the closing each fill two parameters, so one option sets both of them to
    // the same text.
    const QString text = numwords::CantidadConLetra(language, currency, currency, amount, closing, closing);
    ctx.out << text << "\n";
    return 0;
}

BREVANT_TEXT_COMMAND("numero", "numero N [--idioma N]",
                "writes a whole number in words between « and » (idioma 7, 9, 10, 12, 16, 31)")
{
    Args a(ctx.args, {QStringLiteral("--idioma=")});
    a.expectPositional(1, 1);
    const QString text = a.positional()[0];
    bool ok = false;
    // Parsing in 64 bits first separates text that isn't a number from a number that is too large.
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("no es un número entero: «%1»").arg(text));
    const int language = languageOption(a);
    // 3000000000 parses but exceeds INT_MAX (2147483647), so it raises Error here; without this
    // test the int(n) below would silently change the value. The language has been checked by
    // then, so a wrong --idioma is reported first.
    if (n > INT_MAX || n < INT_MIN)
        throw Error(QStringLiteral("el número %1 está fuera del intervalo de 32 bits").arg(text.trimmed()));
    const QString words = numwords::NumWords().NumeroIdioma(int(n), language);
    ctx.out << QStringLiteral("\u00ab") << words << QStringLiteral("\u00bb\n");
    return 0;
}

} // namespace brevant
