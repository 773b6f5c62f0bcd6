/*
 * Googletest cases that pin down the rules of the core library: text and number formatting, exact
 * decimals, nested record sets, the run log, settings files and version data. Inputs go straight
 * into the public functions, often from a table of cases, and the results are compared with
 * literal texts. Tests that need files work in a temporary folder, and those that check exact time
 * stamps give the log a clock of their own. No test depends on the outcome of another, but the one
 * for the installation file changes process-wide environment variables and unsets them at its end.
 */
#include "core/Decimal.h"
#include "core/Helpers.h"
#include "core/NumberFormat.h"
#include "core/Error.h"
#include "core/Prompts.h"
#include "core/RecordSet.h"
#include "core/RunLog.h"
#include "core/Settings.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <limits>

using namespace brevant;

// The exact-case search acts as a gate and the replacement itself ignores case. An empty search
// returns the text as it is instead of matching between the characters.
TEST(Helpers, ReemplazaTextoFollowsExactCaseTest)
{
    struct Case { const char* search; const char* repl; const char* text; const char* expected; };
    const Case cases[] = {
        {".xml", "", "A.XML", "A.XML"},        // only another case: unchanged
        {".xml", "", "A.xml.XML", "A"},        // exact case present: every case goes
        {" ", "", "AB C-1 2", "ABC-12"},
        {"x", "xx", "axb", "axxb"},            // replacement holding the search: one pass, terminates
        {"", "y", "abc", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReemplazaTexto(c.search, c.repl, c.text), QString::fromUtf8(c.expected)) << c.text;
}

// Both kinds of path separator are accepted. The extension goes in lower or upper case and also
// when doubled. A plain ReemplazaTexto of ".xml" would leave "FA-1021.XML" alone, because no
// exact-case match is present.
TEST(Helpers, NombreSinExtension)
{
    EXPECT_EQ(NombreSinExtension(QStringLiteral("C:\\Datos\\F001.xml")), QStringLiteral("F001"));
    EXPECT_EQ(NombreSinExtension(QStringLiteral("C:\\Datos\\SIN")), QStringLiteral("SIN"));
    EXPECT_EQ(NombreSinExtension(QStringLiteral("C:\\Datos\\a.xml.xml")), QStringLiteral("a"));
    EXPECT_EQ(NombreSinExtension(QStringLiteral("/srv/cfd/FA-1021.XML")), QStringLiteral("FA-1021"));
}

TEST(Helpers, FormatFloatPatterns)
{
    struct Case { const char* fmt; double v; const char* expected; };
    // Semicolons separate the sections for positive, negative and zero values. The value is
    // rounded before its section is chosen: -0.001 becomes 0.00 and loses its minus sign, and
    // 0.001 selects "cero". "#" drops a leading zero, so 0.5 gives ".500000", while "0" forces a
    // digit and grouping also applies to forced zeros, as in "000,005". NaN and infinity bypass
    // the pattern.
    const Case cases[] = {
        {"$#,0.00;-$#,0.00", 1234567.891, "$1,234,567.89"},
        {"$#,0.00;-$#,0.00", -1234.5, "-$1,234.50"},
        {"$#,0.00;-$#,0.00", 0, "$0.00"},
        {"$#,0.00;-$#,0.00", -0.001, "$0.00"},
        {"#.000000", 1160, "1160.000000"},
        {"#.000000", 0.5, ".500000"},
        {"#.000000", -12.25, "-12.250000"},
        {"0.00", 999.999, "1000.00"},
        {"0.00", 0.004, "0.00"},
        {"0.00", 0.125, "0.13"},
        {"$ #,##0.00", 0, "$ 0.00"},
        {"0.##", 1.0, "1"},
        {"0.##", 1.5, "1.5"},
        {"\"Folio \"000", 7, "Folio 007"},
        {"000,000", 5, "000,005"},
        {"#,##0.00", 1234567.006, "1,234,567.01"},
        {"0.00", 1e17, "100000000000000000.00"},
        {"0.00", -2147483648.5, "-2147483648.50"},
        {"0.00", std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {"0.00", -std::numeric_limits<double>::infinity(), "-INF"},
        {"0.00;(0.00);cero", 0.001, "cero"},
        {"0.00;(0.00);cero", -3, "(3.00)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.fmt), c.v), QString::fromUtf8(c.expected)) << c.fmt << " " << c.v;
    // The optional third argument replaces the decimal separator in the output; the pattern itself
    // is still written with a point.
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), 1234.5, QLatin1Char(',')), QStringLiteral("1234,50"));
}

TEST(Decimal, ExactParseAndShortestText)
{
    EXPECT_EQ(Decimal::parse(QStringLiteral("1000.50"))->toString(), QStringLiteral("1000.5"));
    EXPECT_EQ(Decimal::parse(QStringLiteral("1000.00"))->toString(), QStringLiteral("1000"));
    EXPECT_EQ(Decimal::parse(QStringLiteral("0.16"))->toString(), QStringLiteral("0.16"));
    EXPECT_EQ(Decimal::parse(QStringLiteral("-0.0001"))->toString(), QStringLiteral("-0.0001"));
    // units() is the value scaled by ten thousand, so four decimals fit exactly:
    // 12345678901234.1234 becomes 123456789012341234. A double could not hold all eighteen digits.
    EXPECT_EQ(Decimal::parse(QStringLiteral("12345678901234.1234"))->units(), 123456789012341234LL);
    // Exponents, letters and a null text give no value, so a caller must test the result before
    // dereferencing it.
    EXPECT_FALSE(Decimal::parse(QStringLiteral("1e3")));
    EXPECT_FALSE(Decimal::parse(QStringLiteral("abc")));
    EXPECT_FALSE(Decimal::parse(QString()));
}

TEST(Decimal, HalfCentBoundariesRoundUpOnTheDecimalValue)
{
    // Every half cent read as an amount is read (the nearest double to its text), for small and large whole
    // parts: binary rounding would send about half of them down (2.675 lies just below 2.675).
    for (const qint64 whole : {0LL, 1LL, 2LL, 1234LL, 2147483647LL, 99999999999LL}) {
        for (int c = 0; c < 100; ++c) {
            const QString base = QStringLiteral("%1.%2").arg(whole).arg(c, 2, 10, QLatin1Char('0'));
            // Counts in whole cents so that a carry reaches the integer part: whole 1 and c 99
            // give up = 200, hence "2.00" as the rounding of 1.995. The 64-bit type matters, since
            // 2147483647 * 100 does not fit in 32 bits.
            const qint64 up = whole * 100 + c + 1;
            const QString upper = QStringLiteral("%1.%2").arg(up / 100).arg(up % 100, 2, 10, QLatin1Char('0'));
            const double half = (base + QLatin1Char('5')).toDouble();
            // One ten-thousandth under the half cent must go down: 1.9949 gives "1.99". This
            // catches a rounding that goes first to three decimals and then to two.
            const double below = (base + QStringLiteral("49")).toDouble();
            EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), half), upper) << base.toStdString();
            // Negative amounts round away from zero, mirroring the positive ones. The sign is
            // expected even for the smallest case, because -0.005 gives "-0.01" and not zero.
            EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), -half), QLatin1Char('-') + upper) << base.toStdString();
            EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), below), base) << base.toStdString();
            // Near 99999999999.995 neighbouring doubles lie about 0.000015 apart, well under the
            // 0.0001 step of Decimal, so rounding to four decimals still recovers the amount as
            // written.
            EXPECT_EQ(Decimal::fromDouble(half), *Decimal::parse(base + QLatin1Char('5'))) << base.toStdString();
        }
    }
    struct Case { double v; const char* fmt; const char* wait; };
    // The same rule at other precisions and with sections: -0.005 rounds to -0.01 and takes the
    // negative section, whereas 0.0049 rounds to zero and takes the third.
    const Case cases[] = {
        {1.00005, "0.0000", "1.0001"},   {0.5, "0", "1"},          {2.5, "0", "3"},
        {1234567.125, "#,##0.00", "1,234,567.13"}, {0.000049, "0.0000", "0.0000"},
        {-0.005, "0.00;(0.00);cero", "(0.01)"},     {0.0049, "0.00;(0.00);cero", "cero"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromLatin1(c.fmt), c.v), QString::fromLatin1(c.wait)) << c.v;
    // fromDouble keeps four decimals and rounds a fifth digit of 5 away from zero, in both signs.
    EXPECT_EQ(Decimal::fromDouble(1.00005).toString(), QStringLiteral("1.0001"));
    EXPECT_EQ(Decimal::fromDouble(-2.00015).toString(), QStringLiteral("-2.0002"));
}

