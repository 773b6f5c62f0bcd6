// The operating system seam on POSIX (Linux).
#ifndef _WIN32

#include "core/Platform.h"
#include "core/Platform_p.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#ifndef BREVANT_VERSION
// Used when the build passes no version. It must stay a string literal, since BRV_FIELD joins it
// to its neighbours by placing literals side by side.
#define BREVANT_VERSION "0.0.0.0"
#endif

// The build's version data, kept in the program file so that versionStrings() can read it back
// from the file the way a version resource is read on Windows. Fields are NAME 0x1f VALUE 0x1e.
#define BRV_FIELD(name, value) name "\x1f" value "\x1e"
// Nothing refers to this array by name, so the used attribute keeps the compiler from dropping it.
// The control characters stand in literals of their own because a hex escape takes every hex digit
// after it: "\x02BRV" would read the B as part of the number.
extern "C" __attribute__((used)) const char brevant_version_block[] =
    "\x02" "BRV-VERSION-DATA" "\x02"
    BRV_FIELD("CompanyName", "BrevantSys")
    BRV_FIELD("FileDescription", "BrevantInvoice AdminPaq")
    BRV_FIELD("FileVersion", BREVANT_VERSION)
    BRV_FIELD("InternalName", "brevantinvoice")
    BRV_FIELD("LegalCopyright", "BrevantSys")
    BRV_FIELD("OriginalFilename", "brevantinvoice")
    BRV_FIELD("ProductName", "BrevantInvoice")
    BRV_FIELD("ProductVersion", BREVANT_VERSION)
    "\x03";
#undef BRV_FIELD

