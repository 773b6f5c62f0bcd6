#pragma once
// PDF syntax both PDF writers use.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace brevant::report {

// A PDF text string: UTF-16BE with its byte-order mark, in hexadecimal so that no character needs
// escaping.
QByteArray pdfText(const QString& text);

// A PDF date, "(D:YYYYMMDDHHmmSS+HH'mm')" in local time ("Z" at UTC).
QByteArray pdfDate(const QDateTime& when);

} // namespace brevant::report
