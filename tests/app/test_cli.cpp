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
