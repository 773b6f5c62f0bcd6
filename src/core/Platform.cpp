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
#include <thread>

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

QString networkFileSystemName(unsigned long long fsType, const QString& fuseType)
{
    struct Tipo {
        unsigned long long magia;
        const char* nombre;
    };
    static const Tipo tipos[] = {{0x6969, "NFS"}, {0x517B, "SMB"}, {0xFF534D42, "CIFS"}, {0xFE534D42, "SMB2"},
                                 {0x73757245, "Coda"}, {0x5346414F, "AFS"}, {0x01021997, "9P"}, {0x00C36400, "Ceph"},
                                 {0x0BD00BD0, "Lustre"}, {0x01161970, "GFS2"}, {0x7461636F, "OCFS2"}};
    for (const Tipo& t : tipos)
        if (fsType == t.magia)
            return QString::fromLatin1(t.nombre);
    // FUSE carries local file systems too: only the ones that reach another machine count.
    if (fsType == 0x65735546) {
        static const char* const red[] = {"sshfs", "rclone", "s3fs", "gcsfuse", "smbnetfs", "davfs", "curlftpfs", "glusterfs"};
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

int PendingGroup::adopt(std::unique_ptr<PendingFile> file)
{
    m_files.push_back(std::move(file));
    m_ok.push_back(false);
    return size() - 1;
}

bool PendingGroup::commit()
{
    // The flushes of a group wait on the disk together: a few threads, each taking every n-th file.
    std::vector<char> synced(m_files.size(), 0);
    const size_t hilos = std::min<size_t>(m_files.size(), 16);
    const auto sincroniza = [&](size_t desde) {
        for (size_t i = desde; i < m_files.size(); i += hilos)
            synced[i] = m_files[i]->sync() ? 1 : 0;
    };
    std::vector<std::thread> otros;
    for (size_t h = 1; h < hilos; ++h)
        otros.emplace_back(sincroniza, h);
    if (hilos > 0)
        sincroniza(0);
    for (std::thread& t : otros)
        t.join();
    // Each one in place once its data is down; then each folder's entries once.
    QStringList carpetas, unoPorCarpeta;
    bool todos = true;
    for (size_t i = 0; i < m_files.size(); ++i) {
        m_ok[i] = synced[i] && m_files[i]->commitUnflushed();
        todos = todos && m_ok[i];
        const QString carpeta = QFileInfo(m_files[i]->target()).absolutePath();
        if (m_ok[i] && !carpetas.contains(carpeta)) {
            carpetas << carpeta;
            unoPorCarpeta << m_files[i]->target();
        }
    }
    for (const QString& f : unoPorCarpeta)
        syncFolderOf(f);
    return todos;
}

void PendingGroup::clear()
{
    m_files.clear();
    m_ok.clear();
}

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error, PendingFile::Mode mode,
                         PendingGroup* group)
{
    if (group) {
        auto file = std::make_unique<PendingFile>(path, mode);
        const bool ok = file->isOpen() && file->write(data);
        if (!ok && error)
            *error = file->errorString();
        if (ok)
            group->adopt(std::move(file));
        return ok;
    }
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
