// The operating system seam on Windows (MinGW-w64, UNICODE). Every call names its wide form, so
// that the file builds the same with or without UNICODE.
//
// The secrets key file is protected with an access list that grants its owner alone (besides the
// system and the administrators, who can take any file anyway), not with DPAPI: it is the same
// rule as the 0600 mode on POSIX and is checked the same way when the key is read; the key stays
// readable after an administrator resets the user's password (which loses DPAPI's user keys); and
// a copy of the configuration folder moves with its key to another machine.
#ifdef _WIN32

#include "core/Platform.h"
#include "core/Platform_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <mutex>

#include "core/Platform_win_p.h"

#include <aclapi.h>
#include <io.h>
#include <malloc.h>
#include <psapi.h>
#include <restartmanager.h>
#include <sddl.h>
#include <shellapi.h>

namespace brevant::platform {
namespace {

QString systemMessage(DWORD code = GetLastError())
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = n ? QString::fromWCharArray(text, int(n)).trimmed() : QStringLiteral("error %1 del sistema").arg(code);
    if (text)
        LocalFree(text);
    return message;
}

std::wstring wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// A security descriptor granting full access to the user running the program, the system and
// the administrators, and to no one else; nothing is inherited from the folder.
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<char> buffer(size);
        wchar_t* sid = nullptr;
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
            LocalFree(sid);
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &m_sd, nullptr);
        }
        CloseHandle(token);
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.lpSecurityDescriptor = m_sd;
        m_attributes.bInheritHandle = FALSE;
    }
    ~OwnerOnlySecurity()
    {
        if (m_sd)
            LocalFree(m_sd);
    }
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;
    SECURITY_ATTRIBUTES* attributes() { return m_sd ? &m_attributes : nullptr; }
    bool ok() const { return m_sd != nullptr; }

private:
    PSECURITY_DESCRIPTOR m_sd = nullptr;
    SECURITY_ATTRIBUTES m_attributes {};
};

// The programs that have the file open, as the Restart Manager names them ("" when it cannot tell).
QString programsHolding(const std::wstring& file)
{
    DWORD session = 0;
    wchar_t key[CCH_RM_SESSION_KEY + 1] = {};
    if (RmStartSession(&session, 0, key) != ERROR_SUCCESS)
        return {};
    QStringList names;
    LPCWSTR files[] = {file.c_str()};
    if (RmRegisterResources(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
        RM_PROCESS_INFO info[8];
        UINT needed = 0, count = 8;
        DWORD reasons = 0;
        const DWORD rc = RmGetList(session, &needed, &count, info, &reasons);
        if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
            for (UINT i = 0; i < count && i < 8; ++i)
                names << QString::fromWCharArray(info[i].strAppName);
        }
    }
    RmEndSession(session);
    return names.join(QStringLiteral(", "));
}

bool transient(DWORD code)
{
    // Another program (an antivirus, an indexer, a viewer) has the file open for a moment.
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

// MoveFileExW, retried for about two seconds while another program holds the target.
bool moveRetrying(const std::wstring& from, const std::wstring& to, DWORD flags, QString* error, DWORD* code)
{
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH))
            return true;
        *code = GetLastError();
        if (!transient(*code) || attempt >= 20)
            break;
        Sleep(100);
    }
    *error = systemMessage(*code);
    if (transient(*code)) {
        // A target open in a program that does not share deletion refuses its replacement as
        // access denied, as a missing permission does.
        const QString holders = programsHolding(to);
        if (!holders.isEmpty())
            *error += QStringLiteral(" (lo tiene abierto: %1)").arg(holders);
        else if (*code == ERROR_ACCESS_DENIED)
            *error += QStringLiteral(" (sin permiso, o abierto en otro programa)");
        else
            *error += QStringLiteral(" (abierto en otro programa)");
    }
    return false;
}

} // namespace

// ---- PendingFile -----------------------------------------------------------------------------------

// The temporary file is marked for deletion while this side has it open, so that a program killed
// halfway leaves nothing behind; the mark is lifted just before it is moved into place.
struct PendingFile::Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    bool synced = false;
    bool deleteOnClose(bool on)
    {
        FILE_DISPOSITION_INFO disposition {};
        disposition.DeleteFile = on ? TRUE : FALSE;
        return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
    }
    void close()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    // Lifts the deletion mark and closes, so that the file can be moved by name.
    bool keepAndClose(QString* error)
    {
        if (!deleteOnClose(false)) {
            *error = systemMessage();
            return false;
        }
        close();
        return true;
    }
};

