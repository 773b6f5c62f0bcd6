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

bool esComentario(const QString& t)
{
    return t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

// Group name of a "[name]" line; false when the line is no header.
bool cabecera(const QString& t, QString& grupo)
{
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    grupo = t.mid(1, t.size() - 2).trimmed();
    if (grupo.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        grupo.clear();
    return true;
}

QString decodificaClave(const QString& k)
{
    if (!k.contains(QLatin1Char('%')))
        return k;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(k.toUtf8()));
}

bool mismo(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool IniFile::load(const QString& path, QString* error)
{
    m_lines.clear();
    m_crlf = false;
    m_legible = true;
    QFile f(path);
    if (!f.exists())
        return true;
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Installers on the system's own platform write its 8-bit code page; the program writes UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = ansi::decode(bytes);
    m_crlf = text.contains(QLatin1String("\r\n"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_lines = text.split(QLatin1Char('\n'));
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
    bool forma = false, texto = false;
    for (const QString& l : std::as_const(m_lines)) {
        const QString t = l.trimmed();
        if (t.isEmpty())
            continue;
        texto = true;
        forma = forma || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) || t.startsWith(QLatin1Char('[')) ||
                t.contains(QLatin1Char('='));
    }
    m_legible = !bytes.contains('\0') && (forma || !texto);
    return true;
}

int IniFile::find(const QString& group, const QString& key, int* fin) const
{
    QString actual; // before any header
    int ultimo = -1;   // last line of the group that is not blank
    bool visto = group.isEmpty();
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString t = m_lines[i].trimmed();
        QString g;
        if (cabecera(t, g)) {
            actual = g;
            if (mismo(actual, group) && !visto) {
                visto = true;
                ultimo = i;
            }
            continue;
        }
        if (!mismo(actual, group))
            continue;
        if (!t.isEmpty())
            ultimo = i;
        if (esComentario(t))
            continue;
        const int igual = t.indexOf(QLatin1Char('='));
        if (igual > 0 && mismo(decodificaClave(t.left(igual).trimmed()), key))
            return i;
    }
    if (fin)
        *fin = visto ? ultimo + 1 : -1;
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
    return v.isNull() ? QStringLiteral("") : v;
}

bool IniFile::setValue(const QString& group, const QString& key, const QString& value)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        return false;
    // Quoted only where reading would otherwise change it: blanks at either end, or quotes of its own.
    const bool comillas = value != value.trimmed() || (value.size() >= 2 && value.startsWith(QLatin1Char('"'))
                                                       && value.endsWith(QLatin1Char('"')));
    const QString linea = key + QLatin1Char('=') + (comillas ? QLatin1Char('"') + value + QLatin1Char('"') : value);
    int fin = -1;
    const int i = find(group, key, &fin);
    if (i >= 0) {
        m_lines[i] = linea;
    } else if (fin >= 0) {
        m_lines.insert(fin, linea);
    } else {
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines << QString();
        m_lines << QLatin1Char('[') + group + QLatin1Char(']') << linea;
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
    const bool nuevo = !QFileInfo::exists(path);
    IniFile ini;
    QString error;
    if (!ini.load(path, &error))
        throw Error(QStringLiteral("No se pudo leer %1: %2").arg(path, error));
    for (const auto& [clave, valor] : values)
        if (!ini.setValue(group, clave, valor))
            throw Error(QString::fromUtf8("El valor de %1 no cabe en una línea").arg(clave));
    if (!ini.save(path, &error))
        throw Error(QStringLiteral("No se pudo escribir %1: %2").arg(path, error));
    if (nuevo)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace brevant
