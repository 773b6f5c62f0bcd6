#include "core/Helpers.h"

#include "core/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

#ifndef BREVANT_VERSION
#define BREVANT_VERSION "0.0.0.0"
#endif

namespace brevant {

QString ReemplazaTexto(const QString& search, const QString& replacement, const QString& text)
{
    if (search.isEmpty())
        return text;
    QString result = text;
    // A shorter replacement shrinks the text every pass, so repeating until the exact-case test fails
    // terminates; any other replacement gets one pass.
    const bool repeat = replacement.size() < search.size();
    while (result.contains(search, Qt::CaseSensitive)) {
        result.replace(search, replacement, Qt::CaseInsensitive);
        if (!repeat)
            break;
    }
    return result;
}

QString NombreSinExtension(const QString& path)
{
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
    return ReemplazaTexto(name.mid(dot), QString(), name);
}

// The build's version data, kept in the program file so that it can be read back from the file
// the way a version resource is.
#define BRV_FIELD(name, value) name "\x1f" value "\x1e"
extern "C" __attribute__((used)) const char brevant_version_block[] =
    "\x02" "BRV-VERSION-DATA" "\x02"
    BRV_FIELD("CompanyName", "BrevantSys")
    BRV_FIELD("FileDescription", "BrevantInvoice AdminPaq")
    BRV_FIELD("FileVersion", BREVANT_VERSION)
    BRV_FIELD("InternalName", "brevantinvoice")
    BRV_FIELD("LegalCopyright", "BrevantSys")
    BRV_FIELD("OriginalFilename", "brevantinvoice")
    BRV_FIELD("ProductName", "BrevantInvoice")
    BRV_FIELD("ProductVersion", BREVANT_VERSION)
    "\x03";
#undef BRV_FIELD

void InformacionVersion(const QString& fileName, QStringList& list)
{
    static const char* const names[10] = {"CompanyName", "FileDescription", "FileVersion", "InternalName",
                                          "LegalCopyright", "LegalTradeMarks", "OriginalFilename", "ProductName",
                                          "ProductVersion", "Comments"};
    list.clear();
    QByteArray block;
    QFile f(fileName);
    if (f.open(QIODevice::ReadOnly)) {
        // Built at run time so that the only full copy of the marker is the block itself.
        const QByteArray marker = QByteArray("\x02") + "BRV-VERSION" + "-DATA" + "\x02";
        const QByteArray all = f.readAll();
        const qsizetype at = all.indexOf(marker);
        if (at >= 0) {
            const qsizetype end = all.indexOf('\x03', at);
            if (end > at)
                block = all.mid(at + marker.size(), end - at - marker.size());
        }
    }
    for (const char* name : names) {
        QString value = InformacionNoDisponible;
        if (!block.isEmpty()) {
            for (const QByteArray& entry : block.split('\x1e')) {
                const qsizetype sep = entry.indexOf('\x1f');
                if (sep > 0 && entry.left(sep) == name) {
                    value = QString::fromUtf8(entry.mid(sep + 1));
                    break;
                }
            }
        }
        list << value;
    }
}

void writeWholeFile(const QString& path, const QByteArray& data, const QString& what)
{
    const auto fail = [&](const QString& reason) {
        return Error(QStringLiteral("No se pudo escribir ") + (what.isEmpty() ? QString() : what + QLatin1Char(' ')) + path +
                     QStringLiteral(": ") + reason);
    };
    const QFileInfo info(path);
    if (info.isDir())
        throw fail(QStringLiteral("es un directorio"));
    if (info.exists() && !info.isFile()) {
        // A rename would put a plain file in place of the device.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw fail(f.errorString());
        if (f.write(data) != data.size() || !f.flush())
            throw fail(f.errorString());
        f.close();
        if (f.error() != QFileDevice::NoError)
            throw fail(f.errorString());
        return;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw fail(f.errorString());
    // The buffered write can fail only on its flush (a full device), which commit() does not say.
    if (f.write(data) != data.size() || !f.flush()) {
        const QString reason = f.errorString();
        f.cancelWriting();
        throw fail(reason);
    }
    if (!f.commit())
        throw fail(f.errorString());
}

bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace brevant
