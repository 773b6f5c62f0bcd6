// The parts of the platform seam that are the same on every system.
#include "core/Platform.h"
#include "core/Platform_p.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace brevant::platform {

namespace detail {

// Follows a chain of symbolic links to its end, which need not exist. After 32 hops it gives up,
// so a loop of links returns the path as it came.
QString finalTarget(const QString& path)
{
    QFileInfo info(path);
    for (int hops = 0; info.isSymLink() && hops < 32; ++hops)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

// The name stays in the target's folder, so putting the file in place is a rename within that
// folder. The number is padded to eight lower-case digits, the form isTempName() looks for; change
// both together.
QString tempNameFor(const QString& target)
{
    return target + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

QByteArray holderNote()
{
    return QStringLiteral("pid %1, %2, en %3 desde %4\n")
        .arg(processId())
        .arg(QFileInfo(programPath()).fileName(), QSysInfo::machineHostName(),
             QDateTime::currentDateTime().toString(Qt::ISODate))
        .toUtf8();
}

// Gives a null string for a type that is not in the lists, which callers must take as "not known
// to be a network".
QString networkFileSystemName(unsigned long long fsType, const QString& fuseType)
{
    struct Type {
        unsigned long long magic;
        const char* name;
    };
    static const Type types[] = {{0x6969, "NFS"}, {0x517B, "SMB"}, {0xFF534D42, "CIFS"}, {0xFE534D42, "SMB2"},
                                 {0x73757245, "Coda"}, {0x5346414F, "AFS"}, {0x01021997, "9P"}, {0x00C36400, "Ceph"},
                                 {0x0BD00BD0, "Lustre"}, {0x01161970, "GFS2"}, {0x7461636F, "OCFS2"}};
    for (const Type& t : types)
        if (fsType == t.magic)
            return QString::fromLatin1(t.name);
    // FUSE carries local file systems too: only the ones that reach another machine count.
    if (fsType == 0x65735546) {
        static const char* const red[] = {"sshfs", "rclone", "s3fs", "gcsfuse", "smbnetfs", "davfs", "curlftpfs", "glusterfs"};
        // The prefix is optional and the rest is matched by its beginning: "fuse.sshfs" gives
        // "sshfs", and a longer name such as "davfs2" is returned whole.
        const QString sub = fuseType.startsWith(QLatin1String("fuse.")) ? fuseType.mid(5) : fuseType;
        for (const char* r : red)
            if (sub.startsWith(QLatin1String(r)))
                return sub;
    }
    return {};
}

} // namespace detail

bool isTempName(const QString& fileName)
{
    // tempNameFor's form: the target's name, eight hexadecimal digits, ".tmp".
    static const QRegularExpression patron(QStringLiteral("^.+\\.[0-9a-f]{8}\\.tmp$"));
    return patron.match(fileName).hasMatch();
}

// The group's writer: one thread that takes the writes in order.
struct PendingGroup::Writer {
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> jobs;
    int busy = 0;
    bool stop = false;
    // Declared last on purpose: the thread starts during construction and run() uses the other
    // members at once, so they must exist by then.
    std::thread thread{[this] { run(); }};

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            // A stop does not drop queued work: the thread returns only once the queue is empty.
            wake.wait(lock, [this] { return stop || !jobs.empty(); });
            if (jobs.empty())
                return;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            // The job runs without the mutex, so that add() can queue more meanwhile.
            lock.unlock();
            job();
            lock.lock();
            // busy counts queued and running jobs. An empty queue alone would not do for
            // waitIdle(), since the last job has left it while still running.
            if (--busy == 0)
                idle.notify_all();
        }
    }
    void add(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
            ++busy;
        }
        wake.notify_one();
    }
    void waitIdle()
    {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return busy == 0; });
    }
    ~Writer()
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_one();
        thread.join();
    }
};

PendingGroup::PendingGroup() = default;

PendingGroup::~PendingGroup()
{
    // Queued jobs write into the members through plain pointers, so they end before the members
    // go.
    waitForWrites();
}

