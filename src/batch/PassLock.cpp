/*
 * Puts the two pass locks on top of platform::FileLock and store::LocalStore. In both, take
 * reports failure by returning false and leaves the text for busy(), so callers read busy() only
 * after a false.
 */
#include "batch/PassLock_p.h"

#include "core/Platform.h"
#include "store/LocalStore.h"

#include <QDir>
#include <QFileInfo>

namespace brevant {

DataFolderLock::DataFolderLock(const QString& directory)
    : m_file(QDir(directory).filePath(QStringLiteral("BrevantInvoice.lock"))),
      m_lock(std::make_unique<platform::FileLock>(m_file))
{
}

// Defined here because the header only declares FileLock, and unique_ptr needs the full type to
// delete it.
DataFolderLock::~DataFolderLock() = default;

bool DataFolderLock::take(int waitMs)
{
    // A negative wait becomes 0, a single try.
    if (m_lock->tryLock(std::chrono::milliseconds(std::max(0, waitMs))))
        return true;
    const QString who = m_lock->holder();
    // With no known holder, the lock's own error text is given instead.
    if (!who.isEmpty())
        m_busy = QStringLiteral("El directorio de datos %1 está ocupado por otro proceso (%2)")
                        .arg(QFileInfo(m_file).absolutePath(), who);
    else
        m_busy = QStringLiteral("No se pudo tomar el candado %1 del directorio de datos: %2").arg(m_file, m_lock->errorString());
    return false;
}

CompanyLock::~CompanyLock()
{
    // A take that failed must not release the company while another holder has it.
    if (m_taken)
        m_store.releaseCompany(m_company);
}

bool CompanyLock::take(int waitMs)
{
    m_taken = m_store.takeCompany(m_company, waitMs, &m_busy);
    return m_taken;
}

} // namespace brevant
