#include "batch/Candado_p.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace brevant {

CandadoDatos::CandadoDatos(const QString& directorio)
    : m_archivo(QDir(directorio).filePath(QStringLiteral("BrevantInvoice.lock")))
{
    m_lock = std::make_unique<QLockFile>(m_archivo);
    // Only a holder that is gone (its process ended) leaves a lock to take over, however long it ran.
    m_lock->setStaleLockTime(0);
}

CandadoDatos::~CandadoDatos() = default;

bool CandadoDatos::toma(int esperaMs)
{
    if (m_lock->tryLock(std::max(0, esperaMs)))
        return true;
    qint64 pid = 0;
    QString host, programa;
    if (m_lock->error() == QLockFile::LockFailedError && m_lock->getLockInfo(&pid, &host, &programa))
        m_ocupado = QStringLiteral("El directorio de datos %1 está ocupado por otro proceso (pid %2, %3 en %4)")
                        .arg(QFileInfo(m_archivo).absolutePath())
                        .arg(pid)
                        .arg(programa, host);
    else
        m_ocupado = QStringLiteral("No se pudo tomar el candado %1 del directorio de datos: %2")
                        .arg(m_archivo, m_lock->error() == QLockFile::PermissionError
                                            ? QStringLiteral("no hay permiso de escribir en el directorio")
                                            : QStringLiteral("no se pudo crear el archivo (¿disco lleno?)"));
    return false;
}

} // namespace brevant
