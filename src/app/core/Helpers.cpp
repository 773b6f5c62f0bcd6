/*
 * Replaces text without regard to case, reduces paths to base names, reads version fields back
 * from a program file and formats numbers by patterns such as "#,##0.00". The version block
 * compiled in here and the function that reads it share a marker and separator bytes, so the two
 * must change together. For numbers, FormatFloat splits the pattern into sections, rounds the
 * value to decide which one applies, and has formatSection lay the digits out over it. The
 * functions keep no changing state between calls.
 */
#include "app/core/Helpers.h"

#include <QFile>
#include <QLocale>

#include <cmath>

#ifndef BREVANT_VERSION
// Used when the build doesn't define a version, so the block below always has a value to hold.
#define BREVANT_VERSION "0.0.0.0"
#endif

namespace brevant {

// The test looks for the exact case but the replacement ignores it: with "abc" as the search,
// "abcABC" loses both parts, while "ABC" alone is left as it is. Repeating also catches matches
// formed by a removal: taking "ab" out of "aabb" leaves "ab", then nothing.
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

// Both kinds of slash and the drive colon end the folder part, so C:\docs\Factura.v2.pdf gives
// "Factura.v2". A name without a point is returned whole.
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
    // The extension is removed as text, so each further occurrence in the name goes too, in any
    // case: "a.pdf.PDF" becomes "a".
    return ReemplazaTexto(name.mid(dot), QString(), name);
}

// The build's version data, kept in the program file so that it can be read back from the file
// the way a version resource is.
#define BRV_FIELD(name, value) name "\x1f" value "\x1e"
// The attribute keeps the array in the program although no code refers to it. Byte 1F separates
// name from value, 1E ends a field and 03 ends the block. The marker's first byte is a literal of
// its own because the B after it would otherwise be read as part of the hex escape.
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

// The list always ends up with ten entries in the order of the names, so callers can rely on
// positions. An unreadable file, a missing block or an absent field leaves the "not available"
// text; this program's own block has no LegalTradeMarks or Comments, so those two get it.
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

QChar DecimalSeparatorRegional()
{
    const QString d = QLocale::system().decimalPoint();
    return d.isEmpty() ? QLatin1Char('.') : d.front();
}