TEST(RecordSet, NestedTablesFollowTheirParent)
{
    // A field of kind Table carries its own column definitions in children. It stands second in
    // the parent, which is why its rows are reached below with index 1.
    FieldDef customs{QStringLiteral("InformacionAduanera"), FieldKind::Table};
    customs.children = {{QStringLiteral("numero"), FieldKind::Text, 31}};
    MemoryRecordSet concepts(QStringLiteral("Concepto"),
                             {{QStringLiteral("descripcion"), FieldKind::Text, 5}, customs});
    concepts.appendRow();
    concepts.setValue(QStringLiteral("DESCRIPCION"), QStringLiteral("Tornillo largo"));
    // childTable gives the nested rows of the current parent row, here the one just appended, so
    // both "P-" rows belong to the first concept.
    MemoryRecordSet& c1 = concepts.childTable(1);
    c1.appendRow();
    c1.setValue(0, QStringLiteral("P-1"));
    c1.appendRow();
    c1.setValue(0, QStringLiteral("P-2"));
    // The new parent row starts with an empty nested table; the earlier rows stay with the first
    // concept.
    concepts.appendRow();
    concepts.setValue(0, QStringLiteral("Tuerca"));

    // The follower is fetched once, while the parent stands on its second row, and is not fetched
    // again. The checks below rely on it switching rows and returning to its first record whenever
    // the parent moves. Names are matched without regard to case.
    RecordSet* follower = concepts.child(QStringLiteral("informacionaduanera"));
    ASSERT_NE(follower, nullptr);
    ASSERT_TRUE(concepts.first());
    EXPECT_EQ(concepts.text(QStringLiteral("Descripcion")), QStringLiteral("Tornillo largo")); // never cut to the width
    EXPECT_EQ(follower->recordCount(), 2);
    EXPECT_EQ(follower->text(QStringLiteral("NUMERO")), QStringLiteral("P-1"));
    follower->next();
    EXPECT_EQ(follower->text(0), QStringLiteral("P-2"));
    ASSERT_TRUE(concepts.next());
    EXPECT_EQ(follower->recordCount(), 0);
    EXPECT_TRUE(follower->eof());
    // Moving past the last row returns false and leaves the set at eof.
    EXPECT_FALSE(concepts.next());
    EXPECT_TRUE(concepts.eof());
    EXPECT_EQ(concepts.fieldIndex(QStringLiteral("nada")), -1);
}

