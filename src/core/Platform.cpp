// The parts of the platform seam that are the same on every system.
#include "core/Platform.h"
#include "core/Platform_p.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

namespace brevant::platform {

namespace detail {

QString finalTarget(const QString& path)
{
    QFileInfo info(path);
    for (int hops = 0; info.isSymLink() && hops < 32; ++hops)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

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

} // namespace detail

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error, PendingFile::Mode mode)
{
    PendingFile file(path, mode);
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
    return QString::fromUtf8(f.read(4096)).trimmed();
}

} // namespace brevant::platform
