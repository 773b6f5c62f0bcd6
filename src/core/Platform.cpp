// The parts of the platform seam that are the same on every system.
#include "core/Platform.h"

namespace brevant::platform {

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error, PendingFile::Mode mode)
{
    PendingFile file(path, mode);
    const bool ok = file.isOpen() && file.write(data) && file.sync() && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace brevant::platform