// ---- run log

TEST(RunLog, FiveThousandLineRuleAndMidnightStamp)
{
    RunLog log;
    const QDateTime t(QDate(2026, 3, 4), QTime(13, 5, 9));
    // The clock is held by reference to a local, which must outlive the log's use of it.
    log.setClock([&] { return t; });
    for (int i = 0; i < 5000; ++i)
        log.EscribeLog(QStringLiteral("l"));
    EXPECT_EQ(log.size(), 5000);
    // The limit is checked before a line is added and only a list longer than 5000 is emptied.
    // This line finds exactly 5000 and stays; the next finds 5001, clears them and becomes the
    // sole entry.
    log.EscribeLog(QStringLiteral("5001"));
    EXPECT_EQ(log.size(), 5001);
    log.EscribeLog(QStringLiteral("nueva"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.lines()[0], QStringLiteral("nueva ") + RunLog::timestamp(t));

    const QDateTime midnight(QDate(2026, 3, 4), QTime(0, 0));
    const QString noTime = RunLog::timestamp(midnight);
    // The expected text comes from the system locale, so the test holds under any regional date
    // format.
    EXPECT_EQ(noTime, QLocale::system().toString(midnight.date(), QLocale::ShortFormat));
    EXPECT_TRUE(RunLog::timestamp(midnight.addSecs(1)).startsWith(noTime + QLatin1Char(' ')));
    // A clock that crosses midnight within the cached second still drops the time.
    RunLog l2;
    // The two entries are one millisecond apart, at 23:59:59.999 and 00:00. A stamp reused because
    // less than a second had passed would put the previous day on the second line.
    QDateTime now = midnight.addMSecs(-1);
    l2.setClock([&] { return now; });
    l2.EscribeLog(QStringLiteral("a"));
    now = midnight;
    l2.EscribeLog(QStringLiteral("b"));
    EXPECT_EQ(l2.lines()[1], QStringLiteral("b ") + noTime);
}

TEST(RunLog, SavedCrLfInCodePageAndReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LogBrevantInvoice.txt"));
    RunLog empty;
    {
        // The enclosing block closes the file, flushing its content, before saveTo writes to the
        // same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anterior\r\n");
    }
    empty.saveTo(path); // a run that logged nothing replaces the previous file with an empty one
    EXPECT_EQ(QFileInfo(path).size(), 0);
    RunLog log;
    log.setClock([] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); });
    log.EscribeLog(QStringLiteral("Inicia Envio Mail"));
    log.EscribeLog(QStringLiteral("Contraseña rechazada"));
    log.saveTo(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    EXPECT_TRUE(data.startsWith("Inicia Envio Mail "));
    // The literal is split because the "a" would otherwise be read as a further hex digit of the
    // escape.
    EXPECT_TRUE(data.contains("Contrase\xf1" "a rechazada"));
    // Two entries give two line ends, so the last line is terminated as well.
    EXPECT_EQ(data.count("\r\n"), 2);
    EXPECT_FALSE(data.startsWith("\xef\xbb\xbf"));
    // A missing folder is reported with an exception, not created.
    EXPECT_THROW(log.saveTo(dir.filePath(QStringLiteral("no/existe/log.txt"))), Error);
}

