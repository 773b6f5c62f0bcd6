#pragma once
// The one place that talks to the operating system. Platform_posix.cpp is what Linux builds,
// Platform_win.cpp what Windows builds; everything else calls these and includes no system header.
// Paths are QStrings (UTF-16 on Windows, the file-name encoding on POSIX); failures give a reason
// (errorString) that callers put after the name of the file they were writing.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Marks a C entry point that a program looks up in a loaded library.
#if defined(_WIN32)
#define BREVANT_EXPORT_C extern "C" __declspec(dllexport)
#else
#define BREVANT_EXPORT_C extern "C" __attribute__((visibility("default")))
#endif

namespace brevant::platform {

// ---- durable writes ------------------------------------------------------------------------------

// A file written beside its target and put in its place in one step, so that no reader ever sees
// half of it and a failure leaves the old file whole. write() as often as needed (or let a library
// write tempPath() by name after release()), then sync() and commit(). A group of files is synced
// each, then committed each: the costly flush happens once per file and the renames follow it.
// Dropped before commit(), the temporary file is removed.
class PendingFile {
public:
    enum class Mode { Usual, OwnerOnly };
    // The temporary file takes the permissions of the file it will replace, or the usual ones
    // (OwnerOnly: readable by its owner alone, from its creation).
    explicit PendingFile(const QString& target, Mode mode = Mode::Usual);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool isOpen() const;             // false when the temporary file could not be made
    const QString& target() const { return m_target; }
    // The temporary file's name: for a writer that opens it by name, after release().
    const QString& tempPath() const;
    const QString& errorString() const { return m_error; }

    bool write(const char* data, qint64 size);
    bool write(const QByteArray& data) { return write(data.constData(), data.size()); }
    // Closes this side's handle so that another writer can open tempPath() by name.
    void release();
    // Data on the disk (reopens a released file to flush what its writer left).
    bool sync();
    // Into place, replacing the target; retries for a short while when another program has the
    // target open without sharing (Windows). The folder entry is made durable too.
    bool commit();
    // The same, leaving the folder entry to a later syncFolderOf (or another file's commit) in the
    // same folder: a group of files put in one folder pays for one folder flush.
    bool commitUnflushed();
    // Into place only if the target does not exist yet (false with alreadyExists() true otherwise).
    bool commitNew();
    bool alreadyExists() const { return m_exists; }

private:
    bool nameTemporary();
    struct Handle;
    QString m_target, m_temp, m_error;
    std::unique_ptr<Handle> m_handle;
    bool m_done = false, m_exists = false;
};

// Makes the entries of the folder holding path durable (the renames of commitUnflushed).
void syncFolderOf(const QString& path);

// Whether fileName is a PendingFile's temporary name ("FA1001.pdf.1a2b3c4d.tmp"): what a writer that
// was cut off leaves beside its target.
bool isTempName(const QString& fileName);

// Files that go into place together. Each is written on its own (on the group's own thread, when
// given as a write to do, so that the caller goes on meanwhile); commit() then flushes them all
// side by side (the file system writes its journal once for the lot instead of once per file),
// puts each in place and makes every folder's entries durable once. A file is never visible
// before its data is on the disk; one that fails keeps its reason while the others still go in.
// What is not committed is removed when the group goes.
class PendingGroup {
public:
    PendingGroup();
    ~PendingGroup();
    PendingGroup(const PendingGroup&) = delete;
    PendingGroup& operator=(const PendingGroup&) = delete;

    // A member whose writes all succeeded (a file that failed is dropped, never adopted); returns
    // its place in the group.
    int adopt(std::unique_ptr<PendingFile> file);
    // A member that write makes and fills on the group's thread (null with *error when it cannot);
    // returns its place in the group. Writes run one after the other, in the order given.
    using Write = std::function<std::unique_ptr<PendingFile>(QString* error)>;
    int adoptLater(const QString& target, Write write);
    int size() const { return int(m_members.size()); }
    bool isEmpty() const { return m_members.empty(); }
    // The member's file, as it was named.
    const QString& target(int i) const { return m_members[size_t(i)]->target; }

