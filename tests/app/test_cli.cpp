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

    EXPECT_EQ(box.run({QStringLiteral("no-such-command")}).exitCode, 2);
    EXPECT_EQ(box.run({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Nada")}).exitCode, 2);

    r = box.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Milisegundos para proceso automatico"),
                 QStringLiteral("60000")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = box.run({QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("Milisegundos para proceso automatico")});
    EXPECT_EQ(r.out, QStringLiteral("60000\n"));
    // Every command leaves the run log file behind, even one that logged nothing.
    EXPECT_TRUE(QFile::exists(box.logFile()));
}