// Each process's log moves the earlier ones along, ten at most; a long-running one appends what it
// logged since its last save, also after the list was emptied at 5000 lines.
TEST(RunLog, EarlierLogsAreKeptAndAServiceAppends)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LogBrevantInvoice.txt"));
    // An unreadable file yields a marker text instead of an empty one, so a missing log cannot
    // pass for an empty log.
    const auto text = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("<none>");
    };
    EXPECT_EQ(RunLog::historyFile(path, 3), dir.filePath(QStringLiteral("LogBrevantInvoice.3.txt")));
    // A new RunLog stands for a new process. After twelve runs the plain name holds run 12,
    // numbers 1 to 10 hold runs 11 down to 2, and run 1 has dropped off.
    for (int run = 1; run <= 12; ++run) {
        RunLog log;
        log.EscribeLog(QStringLiteral("corrida %1").arg(run));
        log.saveKeepingHistory(path);
    }
    EXPECT_TRUE(text(path).startsWith(QStringLiteral("corrida 12 ")));
    EXPECT_TRUE(text(RunLog::historyFile(path, 1)).startsWith(QStringLiteral("corrida 11 ")));
    EXPECT_TRUE(text(RunLog::historyFile(path, 10)).startsWith(QStringLiteral("corrida 2 ")));
    EXPECT_FALSE(QFileInfo::exists(RunLog::historyFile(path, 11)));

    RunLog service;
    service.EscribeLog(QStringLiteral("pasada 1"));
    service.saveKeepingHistory(path);
    // The list already holds "pasada 1", so 5000 of these lines bring it to 5001 and the last one
    // empties it. With "pasada 2", two unsaved lines remain; added to the one already in the file,
    // they make the three line ends checked below.
    for (int i = 0; i < 5001; ++i)
        service.EscribeLog(QStringLiteral("relleno"));
    service.EscribeLog(QStringLiteral("pasada 2")); // empties the list first
    service.saveKeepingHistory(path);
    const QString t = text(path);
    EXPECT_TRUE(t.startsWith(QStringLiteral("pasada 1 ")));
    EXPECT_TRUE(t.contains(QStringLiteral("\r\npasada 2 ")));
    EXPECT_EQ(t.count(QStringLiteral("\r\n")), 3); // the 5000-line rule dropped what was not saved yet
    // Only the first save of an object shifts the history. Had the second save shifted it too,
    // "corrida 12" would now be in number 2.
    EXPECT_TRUE(text(RunLog::historyFile(path, 1)).startsWith(QStringLiteral("corrida 12 ")));
}

// ---- settings store

