#pragma once
// SQL text with named parameters, as ODBC binds them: by position.
#include <QString>
#include <QStringList>

namespace brevant::adminpaq {

// SQL text with its ":name" parameters turned into positional "?" markers (ODBC binds by position).
// Quoted texts, quoted names and comments are left alone.
struct SqlPositional {
    QString text;
    QStringList order;   // parameter name of each marker, in order (repeated names repeat)
    bool has(const QString& name) const;
    static SqlPositional from(const QString& sql);
};

} // namespace brevant::adminpaq