PendingFile::PendingFile(const QString& target, Mode mode) : m_target(detail::finalTarget(target)), m_handle(new Handle)
{
    OwnerOnlySecurity security;
    if (mode == Mode::OwnerOnly && !security.ok()) {
        m_error = systemMessage();
        return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = detail::tempNameFor(m_target);
        const HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                     mode == Mode::OwnerOnly ? security.attributes() : nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            m_temp = name;
            m_handle->h = h;
            m_handle->deleteOnClose(true);
            return;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            m_error = systemMessage(code);
            return;
        }
    }
    m_error = systemMessage(ERROR_FILE_EXISTS);
}

PendingFile::~PendingFile()
{
    m_handle->close();
    if (!m_done && !m_temp.isEmpty())
        DeleteFileW(wide(m_temp).c_str());
}

bool PendingFile::isOpen() const
{
    return !m_temp.isEmpty() && !m_done;
}

const QString& PendingFile::tempPath() const
{
    return m_temp;
}

bool PendingFile::nameTemporary()
{
    return !m_temp.isEmpty();
}

bool PendingFile::write(const char* data, qint64 size)
{
    if (m_handle->h == INVALID_HANDLE_VALUE) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("el archivo temporal no está abierto");
        return false;
    }
    m_handle->synced = false;
    while (size > 0) {
        const DWORD chunk = DWORD(std::min<qint64>(size, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(m_handle->h, data, chunk, &written, nullptr)) {
            m_error = systemMessage();
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

void PendingFile::release()
{
    if (m_handle->h == INVALID_HANDLE_VALUE)
        return;
    // Another writer opens it by name: it must outlive this handle.
    m_handle->deleteOnClose(false);
    m_handle->close();
}

bool PendingFile::sync()
{
    if (!isOpen())
        return false;
    if (m_handle->h == INVALID_HANDLE_VALUE) {
        m_handle->h = CreateFileW(wide(m_temp).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_handle->h == INVALID_HANDLE_VALUE) {
            m_error = systemMessage();
            return false;
        }
        m_handle->deleteOnClose(true);
    }
    if (!FlushFileBuffers(m_handle->h)) {
        m_error = systemMessage();
        return false;
    }
    m_handle->synced = true;
    return true;
}

bool PendingFile::commitUnflushed()
{
    // NTFS makes the rename durable with the file: there is no folder to flush.
    return commit();
}

void syncFolderOf(const QString&)
{
}

bool PendingFile::commit()
{
    if (!m_handle->synced && !sync())
        return false;
    if (!m_handle->keepAndClose(&m_error))
        return false;
    DWORD code = 0;
    if (!moveRetrying(wide(m_temp), wide(m_target), MOVEFILE_REPLACE_EXISTING, &m_error, &code))
        return false;
    m_done = true;
    return true;
}

bool PendingFile::commitNew()
{
    if (!m_handle->synced && !sync())
        return false;
    if (!m_handle->keepAndClose(&m_error))
        return false;
    DWORD code = 0;
    const bool moved = moveRetrying(wide(m_temp), wide(m_target), 0, &m_error, &code);
    if (!moved) {
        m_exists = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
        DeleteFileW(wide(m_temp).c_str());
    }
    m_done = true;
    return moved;
}

// ---- files and folders -----------------------------------------------------------------------------

namespace {

bool fileIdentity(const QString& path, BY_HANDLE_FILE_INFORMATION* info)
{
    const HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(h, info);
    CloseHandle(h);
    return ok;
}

} // namespace

bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    BY_HANDLE_FILE_INFORMATION ia {}, ib {};
    if (!fileIdentity(a, &ia) || !fileIdentity(b, &ib))
        return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

bool isNetworkFileSystem(const QString& path, QString* kind)
{
    const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // \\server\share (not the \\?\ or \\.\ forms of a local path) is a share by its name.
    if (native.startsWith(QLatin1String("\\\\")) && !native.startsWith(QLatin1String("\\\\?\\")) &&
        !native.startsWith(QLatin1String("\\\\.\\"))) {
        if (kind)
            *kind = QStringLiteral("UNC");
        return true;
    }
    std::wstring widePath = native.toStdWString();
    std::wstring root(MAX_PATH + 1, L'\0');
    if (!GetVolumePathNameW(widePath.c_str(), root.data(), DWORD(root.size())))
        root = widePath.substr(0, 3);
    if (GetDriveTypeW(root.c_str()) == DRIVE_REMOTE) {
        if (kind)
            *kind = QStringLiteral("unidad de red");
        return true;
    }
    return false;
}

bool isOwnerOnly(const QString& path, QString* why)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const std::wstring name = wide(path);
    const DWORD rc = GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           &owner, nullptr, &dacl, nullptr, &sd);
    if (rc != ERROR_SUCCESS) {
        if (why)
            *why = systemMessage(rc);
        return false;
    }
    bool only = dacl != nullptr;
    QString other = only ? QString() : QStringLiteral("sin lista de acceso: todos pueden leerlo");
    for (DWORD i = 0; only && i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        PSID sid = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
        if (EqualSid(sid, owner) || IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
            continue;
        only = false;
        wchar_t account[256], domain[256];
        DWORD an = 256, dn = 256;
        SID_NAME_USE use;
        other = LookupAccountSidW(nullptr, sid, account, &an, domain, &dn, &use)
                    ? QStringLiteral("también lo puede leer %1\\%2").arg(QString::fromWCharArray(domain), QString::fromWCharArray(account))
                    : QStringLiteral("también lo pueden leer otros usuarios");
    }
    LocalFree(sd);
    if (!only && why)
        *why = other;
    return only;
}

bool makeDirectory(const QString& path, PendingFile::Mode mode, QString* error)
{
    OwnerOnlySecurity security;
    if (CreateDirectoryW(wide(path).c_str(), mode == PendingFile::Mode::OwnerOnly ? security.attributes() : nullptr))
        return true;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS && QFileInfo(path).isDir())
        return true;
    if (error)
        *error = systemMessage(code);
    return false;
}

// ---- the process -----------------------------------------------------------------------------------

QString programPath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size())
            return QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), int(n)));
        buffer.resize(buffer.size() * 2);
    }
}

