#pragma once
// One pass at a time over a data folder, across processes: the automatic process (timer, "Todos",
// `automatico`, `servicio`) and the manual run take it. The system lets go of it when its holder
// ends, however it ends.
#include <QString>

#include <memory>

namespace brevant {
namespace store {
class LocalStore;
}

namespace platform {
class FileLock;
}

class DataFolderLock {
public:
    // The lock of the data folder `directory` (its file BrevantInvoice.lock).
    explicit DataFolderLock(const QString& directory);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Waits up to waitMs (0: tries once). False with busy() saying who holds it.
    bool take(int waitMs);
    const QString& busy() const { return m_busy; }

private:
    QString m_file, m_busy;
    std::unique_ptr<platform::FileLock> m_lock;
};

// With the tables on a server the lock is the company's, among every workstation: passes for
// different companies go on side by side, never two for the same one. Let go of when dropped.
class CompanyLock {
public:
    CompanyLock(store::LocalStore& store, int company) : m_store(store), m_company(company) {}
    ~CompanyLock();
    CompanyLock(const CompanyLock&) = delete;
    CompanyLock& operator=(const CompanyLock&) = delete;

    bool take(int waitMs);
    const QString& busy() const { return m_busy; }

private:
    store::LocalStore& m_store;
    int m_company;
    bool m_taken = false;
    QString m_busy;
};

} // namespace brevant
