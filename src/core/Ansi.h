#pragma once
// The 8-bit code page of the system's files and strings (Windows-1252).
// Characters outside it become '?', as the platform conversion does.
#include <QByteArray>
#include <QString>

namespace brevant::ansi {

QByteArray encode(QStringView text);
QString decode(const QByteArray& bytes);
// Replaces every character that the code page cannot hold by '?'.
QString fold(QStringView text);
// The same, in place: a long text needs no second copy.
void foldInPlace(QString& text);

} // namespace brevant::ansi
