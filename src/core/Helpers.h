#pragma once
// General helpers every subsystem uses.
#include <QString>
#include <QStringList>

#include <functional>

namespace brevant {

namespace platform {
class PendingGroup;
}

// One pass: every occurrence of search (any case) becomes replacement, but only when the text
// holds search in its exact case. A replacement that contains search cannot loop.
QString ReemplazaTexto(const QString& search, const QString& replacement, const QString& text);

// File-name part of path (after the last '/', '\\' or ':') with every occurrence of its extension removed.
QString NombreSinExtension(const QString& path);

// The ten version strings of a program file, "<informacion no disponible>" where missing.
void InformacionVersion(const QString& fileName, QStringList& list);
inline const QString InformationNotAvailable = QStringLiteral("<informacion no disponible>");

// Writes data to path through a temporary file renamed into place, so that no reader sees half a file;
// a device or pipe (/dev/null, a FIFO) is written directly, never replaced. Every write, the flush and
// the rename are checked: throws Error "No se pudo escribir WHAT PATH: reason" (what: "el PDF", ...).
// With a group, the file is written now and goes into place with the group's commit.
void writeWholeFile(const QString& path, const QByteArray& data, const QString& what = {},
                    platform::PendingGroup* group = nullptr);
// path made on the group's thread from what make gives there, going in with the group's commit; a
// device or pipe is written here at once. A failure there is the group member's: the Error make
// throws, or failure + path + ": " + reason.
void writeWholeFileLater(platform::PendingGroup& group, const QString& path, std::function<QByteArray()> make,
                         const QString& failure);

// True when both paths name one existing file (same device and inode: links and "./" spellings too).
bool sameFile(const QString& a, const QString& b);

} // namespace brevant
