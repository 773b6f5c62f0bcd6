#pragma once
// An INI file read as people and installers write it: a value is the plain text after the first "=" of
// its line (surrounding blanks and one pair of enclosing quotes removed); backslashes, commas and
// semicolons mean nothing. Writing changes only the line of the value and keeps comments and order.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace brevant {

class IniFile {
public:
    // A missing file reads as empty. False (error set) when the file exists and cannot be read.
    bool load(const QString& path, QString* error = nullptr);
    // False after loading a file that is not text in the INI shape at all (binary, UTF-16, no line with a
    // header, a comment or "="): its lines are no values, and writing over it would lose it.
    bool legible() const { return m_readable; }
    // Forgets every line.
    void clear() { m_lines.clear(); m_readable = true; }
    // Null when the key is not in the group. Groups and keys compare without case; "" is the part before
    // any group header (also "[General]"); a key may be percent-encoded ("a%20b" is "a b").
    QString value(const QString& group, const QString& key) const;
    // False when the value cannot be held on one line.
    bool setValue(const QString& group, const QString& key, const QString& value);
    // Through a temporary file and a rename; creates the folder when missing.
    bool save(const QString& path, QString* error = nullptr) const;

private:
    // Index of the key's line in group; -1 when none. fin: where a new line of the group goes.
    int find(const QString& group, const QString& key, int* fin = nullptr) const;

    QStringList m_lines;
    bool m_crlf = false;
    bool m_readable = true;
};

// Sets values of one group of the INI file at path and saves it; a file it creates is readable by its
// owner only (it holds an account). Error naming the file when it cannot be read or written.
void writeIniValues(const QString& path, const QString& group, const QList<QPair<QString, QString>>& values);

} // namespace brevant
