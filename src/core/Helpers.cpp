/*
 * Replaces text, strips extensions, lists version strings and writes whole files. Both write
 * functions first divert what is not a plain file: a folder is refused, and a device or pipe is
 * written at once in the calling thread, even when there is a group. Other files are written
 * atomically, or handed to the group as a function that makes the PendingFile later. Failures are
 * thrown as Error here, while that function reports them as text with a null result.
 */
#include "core/Helpers.h"

#include "core/Error.h"
#include "core/Platform.h"

#include <QFile>
#include <QFileInfo>

namespace brevant {

QString ReemplazaTexto(const QString& search, const QString& replacement, const QString& text)
{
    if (search.isEmpty())
        return text;
    QString result = text;
    // A shorter replacement shrinks the text every pass, so repeating until the exact-case test fails
    // terminates; any other replacement gets one pass.
    const bool repeat = replacement.size() < search.size();
    // The test minds case but the replacement does not: removing "ab" empties "abAB", yet leaves a
    // lone "AB" alone. Removing it from "aabb" takes two passes, since the first one leaves a new
    // "ab".
    while (result.contains(search, Qt::CaseSensitive)) {
        result.replace(search, replacement, Qt::CaseInsensitive);
        if (!repeat)
            break;
    }
    return result;
}

QString NombreSinExtension(const QString& path)
{
    // Without a separator cut stays -1, and mid(0) takes the whole path as the name.
    qsizetype cut = -1;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')) {
            cut = i;
            break;
        }
    }
    const QString name = path.mid(cut + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return name;
    // The extension is removed wherever it occurs, so "a.xml.xml" gives "a".
    return ReemplazaTexto(name.mid(dot), QString(), name);
}

void InformacionVersion(const QString& fileName, QStringList& list)
{
    static const QStringList names = {QStringLiteral("CompanyName"),      QStringLiteral("FileDescription"),
                                      QStringLiteral("FileVersion"),      QStringLiteral("InternalName"),
                                      QStringLiteral("LegalCopyright"),   QStringLiteral("LegalTradeMarks"),
                                      QStringLiteral("OriginalFilename"), QStringLiteral("ProductName"),
                                      QStringLiteral("ProductVersion"),   QStringLiteral("Comments")};
    list.clear();
    // A null string marks a missing entry; one that is present but empty is listed as it is. The
    // list keeps the order of names.
    for (const QString& value : platform::versionStrings(fileName, names))
        list << (value.isNull() ? InformationNotAvailable : value);
}

namespace {

// What a rename would do wrong: a folder is refused, a device or pipe (/dev/null, a FIFO) is
// written in place; false when the path is neither.
bool writeInPlace(const QString& path, const QByteArray& data, const std::function<Error(const QString&)>& fail)
{
    const QFileInfo info(path);
    if (info.isDir())
        throw fail(QStringLiteral("es un directorio"));
    // A path that does not exist yet is treated like a plain file and left to the caller.
    if (!info.exists() || info.isFile())
        return false;
    // A rename would put a plain file in place of the device.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw fail(f.errorString());
    // QFile buffers its output, so a full count from write proves little: flush brings out a late
    // error, and error() after close catches one raised while closing.
    if (f.write(data) != data.size() || !f.flush())
        throw fail(f.errorString());
    f.close();
    if (f.error() != QFileDevice::NoError)
        throw fail(f.errorString());
    return true;
}

// Picks out the same paths that writeInPlace handles itself, but needs no data, so
// writeWholeFileLater can ask before it calls make.
bool isSpecial(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() || (info.exists() && !info.isFile());
}

} // namespace

void writeWholeFile(const QString& path, const QByteArray& data, const QString& what, platform::PendingGroup* group)
{
    const QString failure = QStringLiteral("No se pudo escribir ") + (what.isEmpty() ? QString() : what + QLatin1Char(' '));
    const auto fail = [&](const QString& reason) { return Error(failure + path + QStringLiteral(": ") + reason); };
    if (writeInPlace(path, data, fail))
        return;
    if (group) {
        // The lambda holds its own QByteArray because it may run after this function has returned;
        // the bytes are shared, not copied.
        writeWholeFileLater(*group, path, [data] { return data; }, failure);
        return;
    }
    QString reason;
    if (!platform::writeFileAtomically(path, data, &reason))
        throw fail(reason);
}

void writeWholeFileLater(platform::PendingGroup& group, const QString& path, std::function<QByteArray()> make,
                         const QString& failure)
{
    const auto fail = [&](const QString& reason) { return Error(failure + path + QStringLiteral(": ") + reason); };
    // There is nothing to rename into place here, so make runs now. For a folder it runs too,
    // before writeInPlace throws.
    if (isSpecial(path)) {
        writeInPlace(path, make(), fail);
        return;
    }
    // An exception could not reach the caller from the group's thread, so those derived from
    // std::exception become text in error. The message of an Error passes unchanged; failure and
    // path are put in front of file errors only. The PendingFile is created after make has
    // succeeded, so a failing make creates none.
    group.adoptLater(path, [path, failure, make = std::move(make)](QString* error) -> std::unique_ptr<platform::PendingFile> {
        QByteArray data;
        try {
            data = make();
        } catch (const Error& e) {
            *error = e.message();
            return nullptr;
        } catch (const std::exception& e) {
            *error = QString::fromLocal8Bit(e.what());
            return nullptr;
        }
        auto file = std::make_unique<platform::PendingFile>(path);
        if (file->isOpen() && file->write(data))
            return file;
        *error = failure + path + QStringLiteral(": ") + file->errorString();
        return nullptr;
    });
}

bool sameFile(const QString& a, const QString& b)
{
    return platform::sameFile(a, b);
}

} // namespace brevant