TEST(Settings, MissingEmptyAskOnceAndFailuresNameTheStore)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("s.ini"));
    SettingsStore s(ini);
    EXPECT_EQ(s.LeeRegistro(QStringLiteral("Local")), QString());
    HeadlessPrompts p;
    p.answerInput = QStringLiteral("60000");
    const QString name = QStringLiteral("Milisegundos para proceso automatico");
    EXPECT_EQ(s.LeeRegistro(name, true, &p), QStringLiteral("60000"));
    // A different answer is prepared so that getting 60000 proves the value came from the store.
    p.answerInput = QStringLiteral("otro");
    EXPECT_EQ(s.LeeRegistro(name, true, &p), QStringLiteral("60000")); // no second question
    // Cancelled: the empty text is stored and returned.
    HeadlessPrompts cancel;
    // The stored value is emptied first, since 60000 would be returned without any question.
    s.EscribeRegistro(name, QString());
    EXPECT_EQ(s.LeeRegistro(name, true, &cancel), QString());
    s.EscribeRegistro(QStringLiteral("EnvioAutomatico"), QStringLiteral("T"));
    // Reading through a separate QSettings while the store is still alive shows that the write has
    // reached the file, under the program's own group.
    QSettings raw(ini, QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("BrevantInvoice/EnvioAutomatico")).toString(), QStringLiteral("T"));

    // A store that is a folder: reads and writes fail with the store's name.
    const QString folder = dir.filePath(QStringLiteral("carpeta.ini"));
    // A folder in place of the file makes opening fail whatever rights the user running the tests
    // has.
    QDir().mkpath(folder);
    SettingsStore broken(folder);
    for (auto op : {std::function<void()>([&] { broken.LeeRegistro(QStringLiteral("Empresa")); }),
                    std::function<void()>([&] { broken.EscribeRegistro(QStringLiteral("Empresa"), QStringLiteral("A")); })}) {
        try {
            op();
            ADD_FAILURE() << "no error";
        } catch (const SettingsError& e) {
            EXPECT_TRUE(e.message().contains(folder)) << e.message().toStdString();
        }
    }
}

TEST(Settings, HandWrittenValuesReadAsWrittenAndWritesKeepTheRest)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("s.ini"));
    // As an installer or a person writes it: CRLF, comments, blanks round "=", another group, code-page bytes.
    test::writeFile(ini, "; escrito a mano\r\n[Otro]\r\nEmpresa=no es esta\r\n\r\n[BrevantInvoice]\r\n"
                   "xtrFile=C:\\Datos\\T.xtr\r\nEmpresa = Comercializadora, S.A.\r\nDirectorioDatos=D:\\Datos;2026\r\n"
                   "Tipodoc=\"1\"\r\nMilisegundos para proceso automatico=60000\r\nlocal=Compa\xf1\xed" "a\r\n");
    SettingsStore s(ini);
    struct Case {
        const char* name;
        QString wait;
    };
    // Backslashes, commas and semicolons are part of the value here, whereas QSettings would read
    // them as escapes, list separators and comments. Blanks round "=" and enclosing quotes are
    // dropped, and the Empresa of the other group is ignored.
    const Case read[] = {
        {"xtrFile", QStringLiteral("C:\\Datos\\T.xtr")},
        {"Empresa", QStringLiteral("Comercializadora, S.A.")},
        {"DirectorioDatos", QStringLiteral("D:\\Datos;2026")},
        {"Tipodoc", QStringLiteral("1")},
        {"Milisegundos para proceso automatico", QStringLiteral("60000")},
        {"Local", QStringLiteral("Compañía")}, // names compare without case, as the registry's do
        {"EnvioAutomatico", QString()},
    };
    for (const Case& c : read)
        EXPECT_EQ(s.LeeRegistro(QString::fromLatin1(c.name)), c.wait) << c.name;

    // What the program writes reads back unchanged, and every other line stays as it was.
    const QString written[] = {QStringLiteral("\\\\servidor\\datos\\"), QStringLiteral(" con blancos "),
                                QStringLiteral("\"entre comillas\""), QStringLiteral("a=b;c,d"), QStringLiteral("\""),
                                QStringLiteral("\"\"")};
    // Empresa already has a line, which is rewritten, while EnvioAutomatico has none at first and
    // must be added. The values are those a careless writer would damage: a trailing backslash,
    // outer blanks, and quotes that could be stripped on reading.
    for (const QString& v : written) {
        s.EscribeRegistro(QStringLiteral("Empresa"), v);
        s.EscribeRegistro(QStringLiteral("EnvioAutomatico"), v);
        EXPECT_EQ(s.LeeRegistro(QStringLiteral("Empresa")), v);
        EXPECT_EQ(s.LeeRegistro(QStringLiteral("EnvioAutomatico")), v);
    }
    EXPECT_EQ(s.LeeRegistro(QStringLiteral("xtrFile")), QStringLiteral("C:\\Datos\\T.xtr"));
    const QByteArray text = test::readFile(ini);
    EXPECT_TRUE(text.startsWith("; escrito a mano\r\n[Otro]\r\nEmpresa=no es esta\r\n")) << text.constData();
    // One match is the line in the other group and one is the program's own, so repeated writes
    // replace the line and do not add duplicates.
    EXPECT_EQ(text.count("Empresa="), 2);
    // A value with a line break would spill into a second line of the file, so it is refused.
    EXPECT_THROW(s.EscribeRegistro(QStringLiteral("Empresa"), QStringLiteral("dos\nlineas")), SettingsError);

    // The installation file is read the same way.
    test::writeFile(dir.filePath(QStringLiteral("i.ini")), "[Red]\nArchivoCA=C:\\Certs\\ca.pem\n[Splash]\nContacto=a@b.mx, 55;1\n");
    InstallationSettings inst(dir.filePath(QStringLiteral("i.ini")));
    EXPECT_EQ(inst.value(QStringLiteral("Red/ArchivoCA")), QStringLiteral("C:\\Certs\\ca.pem"));
    EXPECT_EQ(inst.value(QStringLiteral("Splash/Contacto")), QStringLiteral("a@b.mx, 55;1"));
    EXPECT_EQ(inst.value(QStringLiteral("Splash/Otro"), QStringLiteral("x")), QStringLiteral("x"));
}