int PendingGroup::adopt(std::unique_ptr<PendingFile> file)
{
    auto m = std::make_unique<Member>();
    // Read before the move on the next line, which leaves file null.
    m->target = file->target();
    m->file = std::move(file);
    m_members.push_back(std::move(m));
    return size() - 1;
}

int PendingGroup::adoptLater(const QString& target, Write write)
{
    auto m = std::make_unique<Member>();
    m->target = target;
    // Each member is its own heap object, so this pointer stays good when m_members grows while
    // the job waits.
    Member* member = m.get();
    m_members.push_back(std::move(m));
    if (!m_writer)
        m_writer = std::make_unique<Writer>();
    m_writer->add([member, write = std::move(write)] {
        QString error;
        member->file = write(&error);
        // A null file is what marks a failed write for writeFailed() and commit(); an empty reason
        // gets a general text.
        if (!member->file)
            member->error = error.isEmpty() ? QStringLiteral("no se pudo escribir") : error;
    });
    return size() - 1;
}

void PendingGroup::waitForWrites()
{
    if (m_writer)
        m_writer->waitIdle();
}

QString PendingGroup::errorString(int i) const
{
    const Member& m = *m_members[size_t(i)];
    return m.file ? m.file->errorString() : m.error;
}

bool PendingGroup::commit()
{
    waitForWrites();
    // The flushes of a group wait on the disk together: a few threads, each taking every n-th file.
    const size_t n = m_members.size();
    // One char per file, not vector<bool>: the threads write neighbouring entries at the same
    // time, and packed bits would share memory.
    std::vector<char> synced(n, 0);
    const size_t threads = std::min<size_t>(n, 16);
    const auto sync = [&](size_t from) {
        // With 20 files there are 16 threads: the first takes 0 and 16, the fourth 3 and 19. The
        // calling thread does the first share itself.
        for (size_t i = from; i < n; i += threads)
            synced[i] = m_members[i]->file && m_members[i]->file->sync() ? 1 : 0;
    };
    std::vector<std::thread> others;
    for (size_t h = 1; h < threads; ++h)
        others.emplace_back(sync, h);
    if (threads > 0)
        sync(0);
    for (std::thread& t : others)
        t.join();
    // Each one in place once its data is down; then each folder's entries once.
    QStringList folders, onePerFolder;
    bool all = true;
    for (size_t i = 0; i < n; ++i) {
        Member& m = *m_members[i];
        // A member without a file has synced 0, so the pointer is not touched here.
        m.ok = synced[i] && m.file->commitUnflushed();
        all = all && m.ok;
        const QString folder = QFileInfo(m.file ? m.file->target() : m.target).absolutePath();
        // The first file put in place stands for its folder; a folder where none went in needs no
        // flush.
        if (m.ok && !folders.contains(folder)) {
            folders << folder;
            onePerFolder << m.file->target();
        }
    }
    for (const QString& f : onePerFolder)
        syncFolderOf(f);
    return all;
}

void PendingGroup::clear()
{
    // The writer thread is kept for the next group.
    waitForWrites();
    m_members.clear();
}

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error, PendingFile::Mode mode,
                         PendingGroup* group)
{
    if (group) {
        // The path and data are copied because the write runs after this call has returned. The
        // true below means only that it was queued: *error stays untouched and the outcome comes
        // from the group after commit().
        group->adoptLater(path, [path, data, mode](QString* why) {
            auto file = std::make_unique<PendingFile>(path, mode);
            if (file->isOpen() && file->write(data))
                return file;
            *why = file->errorString();
            return std::unique_ptr<PendingFile>();
        });
        return true;
    }
    PendingFile file(path, mode);
    // Stops at the first step that fails, whose reason is then reported; the temporary file goes
    // with the PendingFile.
    const bool ok = file.isOpen() && file.write(data) && file.sync() && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

QString FileLock::holder() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Trimming takes off the line end that holderNote() writes.
    return QString::fromUtf8(f.read(4096)).trimmed();
}

} // namespace brevant::platform
