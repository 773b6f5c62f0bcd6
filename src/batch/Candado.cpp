/*
 * Takes the locks that keep passes apart, a file in the data folder or a company's lock through
 * the store; a refused toma leaves its reason in m_ocupado.
 */
#include "batch/Candado_p.h"

#include "core/Platform.h"
#include "store/LocalStore.h"

#include <QDir>
#include <QFileInfo>

namespace brevant {

CandadoDatos::CandadoDatos(const QString& directorio)
    : m_archivo(QDir(directorio).filePath(QStringLiteral("BrevantInvoice.lock"))),
      m_lock(std::make_unique<platform::FileLock>(m_archivo))
{
}

// Defined here because destroying m_lock needs the complete FileLock, which the header only
// declares.
CandadoDatos::~CandadoDatos() = default;

bool CandadoDatos::toma(int esperaMs)
{
    if (m_lock->tryLock(std::chrono::milliseconds(std::max(0, esperaMs))))
        return true;
    // An empty holder means the lock failed for another reason, so its own error is reported.
    const QString quien = m_lock->holder();
    if (!quien.isEmpty())
        m_ocupado = QStringLiteral("El directorio de datos %1 está ocupado por otro proceso (%2)")
                        .arg(QFileInfo(m_archivo).absolutePath(), quien);
    else
        m_ocupado = QStringLiteral("No se pudo tomar el candado %1 del directorio de datos: %2").arg(m_archivo, m_lock->errorString());
    return false;
}

CandadoEmpresa::~CandadoEmpresa()
{
    // After a refused or missing toma there is nothing to release.
    if (m_tomado)
        m_store.sueltaEmpresa(m_empresa);
}

bool CandadoEmpresa::toma(int esperaMs)
{
    m_tomado = m_store.tomaEmpresa(m_empresa, esperaMs, &m_ocupado);
    return m_tomado;
}

} // namespace brevant
