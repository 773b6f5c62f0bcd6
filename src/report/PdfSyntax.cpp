/*
 * Turns Qt strings and dates into the bytes of PDF string objects, delimiters included, ready to
 * follow a dictionary key.
 */
#include "report/PdfSyntax_p.h"

#include <cstdlib>

namespace brevant::report {

QByteArray pdfText(const QString& text)
{
    // An empty text gives "<FEFF>", still a valid string.
    QByteArray bytes("<FEFF");
    bytes.reserve(5 + 4 * text.size() + 1);
    for (QChar c : text)
        bytes += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return bytes + '>';
}

QByteArray pdfDate(const QDateTime& when)
{
    const QDateTime local = when.toLocalTime();
    const int offset = local.offsetFromUtc();
    QByteArray s = "(D:" + local.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    if (offset == 0)
        return s + "Z)";
    // The sign comes from offset because m is absolute: -12600 seconds gives m = 210, written as
    // "-03'30'".
    const int m = std::abs(offset) / 60;
    return s + (offset > 0 ? '+' : '-') + QByteArray::number(m / 60).rightJustified(2, '0') + '\''
        + QByteArray::number(m % 60).rightJustified(2, '0') + "')";
}

} // namespace brevant::report