long long residentBytes()
{
    PROCESS_MEMORY_COUNTERS counters {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<long long>(counters.WorkingSetSize);
}

void releaseFreedMemory()
{
    _heapmin();
}

bool isTerminal(std::FILE* stream)
{
    if (!stream)
        return false;
    // _isatty() also says yes for the NUL device; a console handle answers GetConsoleMode.
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

long long processId()
{
    return static_cast<long long>(GetCurrentProcessId());
}

CommandLine::CommandLine(int, char**)
{
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    // The progress line rewrites itself with terminal escapes.
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE h = GetStdHandle(which);
        DWORD mode = 0;
        if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode))
            SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    // argv holds the arguments in the ANSI code page; the UTF-16 command line holds them whole.
    int n = 0;
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &n)) {
        for (int i = 0; i < n; ++i)
            m_args.push_back(QString::fromWCharArray(words[i]).toUtf8().toStdString());
        LocalFree(words);
    }
    for (std::string& a : m_args)
        m_ptrs.push_back(a.data());
    m_ptrs.push_back(nullptr);
}

// ---- StopRequest -----------------------------------------------------------------------------------

struct StopRequest::Impl {
    QObject context;
    std::function<void()> onStop;
    bool called = false;
};

namespace {

std::atomic<bool> g_stop{false};
std::mutex g_mutex;
StopRequest::Impl* g_impl = nullptr;
HANDLE g_finished = nullptr;

// Runs on a thread of its own that the system starts for the console event.
BOOL WINAPI onConsoleEvent(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    g_stop.store(true);
    HANDLE finished = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (StopRequest::Impl* impl = g_impl) {
            QMetaObject::invokeMethod(&impl->context, [impl] {
                if (!impl->called && impl->onStop) {
                    impl->called = true;
                    impl->onStop();
                }
            }, Qt::QueuedConnection);
        }
        finished = g_finished;
    }
    // The system ends the process when this returns from these three: let the current document
    // finish first, within the time the system allows.
    if (finished && (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT))
        WaitForSingleObject(finished, 10000);
    return TRUE;
}

} // namespace