namespace brevant::platform {
namespace {

// The default argument is evaluated at the call, so errno is read at that moment. Where another
// call may come between the failure and the message, callers save the code and pass it in.
QString lastError(int err = errno)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The result is a temporary: constData() on it is valid until the end of the full expression,
// which is why callers use it directly inside the system call.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// Flushing a file does not cover its name. The directory entry made by a link or rename becomes
// durable when the folder itself is flushed.
void syncFolder(const QString& folder)
{
    // A folder that cannot be opened or synced (some file systems) keeps the rename as it is.
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// ---- PendingFile -----------------------------------------------------------------------------------

// On Linux the file is written unnamed (O_TMPFILE) and gets a name only when it is put in place: a
// program killed halfway leaves nothing behind. Elsewhere, and where the file system cannot, it is
// a named file beside the target that the destructor removes.
struct PendingFile::Handle {
    int fd = -1;
    // True when the descriptor came from O_TMPFILE. It stays true after the file gets a name, so
    // code that asks whether the file is still nameless also checks m_temp.
    bool anonymous = false;
    // Set by sync() and cleared by write(), so that a commit flushes again when data was added
    // after the last flush.
    bool synced = false;
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        // Makes a second close() harmless: commits close the descriptor and the destructor calls
        // close() again, when the same number might already belong to another file.
        fd = -1;
    }
};

namespace {

#ifdef O_TMPFILE
// Gives the unnamed file a name (false with errno when the name exists or linking fails).
bool nameAnonymous(int fd, const QString& name)
{
    // linkat() follows this /proc link to the open file itself, which has no path of its own to
    // link from.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, native(name).constData(), AT_SYMLINK_FOLLOW) == 0;
}
#endif

} // namespace

PendingFile::PendingFile(const QString& target, Mode mode) : m_target(detail::finalTarget(target)), m_handle(new Handle)
{
    struct stat previous {};
    // Only a regular file hands its mode on; when the target is missing or something else, the
    // usual 0666 less the umask applies.
    const bool replaces = ::stat(native(m_target).constData(), &previous) == 0 && S_ISREG(previous.st_mode);
    // Created with its final mode: an owner-only file is never readable by others, not even briefly.
    const mode_t created = mode == Mode::OwnerOnly ? 0600 : replaces ? (previous.st_mode & 07777) : 0666;
    // The umask narrowed a replacement's mode; it keeps the mode of the file it replaces.
    const auto keepMode = [&](int fd) {
        // With a umask of 022, a target of mode 0664 would come back as 0644; fchmod() is not
        // subject to the umask and restores 0664.
        if (mode == Mode::Usual && replaces)
            ::fchmod(fd, previous.st_mode & 07777);
    };
#ifdef O_TMPFILE
    // Opened in the target's own folder because neither a link nor a rename can cross file
    // systems. O_EXCL must not be added here: with O_TMPFILE it forbids giving the file a name
    // later. A failure is not reported, as the named file below is tried next.
    const int anonymous = ::open(native(folderOf(m_target)).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, created);
    if (anonymous >= 0) {
        m_handle->fd = anonymous;
        m_handle->anonymous = true;
        keepMode(anonymous);
        return;
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = detail::tempNameFor(m_target);
        // O_EXCL guarantees the file is newly made, never one that someone else put there. A name
        // already taken leads to another try, up to 100; a different error ends the attempts at
        // once.
        const int fd = ::open(native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, created);
        if (fd >= 0) {
            m_temp = name;
            m_handle->fd = fd;
            keepMode(fd);
            return;
        }
        if (errno != EEXIST) {
            m_error = lastError();
            return;
        }
    }
    m_error = lastError(EEXIST);
}

PendingFile::~PendingFile()
{
    m_handle->close();
    // An unnamed file disappears with its last descriptor, so only a named one that was not put in
    // place needs removing.
    if (!m_done && !m_temp.isEmpty())
        ::unlink(native(m_temp).constData());
}

bool PendingFile::isOpen() const
{
    // A named file still counts as open after release() has closed the descriptor, since sync()
    // can open it again by name.
    return !m_done && (m_handle->fd >= 0 || !m_temp.isEmpty());
}

bool PendingFile::write(const char* data, qint64 size)
{
    if (m_handle->fd < 0) {
        // Keeps the constructor's reason, if there is one, instead of covering it with this
        // general message.
        if (m_error.isEmpty())
            m_error = QStringLiteral("el archivo temporal no está abierto");
        return false;
    }
    m_handle->synced = false;
    // write() may take fewer bytes than asked: of 10000 bytes it may accept 4096, and the next
    // round offers the remaining 5904. After an error, the part already written stays in the file.
    while (size > 0) {
        const ssize_t n = ::write(m_handle->fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_error = lastError();
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// A name for the file that stays until commit or the destructor; false with the reason.
bool PendingFile::nameTemporary()
{
    if (!m_temp.isEmpty())
        return true;
#ifdef O_TMPFILE
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = detail::tempNameFor(m_target);
        if (nameAnonymous(m_handle->fd, name)) {
            m_temp = name;
            return true;
        }
        // Only a taken name is worth another try; the errno of any other failure is still intact
        // for the message below.
        if (errno != EEXIST)
            break;
    }
#endif
    m_error = lastError();
    return false;
}

void PendingFile::release()
{
    if (m_handle->fd < 0)
        return;
    // An unnamed file would vanish on closing, so it gets a name first. If that fails, the
    // descriptor stays open to keep the contents, and m_error has the reason.
    if (m_handle->anonymous && !nameTemporary())
        return;
    m_handle->close();
}

const QString& PendingFile::tempPath() const
{
    return m_temp;
}

bool PendingFile::sync()
{
    if (!isOpen())
        return false;
    if (m_handle->fd < 0) {
        // Reached after release(). There is no O_TRUNC, so what was written by name stays, and
        // fsync() flushes the file's data whichever descriptor wrote it.
        m_handle->fd = ::open(native(m_temp).constData(), O_WRONLY | O_CLOEXEC);
        if (m_handle->fd < 0) {
            m_error = lastError();
            return false;
        }
    }
    if (::fsync(m_handle->fd) != 0) {
        m_error = lastError();
        return false;
    }
    m_handle->synced = true;
    return true;
}

bool PendingFile::commit()
{
    if (!commitUnflushed())
        return false;
    syncFolder(folderOf(m_target));
    return true;
}

// The contents are flushed but the folder entry is not. A caller placing several files in one
// folder can call this for each and then syncFolderOf() once.
bool PendingFile::commitUnflushed()
{
    // The contents must reach the disk before the name does; otherwise a crash could leave the
    // target's name on an empty or partial file.
    if (!m_handle->synced && !sync())
        return false;
#ifdef O_TMPFILE
    // A new file is linked straight under its name; a replacement is named aside and renamed over
    // the old one (rename is the step that replaces atomically).
    if (m_handle->anonymous && m_temp.isEmpty()) {
        // linkat() does not replace an existing name, so EEXIST here means there is a target to
        // replace and the rename below is needed.
        if (nameAnonymous(m_handle->fd, m_target)) {
            m_done = true;
            m_handle->close();
            return true;
        }
        if (errno != EEXIST || !nameTemporary()) {
            m_error = lastError();
            return false;
        }
    }
#endif
    // Some file systems report a failed write only on closing, so this is checked before the old
    // file is replaced. The descriptor is given up even on failure and must not be closed again.
    if (::close(m_handle->fd) != 0) {
        m_handle->fd = -1;
        m_error = lastError();
        return false;
    }
    m_handle->fd = -1;
    // On failure the old target is untouched and m_done stays false, so the destructor removes the
    // temporary file.
    if (::rename(native(m_temp).constData(), native(m_target).constData()) != 0) {
        m_error = lastError();
        return false;
    }
    m_done = true;
    return true;
}

void syncFolderOf(const QString& path)
{
    syncFolder(folderOf(path));
}

// Puts the file in place only if the target does not exist yet. Once the link has been tried the
// object is finished, whether it won or lost; m_exists tells a lost race from other failures.
bool PendingFile::commitNew()
{
    if (!m_handle->synced && !sync())
        return false;
    // link() fails when the name exists: the first of several writers wins, the others see its file.
    bool linked = false;
    int err = 0;
#ifdef O_TMPFILE
    if (m_handle->anonymous && m_temp.isEmpty()) {
        linked = nameAnonymous(m_handle->fd, m_target);
        err = errno;
    } else
#endif
    {
        linked = ::link(native(m_temp).constData(), native(m_target).constData()) == 0;
        // Saved at once, because the unlink() that follows can change errno.
        err = errno;
        ::unlink(native(m_temp).constData());
    }
    m_handle->close();
    m_done = true;
    if (!linked) {
        m_exists = err == EEXIST;
        m_error = lastError(err);
        return false;
    }
    syncFolder(folderOf(m_target));
    return true;
}

// ---- files and folders -----------------------------------------------------------------------------

bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {}, sb {};
    // stat() follows symbolic links, so a link and its target count as the same file, as do two
    // hard links. A path that cannot be read gives false, even when compared with itself.
    if (::stat(native(a).constData(), &sa) != 0 || ::stat(native(b).constData(), &sb) != 0)
        return false;
    // An inode number is unique only within its device, so both must match.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isNetworkFileSystem(const QString& path, QString* kind)
{
    QFileInfo fi(QFileInfo(path).absoluteFilePath());
    // statfs() needs something that exists. For /srv/out/new/a.xml with only /srv present, the
    // loop climbs to /srv, where the file would be created.
    while (!fi.exists() && !fi.isRoot() && fi.absolutePath() != fi.absoluteFilePath())
        fi = QFileInfo(fi.absolutePath());
    const QString where = fi.absoluteFilePath();
    struct statfs st {};
    if (::statfs(QFile::encodeName(where).constData(), &st) != 0)
        return false;
    // A FUSE mount says what it is only in the mount table: the longest mount point holding the folder.
    QString fuse;
    if ((unsigned long long)st.f_type == 0x65735546ULL) {
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        int longForm = -1;
        if (mounts.open(QIODevice::ReadOnly))
            for (const QByteArray& line : mounts.readAll().split('\n')) {
                const QList<QByteArray> f = line.split(' ');
                if (f.size() < 3)
                    continue;
                QString point = QString::fromLocal8Bit(f[1]).replace(QStringLiteral("\\040"), QStringLiteral(" "));
                // The slash keeps /mnt/ab from matching the mount point /mnt/a. For /mnt/a/b, both
                // "/" (length 1) and "/mnt/a" (length 6) match, and the longer one decides.
                if ((where == point || where.startsWith(point.endsWith(QLatin1Char('/')) ? point : point + QLatin1Char('/'))) &&
                    point.size() > longForm) {
                    longForm = int(point.size());
                    fuse = QString::fromLatin1(f[2]);
                }
            }
    }
    const QString name = detail::networkFileSystemName((unsigned long long)st.f_type, fuse);
    if (kind)
        *kind = name;
    return !name.isEmpty();
}

bool isOwnerOnly(const QString& path, QString* why)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0) {
        if (why)
            *why = lastError();
        return false;
    }
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        // Four octal digits with leading zeros: a mode of 0644 is shown as "modo 0644".
        if (why)
            *why = QStringLiteral("modo %1").arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
        return false;
    }
    return true;
}

bool makeDirectory(const QString& path, PendingFile::Mode mode, QString* error)
{
    if (::mkdir(native(path).constData(), mode == PendingFile::Mode::OwnerOnly ? 0700 : 0777) == 0)
        return true;
    const int err = errno;
    // EEXIST also comes back when a plain file has the name, hence the check. A folder that was
    // already there keeps its mode, whatever mode was asked for.
    if (err == EEXIST && QFileInfo(path).isDir())
        return true;
    if (error)
        *error = lastError(err);
    return false;
}

// ---- the process -----------------------------------------------------------------------------------

QString programPath()
{
    std::string buffer(1024, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink() cuts a long path without saying so and adds no closing zero. A result that
        // fills the buffer may be cut, so the buffer doubles, from 1024 to 2048 and so on, until
        // there is room to spare.
        if (size_t(n) < buffer.size())
            return QFile::decodeName(QByteArray(buffer.data(), qsizetype(n)));
        buffer.resize(buffer.size() * 2);
    }
}

long long residentBytes()
{
    long long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The second number is the resident set in pages: 2500 pages of 4096 bytes give 10240000.
        // An unreadable file gives 0.
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

bool isTerminal(std::FILE* stream)
{
    return stream && ::isatty(::fileno(stream)) == 1;
}

long long processId()
{
    return ::getpid();
}

CommandLine::CommandLine(int argc, char** argv)
{
    // POSIX arguments are bytes already in the file-name encoding (UTF-8 here).
    for (int i = 0; i < argc; ++i)
        m_args.emplace_back(argv[i]);
    // Pointers are taken once the last argument is in: adding to m_args may move its strings, and
    // a short string keeps its characters inside itself. The closing null matches argv's own
    // convention.
    for (std::string& a : m_args)
        m_ptrs.push_back(a.data());
    m_ptrs.push_back(nullptr);
}

// ---- StopRequest -----------------------------------------------------------------------------------

namespace {

std::atomic<bool> g_stop{false};
// A pipe from the signal handler (end 1) to the event loop (end 0). It and g_stop are shared by
// the whole process, so only one StopRequest may exist at a time.
int g_wake[2] = {-1, -1};

extern "C" void onStopSignal(int)
{
    // A handler may interrupt code between a failed call and its look at errno, so errno is put
    // back. Only calls permitted in a signal handler belong here, which is why onStop is left to
    // the event loop.
    const int saved = errno;
    g_stop.store(true);
    const char b = 1;
    if (g_wake[1] >= 0)
        (void)!::write(g_wake[1], &b, 1);
    errno = saved;
}

} // namespace

struct StopRequest::Impl {
    struct sigaction oldTerm {}, oldInt {};
    std::unique_ptr<QSocketNotifier> notifier;
    bool called = false;
};

const std::atomic<bool>& StopRequest::flag()
{
    return g_stop;
}

StopRequest::StopRequest(std::function<void()> onStop) : m_impl(new Impl)
{
    g_stop.store(false);
    // Non-blocking at both ends: a full pipe cannot hang the signal handler, and the draining read
    // ends once the pipe is empty. Without a pipe, the flag is still set but onStop is not called.
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wake[0] = g_wake[1] = -1;
    if (g_wake[0] >= 0) {
        m_impl->notifier = std::make_unique<QSocketNotifier>(g_wake[0], QSocketNotifier::Read);
        Impl* impl = m_impl.get();
        QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [impl, onStop] {
            char b[16];
            // Emptied completely, or the notifier would fire again at once. Several signals may be
            // taken in one go, and called limits onStop to one run per object.
            while (::read(g_wake[0], b, sizeof b) > 0) {
            }
            if (!impl->called && onStop) {
                impl->called = true;
                onStop();
            }
        });
    }
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls that can be restarted go on after the signal, so a stop request
    // does not make ordinary reads and writes fail with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, &m_impl->oldTerm);
    ::sigaction(SIGINT, &sa, &m_impl->oldInt);
}

StopRequest::~StopRequest()
{
    ::sigaction(SIGTERM, &m_impl->oldTerm, nullptr);
    ::sigaction(SIGINT, &m_impl->oldInt, nullptr);
    // The old handlers are back by now, so no new signal writes to the pipe. The notifier goes
    // before the descriptor it watches is closed.
    m_impl->notifier.reset();
    for (int& fd : g_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// ---- FileLock --------------------------------------------------------------------------------------

struct FileLock::Handle {
    int fd = -1;
};

FileLock::FileLock(QString path) : m_path(std::move(path)), m_handle(new Handle) {}

FileLock::~FileLock()
{
    unlock();
}

bool FileLock::isLocked() const
{
    return m_handle->fd >= 0;
}

bool FileLock::tryLock(std::chrono::milliseconds wait)
{
    if (isLocked())
        return true;
    m_error.clear();
    // There is no O_TRUNC: a program still waiting for the lock must not wipe the note of the one
    // that holds it.
    const int fd = ::open(native(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_error = lastError();
        return false;
    }
    // flock belongs to this open file: another object, another process or a fork's child all wait,
    // and closing some other descriptor of the file does not drop it (as fcntl's locks would).
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_error = lastError();
            ::close(fd);
            return false;
        }
        // Checked after an attempt, so a wait of 0 still tries once. With 50 ms, the tries fall at
        // about 0, 20, 40 and 60 ms, and the last one gives up.
        if (std::chrono::steady_clock::now() >= deadline) {
            m_error = QStringLiteral("lo tiene otro proceso");
            ::close(fd);
            return false;
        }
        QThread::msleep(20);
    }
    m_handle->fd = fd;
    const QByteArray who = detail::holderNote();
    // Written only once the lock is held. The note is information for others, so failing to write
    // it does not undo the lock.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, who.constData(), size_t(who.size()), 0);
    return true;
}

void FileLock::unlock()
{
    // The note is cleared while the lock is still held; after unlocking, it could be the next
    // holder's note that gets erased. The file itself stays in place.
    if (m_handle->fd < 0)
        return;
    (void)!::ftruncate(m_handle->fd, 0);
    ::flock(m_handle->fd, LOCK_UN);
    ::close(m_handle->fd);
    m_handle->fd = -1;
}

// ---- program files ---------------------------------------------------------------------------------

QStringList versionStrings(const QString& file, const QStringList& names)
{
    QByteArray block;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
        // Built at run time so that the only full copy of the marker is the block itself.
        const QByteArray marker = QByteArray("\x02") + "BRV-VERSION" + "-DATA" + "\x02";
        const QByteArray all = f.readAll();
        const qsizetype at = all.indexOf(marker);
        if (at >= 0) {
            const qsizetype end = all.indexOf('\x03', at);
            // Keeps what lies between the marker and the closing 0x03. Without either of them the
            // block stays empty and each name gets an empty value.
            if (end > at)
                block = all.mid(at + marker.size(), end - at - marker.size());
        }
    }
    QStringList values;
    for (const QString& name : names) {
        QString value;
        const QByteArray key = name.toUtf8();
        for (const QByteArray& entry : block.split('\x1e')) {
            const qsizetype sep = entry.indexOf('\x1f');
            if (sep > 0 && entry.left(sep) == key) {
                value = QString::fromUtf8(entry.mid(sep + 1));
                break;
            }
        }
        values << value;
    }
    return values;
}

void* loadEntryPoint(const QString& library, const char* symbol, QString* error)
{
    void* part = ::dlopen(native(library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!part) {
        if (error)
            *error = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    void* entry = ::dlsym(part, symbol);
    if (!entry && error)
        *error = library + QStringLiteral(": falta ") + QString::fromLatin1(symbol);
    // The library is left loaded, because the returned address is valid only as long as it is.
    return entry;
}

} // namespace brevant::platform

#endif // !_WIN32
