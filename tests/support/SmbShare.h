#pragma once
// A folder served by Samba on 127.0.0.1 and mounted here through FUSE (smbnetfs): a real SMB mount,
// for what the program does with a data folder on a network file system. Needs root, /dev/fuse,
// smbd and smbnetfs (scripts/install-deps.sh); why() says what was missing. The SMB client library
// reaches a server only on SMB's own port, so this one listens on 127.0.0.1:445 (loopback only).
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace brevant::test {

class SmbShare {
public:
    SmbShare();  // serves and mounts; why() when it could not
    ~SmbShare(); // unmounts and stops the server
    SmbShare(const SmbShare&) = delete;
    SmbShare& operator=(const SmbShare&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& why() const { return m_why; }
    // The shared folder on this machine, and the same folder reached through the mount.
    QString served() const;
    QString throughMount() const;

private:
    QTemporaryDir m_dir;
    QProcess m_smbd, m_fuse;
    bool m_mounted = false;
    QString m_why;
};

} // namespace brevant::test
