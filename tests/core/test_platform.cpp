// The operating system seam as Linux builds it: durable replacement, file identity, owner-only
// files, the inter-process lock and the stop request.
#include "core/Platform.h"
#include "core/Platform_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brevant::platform;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void put(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 0777;
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Runs body in a child process; its exit code comes back (-signal when a signal ended it).
template <class F>
int inChild(F body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

} // namespace

TEST(PendingFile, ReplacesWholeAndKeepsTheOldFileWhenTheWriteFails)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.pdf"));
    put(target, "old contents");

    QString error;
    ASSERT_TRUE(writeFileAtomically(target, "new contents", &error)) << error.toStdString();
    EXPECT_EQ(readAll(target), "new contents");

    // A file size limit makes the write fail part-way, as a full disk does.
    const int rc = inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QString why;
        const bool ok = writeFileAtomically(target, QByteArray(1 << 20, 'x'), &why);
        return ok ? 0 : why.isEmpty() ? 2 : 1;
    });
    EXPECT_EQ(rc, 1) << "the failure must be reported with a reason";
    EXPECT_EQ(readAll(target), "new contents");
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.pdf")}) << "no temporary file is left";

    // A writer killed halfway leaves nothing beside the target.
    EXPECT_EQ(inChild([&] {
                  auto* pending = new PendingFile(target);
                  pending->write("half");
                  pending->sync();
                  ::_exit(0);
                  return 0;
              }),
              0);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.pdf")});

    // Dropped before commit: the target is untouched and nothing is left beside it.
    {
        PendingFile pending(target);
        ASSERT_TRUE(pending.isOpen());
        ASSERT_TRUE(pending.write("abandoned"));
        ASSERT_TRUE(pending.sync());
    }
    EXPECT_EQ(readAll(target), "new contents");
    EXPECT_EQ(entries(dir.path()).size(), 1);

    EXPECT_FALSE(writeFileAtomically(dir.filePath(QStringLiteral("no/such/folder/x")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PendingFile, AGroupIsSyncedThenCommittedAndALibraryMayWriteByName)
{
    QTemporaryDir dir;
    std::vector<std::unique_ptr<PendingFile>> group;
    for (const char* name : {"a.pdf", "b.xml"}) {
        group.push_back(std::make_unique<PendingFile>(dir.filePath(QString::fromLatin1(name))));
        ASSERT_TRUE(group.back()->write(QByteArray(name) + " body"));
    }
    // A writer that only takes a file name (a spreadsheet library) fills a released file.
    group.push_back(std::make_unique<PendingFile>(dir.filePath(QStringLiteral("c.xlsx"))));
    group.back()->release();
    put(group.back()->tempPath(), "by name");

    for (auto& f : group)
        ASSERT_TRUE(f->sync()) << f->errorString().toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.pdf")))) << "nothing is in place before commit";
    for (auto& f : group)
        ASSERT_TRUE(f->commit()) << f->errorString().toStdString();
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("a.pdf"))), "a.pdf body");
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("b.xml"))), "b.xml body");
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("c.xlsx"))), "by name");
    EXPECT_EQ(entries(dir.path()).size(), 3);
}