const std::atomic<bool>& StopRequest::flag()
{
    return g_stop;
}

StopRequest::StopRequest(std::function<void()> onStop) : m_impl(new Impl)
{
    m_impl->onStop = std::move(onStop);
    g_stop.store(false);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_impl = m_impl.get();
        g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopRequest::~StopRequest()
{
    HANDLE finished = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_impl = nullptr;
        finished = g_finished;
        g_finished = nullptr;
    }
    if (finished) {
        SetEvent(finished);
        // A handler still waiting holds its own view of the event until it wakes.
        Sleep(0);
    }
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    if (finished)
        CloseHandle(finished);
}

// ---- FileLock --------------------------------------------------------------------------------------

namespace {

// The locked byte lies far past the holder's note, so that others can still read the note
// (Windows locks keep other handles from reading the bytes they cover).
constexpr DWORD LockOffsetHigh = 0x7fffffff;

} // namespace

struct FileLock::Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
};

FileLock::FileLock(QString path) : m_path(std::move(path)), m_handle(new Handle) {}

FileLock::~FileLock()
{
    unlock();
}

bool FileLock::isLocked() const
{
    return m_handle->h != INVALID_HANDLE_VALUE;
}

bool FileLock::tryLock(std::chrono::milliseconds wait)
{
    if (isLocked())
        return true;
    m_error.clear();
    const HANDLE h = CreateFileW(wide(m_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        m_error = systemMessage();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        OVERLAPPED at {};
        at.OffsetHigh = LockOffsetHigh;
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            break;
        const DWORD code = GetLastError();
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
            m_error = systemMessage(code);
            CloseHandle(h);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            m_error = QStringLiteral("lo tiene otro proceso");
            CloseHandle(h);
            return false;
        }
        QThread::msleep(20);
    }
    m_handle->h = h;
    const QByteArray who = detail::holderNote();
    DWORD written = 0;
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    WriteFile(h, who.constData(), DWORD(who.size()), &written, nullptr);
    return true;
}

void FileLock::unlock()
{
    if (m_handle->h == INVALID_HANDLE_VALUE)
        return;
    SetFilePointer(m_handle->h, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(m_handle->h);
    OVERLAPPED at {};
    at.OffsetHigh = LockOffsetHigh;
    UnlockFileEx(m_handle->h, 0, 1, 0, &at);
    CloseHandle(m_handle->h);
    m_handle->h = INVALID_HANDLE_VALUE;
}

// ---- program files ---------------------------------------------------------------------------------

QStringList versionStrings(const QString& file, const QStringList& names)
{
    QStringList values;
    for (qsizetype i = 0; i < names.size(); ++i)
        values << QString();
    const std::wstring path = wide(file);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size < 1)
        return values;
    std::vector<char> resource(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, resource.data()))
        return values;
    // The first translation: a language and a code page.
    WORD* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(resource.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < 2 * sizeof(WORD))
        return values;
    const QString prefix = QStringLiteral("\\StringFileInfo\\%1%2\\")
                               .arg(translation[0], 4, 16, QLatin1Char('0'))
                               .arg(translation[1], 4, 16, QLatin1Char('0'));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::wstring block = (prefix + names[i]).toStdWString();
        wchar_t* text = nullptr;
        UINT chars = 0;
        if (VerQueryValueW(resource.data(), block.c_str(), reinterpret_cast<void**>(&text), &chars) && text) {
            QString value = QString::fromWCharArray(text, int(chars));
            // The length counts the closing zero.
            while (value.endsWith(QChar(0)))
                value.chop(1);
            values[i] = value.isNull() ? QStringLiteral("") : value;
        }
    }
    return values;
}

void* loadEntryPoint(const QString& library, const char* symbol, QString* error)
{
    const HMODULE part = LoadLibraryW(wide(library).c_str());
    if (!part) {
        if (error)
            *error = library + QStringLiteral(": ") + systemMessage();
        return nullptr;
    }
    void* entry = reinterpret_cast<void*>(GetProcAddress(part, symbol));
    if (!entry && error)
        *error = library + QStringLiteral(": falta ") + QString::fromLatin1(symbol);
    return entry;
}

} // namespace brevant::platform

#endif // _WIN32