    // Waits for the writes, then syncs, commits and flushes every member; false when any failed.
    bool commit();
    // After commit(): the member is in place, or why not: what its write said when that failed
    // (writeFailed), else the reason its sync or rename failed.
    bool committed(int i) const { return m_members[size_t(i)]->ok; }
    bool writeFailed(int i) const { return !m_members[size_t(i)]->file; }
    QString errorString(int i) const;
    // Drops every member (removing what was not committed) for the next group.
    void clear();

private:
    struct Member {
        QString target;
        std::unique_ptr<PendingFile> file;
        QString error;
        bool ok = false;
    };
    struct Writer;
    void waitForWrites();
    std::vector<std::unique_ptr<Member>> m_members;
    std::unique_ptr<Writer> m_writer;
};

// Writes a whole file through a PendingFile (sync and commit); false with *error on failure. With a
// group, the file is written on the group's thread and goes in with the group's commit, which
// tells how that went.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error,
                         PendingFile::Mode mode = PendingFile::Mode::Usual, PendingGroup* group = nullptr);

// ---- files and folders ---------------------------------------------------------------------------

// Both paths name one existing file (POSIX device and inode; Windows volume and file index), so
// hard links, symbolic links and "./" spellings count as the same file.
bool sameFile(const QString& a, const QString& b);

// The file is readable by its owner alone (POSIX: no group or other bits; Windows: its access
// list grants no one but its owner, the system and the administrators).
bool isOwnerOnly(const QString& path, QString* why = nullptr);

// Creates one folder (its parent must exist); an existing folder is fine. OwnerOnly makes a new
// folder private to its owner from its creation.
bool makeDirectory(const QString& path, PendingFile::Mode mode, QString* error = nullptr);

// The folder (or the nearest of its parents that exists) is on a network file system: NFS, SMB/CIFS,
// sshfs and the like on Linux (statfs); a network drive or a UNC path on Windows. *kind names it.
bool isNetworkFileSystem(const QString& path, QString* kind = nullptr);

// ---- the process ---------------------------------------------------------------------------------

// Full path of the running program file.
QString programPath();
// Resident memory of this process in bytes; 0 where it cannot be read.
long long residentBytes();
// Hands memory the program has freed back to the system, where the allocator can.
void releaseFreedMemory();
// The standard stream is a terminal (console).
bool isTerminal(std::FILE* stream);
long long processId();
QString hostName();

// Console output in UTF-8 and the command line as UTF-8 (from UTF-16 on Windows). Call first in
// main(); the returned arguments outlive the program's use of argv.
class CommandLine {
public:
    CommandLine(int argc, char** argv);
    int argc() const { return int(m_args.size()); }
    char** argv() { return m_ptrs.data(); }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_ptrs;
};

// A stop asked of the program from outside: SIGTERM or SIGINT on POSIX; Ctrl+C, Ctrl+Break,
// closing the console, logoff or shutdown on Windows. While one of these lives, such a request
// sets requested() and calls onStop once, on the thread that made this object, from its event
// loop. One at a time per process.
class StopRequest {
public:
    explicit StopRequest(std::function<void()> onStop = {});
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    bool requested() const { return flag().load(); }
    static const std::atomic<bool>& flag();

    struct Impl; // the system's side; its handler reaches it

private:
    std::unique_ptr<Impl> m_impl;
};

// ---- inter-process lock --------------------------------------------------------------------------

// An exclusive lock on a file, held by one process at a time (also two objects of one process
// exclude each other); the system releases it when the holder ends, however it ends. The holder
// writes who it is into the file, so that the others can say who keeps them waiting.
class FileLock {
public:
    explicit FileLock(QString path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Tries until wait has passed (zero: once). False with holder() or errorString() set.
    bool tryLock(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    void unlock();
    bool isLocked() const;
    const QString& path() const { return m_path; }
    const QString& errorString() const { return m_error; }
    // "pid 1234, brevantinvoice, en HOST desde 2026-01-01T10:00:00" as the holder wrote it; empty
    // when it is not known.
    QString holder() const;

private:
    struct Handle;
    QString m_path, m_error;
    std::unique_ptr<Handle> m_handle;
};

// ---- program files -------------------------------------------------------------------------------

// The named version strings of a program file (POSIX: the version data the build puts in it;
// Windows: its VERSIONINFO resource, first translation). A missing one is a null QString.
QStringList versionStrings(const QString& file, const QStringList& names);

// Loads a library and finds a C entry point in it; nullptr with *error ("FILE: reason").
void* loadEntryPoint(const QString& library, const char* symbol, QString* error);

} // namespace brevant::platform
