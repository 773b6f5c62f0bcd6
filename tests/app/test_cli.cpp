#include <QFile>
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace brevant::test;

TEST(Cli, ExitCodesAndSettingsRoundTrip)
{
    Sandbox box;
    RunResult r = box.run({QStringLiteral("help")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("settings get NAME")));

    // An unknown command or value name: exit 2 and one line on standard error, nothing written.
    for (const QStringList& args : {QStringList{QStringLiteral("no-such-command")},
                                    QStringList{QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Nada")},
                                    QStringList{QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Nada"),
                                                QStringLiteral("1")}}) {
        r = box.run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(box.settingsFile()));

    r = box.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Milisegundos para proceso automatico"),
                 QStringLiteral("60000")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = box.run({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Milisegundos para proceso automatico")});
    EXPECT_EQ(r.out, QStringLiteral("60000\n"));
    // Every command leaves the run log file behind, even one that logged nothing.
    EXPECT_TRUE(QFile::exists(box.logFile()));
}

// Commands that draw nothing start without the GUI libraries (the dynamic loader's own trace says
// what it mapped); the others, and `help`'s listing of them, still work through the application part.
TEST(Cli, TextCommandsStartWithoutTheGuiLibraries)
{
    Sandbox box;
    QProcessEnvironment env = box.env();
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    struct Case {
        QStringList args;
        bool gui;
    };
    const Case cases[] = {
        {S({"help"}), false},
        {S({"letras", "1234.56"}), false},
        {S({"numero", "7"}), false},
        {S({"settings", "get", "Empresa"}), false},
        {S({"tipo", "list"}), true}, // the data module, which the application part holds
    };
    for (const Case& c : cases) {
        const RunResult r = runBrevant(c.args, env);
        EXPECT_EQ(r.err.contains(QStringLiteral("libQt6Gui.so")), c.gui) << c.args.join(' ').toStdString();
        if (!c.gui)
            EXPECT_FALSE(r.err.contains(QStringLiteral("libfontconfig"))) << c.args.join(' ').toStdString();
    }
    const RunResult help = box.run(S({"help"}));
    for (const char* listed : {"plantilla --formato FILE.rtm", "cfdi FILE.xml", "tipo list", "letras AMOUNT"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(listed))) << listed;
}

// Each failure says what went wrong, with the exit code the README gives; nothing is lost silently.
TEST(Cli, ErrorsSayWhatWentWrong)
{
    Sandbox box;
    writeFile(box.file(QStringLiteral("vacio.xml")), {});
    const struct {
        const char* name;
        QStringList args;
        int exitCode;
        const char* err;
    } cases[] = {
        {"option without value", {QStringLiteral("--empresa")}, 2, "--empresa espera el nombre de una empresa"},
        {"language number", {QStringLiteral("numero"), QStringLiteral("5"), QStringLiteral("--idioma"), QStringLiteral("999")}, 2,
         "--idioma 999 no es un idioma admitido"},
        {"empty CFDI",
         {QStringLiteral("cfdi"), box.file(QStringLiteral("vacio.xml")), QStringLiteral("--xtr"),
          sourcePath(QStringLiteral("data/Transformation.xtr"))},
         1, "el archivo está vacío"},
    };
    for (const auto& c : cases) {
        const RunResult r = box.run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << c.name << ": " << r.err.toStdString();
    }

    // An unreadable companies table is named as such, not as "no active company".
    const QString data = box.file(QStringLiteral("datos"));
    ASSERT_EQ(box.run({QStringLiteral("datos"), QStringLiteral("init"), data}).exitCode, 0);
    ASSERT_EQ(box.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("DirectorioDatos"), data}).exitCode, 0);
    ASSERT_EQ(box.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("xtrFile"), QStringLiteral("t.xtr")}).exitCode, 0);
    writeFile(data + QStringLiteral("/EmpresasIdIV.DB"), QByteArray(4096, 'x'));
    const RunResult type = box.run({QStringLiteral("tipo"), QStringLiteral("list")});
    EXPECT_EQ(type.exitCode, 1);
    EXPECT_TRUE(type.err.contains(QStringLiteral("EmpresasIdIV"))) << type.err.toStdString();
    EXPECT_FALSE(type.err.contains(QStringLiteral("No hay empresa activa"))) << type.err.toStdString();
}

TEST(Cli, SettingsFileThatIsNoSettingsIsKeptAside)
{
    Sandbox box;
    // UTF-16 as some editors save it: not one line of it reads as settings.
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) +
                             QByteArray(reinterpret_cast<const char*>(u"[BrevantInvoice]\r\nEmpresa=A\r\n"), 58);
    writeFile(box.settingsFile(), utf16);
    RunResult r = box.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Tipodoc"), QStringLiteral("3")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString copy = box.settingsFile() + QStringLiteral(".ilegible");
    EXPECT_TRUE(r.err.contains(copy)) << r.err.toStdString();
    EXPECT_EQ(readFile(copy), utf16);
    EXPECT_EQ(box.run({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Tipodoc")}).out, QStringLiteral("3\n"));

    // A file with one damaged line is still settings: the value is written and the run says so truly.
    writeFile(box.settingsFile(), "[BrevantInvoice]\nEmpresa=A\n=sin nombre\n[roto\n");
    r = box.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Tipodoc"), QStringLiteral("4")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(box.run({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Tipodoc")}).out, QStringLiteral("4\n"));
    EXPECT_EQ(box.run({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Empresa")}).out, QStringLiteral("A\n"));
}

// A settings file on a full device: the write fails with its reason, and the file is still whole.
TEST(Cli, SettingsOnAFullDeviceStayWhole)
{
    Sandbox box;
    const QString folder = box.file(QStringLiteral("lleno"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const SmallDevice disk(folder, QStringLiteral("64k"));
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    QProcessEnvironment e = box.env();
    e.insert(QStringLiteral("BREVANT_SETTINGS"), QDir(folder).filePath(QStringLiteral("settings.ini")));
    ASSERT_EQ(runBrevant(S({"settings", "set", "DirectorioDatos", "/datos/de/antes"}), e).exitCode, 0);
    const QByteArray before = readFile(QDir(folder).filePath(QStringLiteral("settings.ini")));
    disk.fill();
    const RunResult r = runBrevant(S({"settings", "set", "Empresa"}) << QString(3000, QLatin1Char('x')), e);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("settings.ini"))) << r.err.toStdString();
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("settings.ini"))), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), S({"relleno", "settings.ini"}));
    EXPECT_EQ(runBrevant(S({"settings", "get", "DirectorioDatos"}), e).out.trimmed(), QStringLiteral("/datos/de/antes"));
}
