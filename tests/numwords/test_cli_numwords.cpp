/*
 * Runs the letras and numero commands through runBrevant and checks the exit code, standard output
 * and standard error of each run. Every test walks a table of arguments or locales, starting each
 * run through runIn with the environment of one shared Sandbox. A successful run exits with 0 and
 * prints the words. A refused one prints its reason on the error stream, with code 2 for arguments
 * that cannot be used as given and 1 for numbers outside the range that can be written.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace brevant::test;

namespace {

RunResult runIn(const Sandbox& box, const QStringList& args, const QString& locale = QStringLiteral("C.UTF-8"))
{
    // Both variables are inserted after the sandbox has built its environment, so they replace any
    // locale it set. LC_ALL matters most, since it overrides the other locale settings.
    QProcessEnvironment env = box.env();
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    return runBrevant(args, env);
}

} // namespace

TEST(CliNumWords, LetrasAndNumeroPrintTheWords)
{
    Sandbox box;
    struct Row {
        QStringList args;
        const char* out;
    };
    // 999.999 rounds to 1000.00, and "un mil " keeps its own trailing blank before the separator,
    // hence two blanks. The marks « » make such blanks visible in numero.
    const Row rows[] = {
        {{"letras", "1234.5"}, "UN MIL DOSCIENTOS TREINTA Y CUATRO PESOS 50/100 M.N.\n"},
        {{"letras", "999.999"}, "UN MIL  PESOS 00/100 M.N.\n"},
        {{"letras", "1234,5"}, "UN MIL DOSCIENTOS TREINTA Y CUATRO PESOS 50/100 M.N.\n"},
        {{"letras", "1234.5", "--idioma", "9", "--moneda", "Dollars", "--cierre", "USD"},
         "ONE THOUSAND TWO HUNDRED THIRTY-FOUR DOLLARS 50/100 USD\n"},
        {{"letras", "2", "--moneda", "Dólares", "--cierre", "m.e."}, "DOS DóLARES 00/100 M.E.\n"},
        {{"numero", "200"}, "«doscientos »\n"},
        {{"numero", "200000"}, "«doscientos  mil »\n"},
        {{"numero", "71", "--idioma", "12"}, "«soixante et onze»\n"},
        {{"numero", "30", "--idioma", "7"}, "«dreißig»\n"},
        {{"numero", "2000", "--idioma", "31"}, "«iki bin»\n"},
        {{"numero", "0", "--idioma", "9"}, "«zero»\n"},
    };
    for (const Row& r : rows) {
        const RunResult res = runIn(box, r.args);
        EXPECT_EQ(res.exitCode, 0) << r.args.join(' ').toStdString() << ": " << res.err.toStdString();
        EXPECT_EQ(res.out, QString::fromUtf8(r.out)) << r.args.join(' ').toStdString();
    }
}

TEST(CliNumWords, CommaDecimalSeparatorGivesTheSameCents)
{
    Sandbox box;
    // German writes decimals with a comma while the argument has a point, so 56 cents must survive
    // that difference.
    for (const char* locale : {"de_DE.UTF-8", "es_MX.UTF-8"}) {
        const RunResult r = runIn(box, {"letras", "1234.56"}, QString::fromLatin1(locale));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QStringLiteral("UN MIL DOSCIENTOS TREINTA Y CUATRO PESOS 56/100 M.N.\n")) << locale;
    }
}

TEST(CliNumWords, BadInputGetsAClearMessage)
{
    Sandbox box;
    struct Row {
        QStringList args;
        int exitCode;
        const char* errContains;
    };
    // 1500000000 fits in 32 bits and gets the driver's own message, but 2147483648 is one past the
    // largest int and gets a different one.
    const Row rows[] = {
        {{"letras", "abc"}, 2, "el importe no es un número"},
        {{"letras", "1.2.3"}, 2, "el importe no es un número"},
        {{"letras", "inf"}, 2, "el importe no es un número"},
        {{"letras"}, 2, "faltan argumentos"},
        {{"letras", "5", "--idioma", "es"}, 2, "--idioma espera un número entero"},
        {{"letras", "-5"}, 1, "NumWords - Debe Ser un Número Positivo!!"},
        {{"letras", "1500000000"}, 1, "NumWords - Lo siento, Esto es solo un entero ..."},
        {{"letras", "2147483648"}, 1, "no puede escribirse con letra"},
        {{"letras", "-3000000000"}, 1, "no puede escribirse con letra"},
        {{"letras", "5", "--idioma", "11"}, 2, "--idioma 11 no es un idioma admitido"},
        {{"numero", "1.5"}, 2, "no es un número entero"},
        {{"numero", "-1"}, 1, "NumWords - Debe Ser un Número Positivo!!"},
        {{"numero", "1000000000"}, 1, "NumWords - Lo siento, Esto es solo un entero ..."},
        {{"numero", "3000000000"}, 1, "fuera del intervalo"},
        {{"numero", "-1", "--idioma", "9"}, 1, "NumWords - "},
        {{"numero", "5", "--idioma", "999"}, 2, "--idioma 999 no es un idioma admitido"},
    };
    for (const Row& r : rows) {
        const RunResult res = runIn(box, r.args);
        EXPECT_EQ(res.exitCode, r.exitCode) << r.args.join(' ').toStdString() << ": " << res.err.toStdString();
        EXPECT_TRUE(res.err.contains(QString::fromUtf8(r.errContains)))
            << r.args.join(' ').toStdString() << ": " << res.err.toStdString();
        EXPECT_TRUE(res.out.isEmpty()) << res.out.toStdString();
    }
}
