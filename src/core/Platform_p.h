#pragma once
// What the two sides of the platform seam share (Platform.cpp).
#include <QByteArray>
#include <QString>

namespace brevant::platform::detail {

// The file a write to path lands in: a symbolic link is followed, so that the link stays a link.
QString finalTarget(const QString& path);
// A fresh name beside target for its temporary file.
QString tempNameFor(const QString& target);
// What a lock holder writes into the lock file: pid, program, host and since when.
QByteArray holderNote();

// The network file system a statfs f_type names (fuseType: the mount's type for a FUSE one, such as
// "fuse.sshfs"); empty for a local one.
QString networkFileSystemName(unsigned long long fsType, const QString& fuseType);

} // namespace brevant::platform::detail
