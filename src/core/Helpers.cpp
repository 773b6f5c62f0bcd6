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

void InformacionVersion(const QString& fileName, QStringList& list)
{
    static const QStringList names = {QStringLiteral("CompanyName"),      QStringLiteral("FileDescription"),
                                      QStringLiteral("FileVersion"),      QStringLiteral("InternalName"),
                                      QStringLiteral("LegalCopyright"),   QStringLiteral("LegalTradeMarks"),
                                      QStringLiteral("OriginalFilename"), QStringLiteral("ProductName"),
                                      QStringLiteral("ProductVersion"),   QStringLiteral("Comments")};
    list.clear();
    for (const QString& value : platform::versionStrings(fileName, names))
        list << (value.isNull() ? InformacionNoDisponible : value);
}

void writeWholeFile(const QString& path, const QByteArray& data, const QString& what, platform::PendingGroup* group)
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
    QString reason;
    if (!platform::writeFileAtomically(path, data, &reason, platform::PendingFile::Mode::Usual, group))
        throw fail(reason);
}

bool sameFile(const QString& a, const QString& b)
{
    return platform::sameFile(a, b);
}

} // namespace brevant