TEST(Settings, InstallationFileBesideTheStoreOrNamed)
{
    QTemporaryDir dir;
    qputenv("BREVANT_SETTINGS", dir.filePath(QStringLiteral("s.ini")).toLocal8Bit());
    // Cleared first, because a value inherited from the environment would take precedence over the
    // folder of the store.
    qunsetenv("BREVANT_INSTALACION");
    EXPECT_EQ(InstallationSettings::defaultPath(), dir.filePath(QStringLiteral("BrevantInvoiceInstalacion.ini")));
    const QString named = dir.filePath(QStringLiteral("i.ini"));
    qputenv("BREVANT_INSTALACION", named.toLocal8Bit());
    EXPECT_EQ(InstallationSettings::defaultPath(), named);
    {
        QFile f(named);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Red]\nTiempoEspera=abc\nTiempoConexion=15000\n");
    }
    // The default constructor takes its path from defaultPath, so the variable must be set before
    // this point.
    InstallationSettings inst;
    EXPECT_EQ(inst.intValue(QStringLiteral("Red/TiempoConexion"), 1), 15000);
    // Text that is not a number falls back to the default given by the caller.
    EXPECT_EQ(inst.intValue(QStringLiteral("Red/TiempoEspera"), 30000), 30000);
    EXPECT_EQ(inst.value(QStringLiteral("Correo/Remitente")), QString()); // no built-in sender
    // The variables belong to the whole process and would redirect the settings of tests run
    // afterwards.
    qunsetenv("BREVANT_INSTALACION");
    qunsetenv("BREVANT_SETTINGS");
}

TEST(Helpers, InformacionVersion)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plano.txt"));
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("sin version");
    }
    for (const QString& file : {plain, dir.filePath(QStringLiteral("no-existe"))}) {
        // The list starts with a stray entry to show that earlier content is discarded and not
        // appended to. A file without version data and a missing file give the same ten markers.
        QStringList list{QStringLiteral("basura")};
        InformacionVersion(file, list);
        EXPECT_EQ(list, QStringList(10, InformationNotAvailable));
    }
    QStringList list;
    InformacionVersion(test::binaryPath(), list);
    ASSERT_EQ(list.size(), 10);
    EXPECT_NE(list[2], InformationNotAvailable);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)*$")).match(list[2]).hasMatch()) << list[2].toStdString();
    EXPECT_EQ(list[0], QStringLiteral("BrevantSys"));
    // Entries are filled one by one: a field absent from the binary holds the marker even though
    // others were found.
    EXPECT_EQ(list[5], InformationNotAvailable); // LegalTradeMarks
    EXPECT_EQ(list[9], InformationNotAvailable); // Comments
}