// Many files of two folders go in with one commit, half of them written on the group's thread;
// nothing shows before it; a member that cannot be written or go in fails alone with its reason;
// what a group did not commit leaves nothing behind.
TEST(PendingGroup, FilesGoInTogetherAndAFailureStaysWithItsFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("b")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("gone")));
    PendingGroup group;
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        names << dir.filePath(QStringLiteral("%1/f%2.pdf").arg(i % 2 ? QStringLiteral("b") : QStringLiteral(".")).arg(i));
        if (i % 3 == 0) {
            ASSERT_TRUE(writeFileAtomically(names.back(), "body " + QByteArray::number(i), nullptr,
                                            PendingFile::Mode::Usual, &group));
            EXPECT_EQ(group.size(), i + 1);
            continue;
        }
        auto f = std::make_unique<PendingFile>(names.back());
        ASSERT_TRUE(f->write("body " + QByteArray::number(i)));
        EXPECT_EQ(group.adopt(std::move(f)), i);
    }
    // Written later into a folder that is not there.
    writeFileAtomically(dir.filePath(QStringLiteral("none/y.pdf")), "never", nullptr, PendingFile::Mode::Usual, &group);
    const int y = group.size() - 1;
    // A library's file, filled by name.
    auto byName = std::make_unique<PendingFile>(dir.filePath(QStringLiteral("c.xlsx")));
    byName->release();
    put(byName->tempPath(), "by name");
    const int c = group.adopt(std::move(byName));
    // Its folder goes away before the commit.
    auto lost = std::make_unique<PendingFile>(dir.filePath(QStringLiteral("gone/x.pdf")));
    ASSERT_TRUE(lost->write("lost"));
    const int x = group.adopt(std::move(lost));
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("gone")));

    for (const QString& n : names)
        EXPECT_FALSE(QFile::exists(n)) << "nothing is in place before the commit";
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("c.xlsx"))));
    EXPECT_FALSE(group.commit());
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(group.committed(i)) << group.errorString(i).toStdString();
        EXPECT_EQ(readAll(names[i]), "body " + QByteArray::number(i));
    }
    EXPECT_TRUE(group.committed(c));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("c.xlsx"))), "by name");
    for (int failed : {x, y}) {
        EXPECT_FALSE(group.committed(failed));
        EXPECT_FALSE(group.errorString(failed).isEmpty());
    }
    EXPECT_EQ(entries(dir.path()).size(), 21);
    EXPECT_EQ(entries(dir.filePath(QStringLiteral("b"))).size(), 20);

    // Dropped before its commit, a group leaves no file, named or not.
    group.clear();
    for (const char* name : {"d.pdf", "e.xls"}) {
        auto f = std::make_unique<PendingFile>(dir.filePath(QString::fromLatin1(name)));
        f->write("never");
        f->release();
        group.adopt(std::move(f));
    }
    group.clear();
    EXPECT_EQ(entries(dir.path()).size(), 21);
}

TEST(PendingFile, ModesFromCreationAndTheFirstNewFileWins)
{
    QTemporaryDir dir;
    const mode_t oldMask = ::umask(0);

    // Owner-only is the mode the temporary file is created with, before a byte is written.
    const QString key = dir.filePath(QStringLiteral("clave.key"));
    {
        PendingFile pending(key, PendingFile::Mode::OwnerOnly);
        ASSERT_TRUE(pending.isOpen());
        ASSERT_TRUE(pending.write("first"));
        pending.release();
        EXPECT_EQ(modeOf(pending.tempPath()), 0600u);
        ASSERT_TRUE(pending.commitNew());
    }
    EXPECT_EQ(modeOf(key), 0600u);
    EXPECT_TRUE(isOwnerOnly(key));
    {
        PendingFile second(key, PendingFile::Mode::OwnerOnly);
        ASSERT_TRUE(second.write("second"));
        EXPECT_FALSE(second.commitNew());
        EXPECT_TRUE(second.alreadyExists());
    }
    EXPECT_EQ(readAll(key), "first");
    EXPECT_EQ(entries(dir.path()).size(), 1);

    ::chmod(QFile::encodeName(key).constData(), 0640);
    QString why;
    EXPECT_FALSE(isOwnerOnly(key, &why));
    EXPECT_EQ(why, QStringLiteral("modo 0640"));

    // A replacement keeps the mode of the file it replaces; a new file gets the usual one.
    ::umask(022);
    const QString shared = dir.filePath(QStringLiteral("shared.txt"));
    put(shared, "x");
    ::chmod(QFile::encodeName(shared).constData(), 0664);
    ASSERT_TRUE(writeFileAtomically(shared, "y", nullptr));
    EXPECT_EQ(modeOf(shared), 0664u);
    const QString fresh = dir.filePath(QStringLiteral("fresh.txt"));
    ASSERT_TRUE(writeFileAtomically(fresh, "z", nullptr));
    EXPECT_EQ(modeOf(fresh), 0644u);

    // A symbolic link stays a link: the file it points to is replaced.
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(fresh, link));
    ASSERT_TRUE(writeFileAtomically(link, "through the link", nullptr));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(fresh), "through the link");

    // A private folder is private from its creation.
    ::umask(0);
    EXPECT_TRUE(makeDirectory(dir.filePath(QStringLiteral("private")), PendingFile::Mode::OwnerOnly));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("private"))), 0700u);
    EXPECT_TRUE(makeDirectory(dir.filePath(QStringLiteral("private")), PendingFile::Mode::OwnerOnly)) << "an existing folder is fine";
    EXPECT_FALSE(makeDirectory(key, PendingFile::Mode::Usual, &why)) << "a file is no folder";
    ::umask(oldMask);
}

