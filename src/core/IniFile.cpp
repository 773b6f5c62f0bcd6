/*
 * Keeps an INI file as a list of lines and edits them in place, so that comments, blank lines and
 * order survive a load, setValue and save. find does the searching for both sides: value reads the
 * line it returns, and setValue overwrites that line or inserts at the place reported through fin.
 * load also notes the line ending that save will use. writeIniValues runs the whole cycle and
 * turns each reported failure into an Error.
 */
#include "core/IniFile.h"

#include "core/Ansi.h"
#include "core/Error.h"
#include "core/Helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace brevant {
namespace {

bool isComment(const QString& t)
{
    return t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

// Group name of a "[name]" line; false when the line is no header.
bool header(const QString& t, QString& group)
{
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    group = t.mid(1, t.size() - 2).trimmed();
    // Lines under [General] and lines before any header form one group, known to find by the empty
    // name.
    if (group.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        group.clear();
    return true;
}

// Keys may be percent-encoded in the file: "a%20b" is found as "a b".
QString decodeKey(const QString& k)
{
    if (!k.contains(QLatin1Char('%')))
        return k;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(k.toUtf8()));
}

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool IniFile::load(const QString& path, QString* error)
{
    m_lines.clear();
    m_crlf = false;
    m_readable = true;
    QFile f(path);
    // A missing file loads as an empty one, so that setValue and save can create it.
    if (!f.exists())
        return true;
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QByteArray bytes = f.readAll();
    // The mark has to go before decoding: ansi::decode would turn it into three characters in
    // front of the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Installers on the system's own platform write its 8-bit code page; the program writes UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid UTF-8 sequence has the whole file read as Windows-1252. save writes UTF-8 in
    // both cases.
    if (utf8.hasError())
        text = ansi::decode(bytes);
    // A single CRLF is enough for save to end every line with CRLF, so mixed endings come out
    // uniform.
    m_crlf = text.contains(QLatin1String("\r\n"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_lines = text.split(QLatin1Char('\n'));
    // The newline that closes the file leaves an empty last piece; kept, it would add a blank line
    // with every save.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
    bool hasShape = false, hasText = false;
    for (const QString& l : std::as_const(m_lines)) {
        const QString t = l.trimmed();
        if (t.isEmpty())
            continue;
        hasText = true;
        hasShape = hasShape || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) || t.startsWith(QLatin1Char('[')) ||
                t.contains(QLatin1Char('='));
    }
    // Text without a NUL byte counts as readable when at least one line is a comment, starts like
    // a header or holds '='; a blank file passes too. load still returns true for unreadable text,
    // and only this flag tells the difference.
    m_readable = !bytes.contains('\0') && (hasShape || !hasText);
    return true;
}

// Returns the index of the key's line, or -1. Only on -1 is fin set: to the place just after the
// group's last non-blank line, or to -1 when the group does not exist. With the lines "[A]",
// "x=1", "" and "[B]", a new key of A gets 2 and so lands above the blank line. A group whose
// header appears twice is searched in both places.
int IniFile::find(const QString& group, const QString& key, int* fin) const
{
    QString actual; // before any header
    int last = -1;   // last line of the group that is not blank
    bool seen = group.isEmpty();
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString t = m_lines[i].trimmed();
        QString g;
        if (header(t, g)) {
            actual = g;
            if (same(actual, group) && !seen) {
                seen = true;
                last = i;
            }
            continue;
        }
        if (!same(actual, group))
            continue;
        if (!t.isEmpty())
            last = i;
        if (isComment(t))
            continue;
        // Above 0, not at 0: a line that starts with '=' has no key.
        const int equal = t.indexOf(QLatin1Char('='));
        if (equal > 0 && same(decodeKey(t.left(equal).trimmed()), key))
            return i;
    }
    if (fin)
        *fin = seen ? last + 1 : -1;
    return -1;
}

QString IniFile::value(const QString& group, const QString& key) const
{
    const int i = find(group, key);
    if (i < 0)
        return {};
    const QString& l = m_lines[i];
    QString v = l.mid(l.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    // A null string means that the key is missing, so "key=" must give an empty string that is not
    // null.
    return v.isNull() ? QStringLiteral("") : v;
}

bool IniFile::setValue(const QString& group, const QString& key, const QString& value)
{
    // A line break would spread the value over two lines, and the second would be read as an entry
    // of its own.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return false;
    // Quoted only where reading would otherwise change it: blanks at either end, or quotes of its own.
    const bool quotes = value != value.trimmed() || (value.size() >= 2 && value.startsWith(QLatin1Char('"'))
                                                       && value.endsWith(QLatin1Char('"')));
    // value() strips one pair of quotes, so a value that brings its own, "x", is stored as ""x""
    // and comes back as "x".
    const QString line = key + QLatin1Char('=') + (quotes ? QLatin1Char('"') + value + QLatin1Char('"') : value);
    int fin = -1;
    const int i = find(group, key, &fin);
    if (i >= 0) {
        m_lines[i] = line;
    } else if (fin >= 0) {
        m_lines.insert(fin, line);
    } else {
        // Sets a new group off with a blank line, unless the file is empty or already ends in one.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines << QString();
        m_lines << QLatin1Char('[') + group + QLatin1Char(']') << line;
    }
    return true;
}

bool IniFile::save(const QString& path, QString* error) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString fin = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const QString& l : m_lines)
        text += l + fin;
    try {
        writeWholeFile(path, text.toUtf8());
    } catch (const Error& e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

void writeIniValues(const QString& path, const QString& group, const QList<QPair<QString, QString>>& values)
{
    // Has to be asked before save creates the file. Only a file made here is limited to its owner;
    // the permissions of an existing one are not set.
    const bool fresh = !QFileInfo::exists(path);
    IniFile ini;
    QString error;
    if (!ini.load(path, &error))
        throw Error(QStringLiteral("No se pudo leer %1: %2").arg(path, error));
    // A refused value throws before save, so the file on disk keeps its old content and no part of
    // the list is written.
    for (const auto& [clave, value] : values)
        if (!ini.setValue(group, clave, value))
            throw Error(QString::fromUtf8("El valor de %1 no cabe en una línea").arg(clave));
    if (!ini.save(path, &error))
        throw Error(QStringLiteral("No se pudo escribir %1: %2").arg(path, error));
    if (fresh)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace brevant