namespace {

// A semicolon inside quotes doesn't split. The quotes are kept in the pieces because the later
// passes need them to recognise literal text. Even an empty pattern gives one section, so
// sections[0] exists.
QStringList splitSections(const QString& format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

// What a pattern section asks for: "#,##0.00" gives one integer zero, two fraction places, both
// required, and the thousands flag.
struct SectionShape {
    int intZeros = 0;       // '0' placeholders before the point
    int fracMax = 0;        // placeholders after the point
    int fracMin = 0;        // up to the last '0' after the point
    bool thousands = false; // ',' among the integer placeholders
    bool hasPoint = false;
};

// Literal text in quotes is skipped, so a zero or a point inside it isn't counted. "0.0#" gives
// fracMax 2 and fracMin 1. A comma counts only after a placeholder and before the point.
SectionShape shapeOf(const QString& s)
{
    SectionShape shape;
    QChar quote;
    bool afterPoint = false;
    bool seenPlaceholder = false;
    int fracPos = 0;
    for (QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('.') && !afterPoint) {
            afterPoint = true;
            shape.hasPoint = true;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            seenPlaceholder = true;
            if (afterPoint) {
                ++fracPos;
                shape.fracMax = fracPos;
                if (c == QLatin1Char('0'))
                    shape.fracMin = fracPos;
            } else if (c == QLatin1Char('0')) {
                ++shape.intZeros;
            }
        } else if (c == QLatin1Char(',') && !afterPoint && seenPlaceholder) {
            shape.thousands = true;
        }
    }
    return shape;
}

// Rounds |value| half away from zero to `decimals` places; returns integer and fraction digits.
void digitsOf(double value, int decimals, QString& intDigits, QString& fracDigits)
{
    const long double a = std::fabs(static_cast<long double>(value));
    const long double scale = std::pow(10.0L, decimals);
    const long double scaled = std::roundl(a * scale);
    QString all;
    // Below this limit the scaled value fits an unsigned 64-bit integer and the cast is exact;
    // larger values are printed as decimal text with the point removed.
    if (scaled < 9.0e18L) {
        all = QString::number(static_cast<qulonglong>(scaled));
    } else {
        all = QString::number(double(a), 'f', decimals);
        all.remove(QLatin1Char('.'));
    }
    // Pads so that an integer digit exists before the split: 0.05 at two places scales to "5",
    // becomes "005" and splits into "0" and "05". The lone zero is then cleared, so "#.00" prints
    // ".05" while "0.00" gets its zero back from intZeros.
    if (all.size() <= decimals)
        all = all.rightJustified(decimals + 1, QLatin1Char('0'));
    intDigits = all.left(all.size() - decimals);
    fracDigits = all.right(decimals);
    if (intDigits == QLatin1String("0"))
        intDigits.clear();
}

// Prepares the digits first, then walks the pattern and copies them in: 1234.5 over "#,##0.00"
// becomes "1234" and "50", then "1,234", and comes out as "1,234.50".
QString formatSection(const QString& s, double value, bool minus, QChar dec, QChar thou)
{
    const SectionShape shape = shapeOf(s);
    QString intDigits, fracDigits;
    digitsOf(value, shape.fracMax, intDigits, fracDigits);
    // Drops optional zeros only: over "0.0#" the value 1.5 has fraction "50" and keeps "5", while
    // 2 keeps the single "0" the pattern requires.
    while (fracDigits.size() > shape.fracMin && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    if (intDigits.size() < shape.intZeros)
        intDigits = intDigits.rightJustified(shape.intZeros, QLatin1Char('0'));
    if (shape.thousands) {
        // Works from the right so earlier insertions don't shift later ones: 1234567 is split at
        // 4, then at 1. Stopping above 0 avoids a leading separator.
        for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3)
            intDigits.insert(i, thou);
    }

    QString out;
    if (minus)
        out += QLatin1Char('-');
    QChar quote;
    bool afterPoint = false, intEmitted = false;
    int fracIndex = 0;
    for (QChar c : s) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('.') && !afterPoint) {
            afterPoint = true;
            // A pattern such as ".00" has no integer placeholder, so the integer digits are
            // written at the point: 12.5 gives "12.50".
            if (!intEmitted) {
                out += intDigits;
                intEmitted = true;
            }
            // With no fraction digits left the mark is omitted too, so 3 over "0.##" prints "3".
            if (!fracDigits.isEmpty())
                out += dec;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                if (fracIndex < fracDigits.size())
                    out += fracDigits[fracIndex];
                ++fracIndex;
            } else if (!intEmitted) {
                // The first integer placeholder writes all the integer digits and later ones write
                // nothing, so a number longer than its pattern isn't cut.
                out += intDigits;
                intEmitted = true;
            }
        } else if (c == QLatin1Char(',') && !afterPoint) {
            // the thousands flag itself prints nothing
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// Sections are positive;negative;zero. A negative section supplies its own sign, so -5 over
// "0;(0)" gives "(5)"; when it is absent or empty, the first section is used with a minus. An
// empty pattern gives up to 15 significant digits.
QString FormatFloat(const QString& format, double value, QChar dec, QChar thou)
{
    if (format.isEmpty())
        return QString::number(value, 'g', 15).replace(QLatin1Char('.'), dec);
    const QStringList sections = splitSections(format);
    const SectionShape first = shapeOf(sections[0]);
    // A value that rounds to zero in the positive section counts as zero.
    QString i0, f0;
    digitsOf(value, first.fracMax, i0, f0);
    // Zero is judged after rounding, so -0.001 over "0.00" prints "0.00" without a minus, and
    // takes the third section when there is one.
    const bool roundsToZero = i0.isEmpty() && f0.count(QLatin1Char('0')) == f0.size();
    if (roundsToZero && sections.size() >= 3 && !sections[2].isEmpty())
        return formatSection(sections[2], 0.0, false, dec, thou);
    if (value < 0 && !roundsToZero) {
        if (sections.size() >= 2 && !sections[1].isEmpty())
            return formatSection(sections[1], value, false, dec, thou);
        return formatSection(sections[0], value, true, dec, thou);
    }
    return formatSection(sections[0], value, false, dec, thou);
}

} // namespace brevant
