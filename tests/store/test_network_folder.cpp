// A data folder on a real SMB mount (Samba on 127.0.0.1, mounted through FUSE): SQLite's tables are
// refused there, before anything is written to the share, with a message that names the way to share.
#include "core/Platform.h"
#include "support/SmbShare.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace brevant::test;

TEST(NetworkFolder, ADataFolderOnAnSmbMountIsRefused)
{
    SmbShare smb;
    if (!smb.mounted())
        GTEST_SKIP() << smb.why().toStdString();
    QString type;
    EXPECT_TRUE(brevant::platform::isNetworkFileSystem(smb.throughMount(), &type));
    EXPECT_EQ(type, QStringLiteral("smbnetfs"));

    Sandbox box;
    const QString fresh = smb.throughMount() + QStringLiteral("/nueva");
    RunResult r = box.run({QStringLiteral("datos"), QStringLiteral("init"), fresh});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("está en un sistema de archivos de red (smbnetfs)"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Motor=postgresql"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(smb.served() + QStringLiteral("/nueva")));

    // Tables made on this machine and then put on the share are not opened there: nothing is written.
    const QString local = box.file(QStringLiteral("datos"));
    ASSERT_EQ(box.run({QStringLiteral("datos"), QStringLiteral("init"), local}).exitCode, 0);
    const QString servida = smb.served() + QStringLiteral("/copiada");
    ASSERT_TRUE(QDir().mkpath(servida));
    for (const QString& f : QDir(local).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(local).filePath(f), QDir(servida).filePath(f)));
    const QByteArray before = readFile(servida + QStringLiteral("/EmpresasIdIV.DB"));
    ASSERT_EQ(box.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("DirectorioDatos"),
                       smb.throughMount() + QStringLiteral("/copiada")})
                  .exitCode,
              0);
    ASSERT_EQ(box.run(S({"settings", "set", "xtrFile", "t.xtr"})).exitCode, 0);
    r = box.run(S({"empresa", "add", "Alfa"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("sistema de archivos de red (smbnetfs)"))) << r.err.toStdString();
    EXPECT_EQ(readFile(servida + QStringLiteral("/EmpresasIdIV.DB")), before);
    EXPECT_EQ(QDir(servida).entryList(QDir::Files).size(), 3); // no journal nor new table beside them
}