TEST(Platform, SameFileFollowsLinksAndSpellings)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.xls"));
    const QString twin = dir.filePath(QStringLiteral("twin.xls"));
    put(a, "same bytes");
    put(twin, "same bytes");
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(dir.filePath(QStringLiteral("hard.xls"))).constData()), 0);
    ASSERT_TRUE(QFile::link(a, dir.filePath(QStringLiteral("soft.xls"))));

    const struct {
        QString other;
        bool same;
    } cases[] = {
        {a, true},
        {dir.path() + QStringLiteral("/./a.xls"), true},
        {dir.path() + QStringLiteral("//a.xls"), true},
        {dir.filePath(QStringLiteral("hard.xls")), true},
        {dir.filePath(QStringLiteral("soft.xls")), true},
        {twin, false},
        {dir.filePath(QStringLiteral("missing.xls")), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sameFile(a, c.other), c.same) << c.other.toStdString();
}

TEST(FileLock, ExcludesOtherProcessesAndIsFreedWhenTheHolderDies)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pasada.lock"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        FileLock lock(path);
        const char ok = lock.tryLock() ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ASSERT_EQ(got, 'y');

    FileLock mine(path);
    EXPECT_FALSE(mine.tryLock(std::chrono::milliseconds(100)));
    EXPECT_FALSE(mine.isLocked());
    EXPECT_TRUE(mine.holder().startsWith(QStringLiteral("pid %1, ").arg(holder))) << mine.holder().toStdString();

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(mine.tryLock(std::chrono::seconds(10)));
    EXPECT_TRUE(mine.holder().startsWith(QStringLiteral("pid %1, ").arg(::getpid())));

    // Two objects of one process exclude each other too; unlocking frees it at once.
    FileLock second(path);
    EXPECT_FALSE(second.tryLock());
    mine.unlock();
    EXPECT_TRUE(second.tryLock());
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(StopRequest, SigtermSetsTheFlagAndWakesTheEventLoop)
{
    int calls = 0;
    {
        StopRequest stop([&] {
            ++calls;
            QCoreApplication::quit();
        });
        EXPECT_FALSE(stop.requested());
        ::raise(SIGTERM);
        EXPECT_TRUE(stop.requested()) << "the pass sees the request before the event loop runs";
        ::raise(SIGINT);
        QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QCoreApplication::exec(), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1) << "the callback runs once for several signals";
    }
    // Afterwards SIGTERM ends the program again.
    EXPECT_EQ(inChild([] {
                  { StopRequest passing; }
                  ::raise(SIGTERM);
                  return 0;
              }),
              -SIGTERM);
}

TEST(Platform, ProgramPathMemoryAndVersion)
{
    EXPECT_TRUE(sameFile(programPath(), QStringLiteral("/proc/self/exe")));
    EXPECT_GT(residentBytes(), 1 << 20);
    const QStringList v = versionStrings(programPath(), {QStringLiteral("FileVersion"), QStringLiteral("Comments")});
    ASSERT_EQ(v.size(), 2);
    EXPECT_FALSE(v[0].isEmpty());
    EXPECT_TRUE(v[1].isNull());
}

TEST(Platform, NetworkFileSystemsAreToldFromLocalOnes)
{
    struct Case {
        unsigned long long type;
        const char* fuse;
        const char* wait; // empty: local
    };
    const Case cases[] = {
        {0x6969, "", "NFS"},          {0xFF534D42, "", "CIFS"},        {0xFE534D42, "", "SMB2"}, {0x517B, "", "SMB"},
        {0x65735546, "fuse.sshfs", "sshfs"}, {0x65735546, "fuse.rclone", "rclone"},
        {0x65735546, "fuse.encfs", ""}, // FUSE on the same machine
        {0xEF53, "", ""},             {0x01021994, "", ""},            {0x9123683E, "", ""}, // ext4, tmpfs, btrfs
    };
    for (const Case& c : cases)
        EXPECT_EQ(brevant::platform::detail::networkFileSystemName(c.type, QString::fromLatin1(c.fuse)), QString::fromLatin1(c.wait))
            << std::hex << c.type << " " << c.fuse;
    // A local folder, and one not made yet (its nearest existing parent decides).
    QTemporaryDir dir;
    QString type = QStringLiteral("x");
    EXPECT_FALSE(brevant::platform::isNetworkFileSystem(dir.path(), &type));
    EXPECT_TRUE(type.isEmpty());
    EXPECT_FALSE(brevant::platform::isNetworkFileSystem(dir.filePath(QStringLiteral("datos/nuevos"))));
}
