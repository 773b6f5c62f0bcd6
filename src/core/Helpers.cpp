#include "core/Helpers.h"

#include "core/Decimal.h"
#include "core/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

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

QChar DecimalSeparatorRegional()
{
    const QString d = QLocale::system().decimalPoint();
    return d.isEmpty() ? QLatin1Char('.') : d.front();
}

namespace {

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

// Rounds |value| half away from zero to `decimals` places, on its decimal value, into digits (at least
// decimals + 1 of them). Returns the number of digits written at the end of buf.
int digitsOf(double value, int decimals, char16_t* buf, int cap, QString& spill)
{
    if (const auto scaled = roundDecimal(value, decimals)) {
        auto rest = *scaled;
        int n = 0;
        do {
            buf[cap - ++n] = char16_t(u'0' + rest % 10);
            rest /= 10;
        } while (rest || n <= decimals);
        return n;
    }
    // Too large for exact integer digits: the platform's fixed notation.
    spill = QString::number(std::fabs(value), 'f', decimals);
    spill.remove(QLatin1Char('.'));
    return -1;
}

} // namespace

NumberFormat::NumberFormat(const QString& format)
{
    if (format.isEmpty())
        return;
    for (const QString& text : splitSections(format)) {
        Section sec;
        sec.empty = text.isEmpty();
        QChar quote;
        bool afterPoint = false, seenPlaceholder = false, intPlaced = false;
        int fracPos = 0;
        QString literal;
        auto flush = [&] {
            if (!literal.isEmpty()) {
                sec.tokens.push_back({Token::Literal, literal});
                literal.clear();
            }
        };
        for (QChar c : text) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else
                    literal += c;
                continue;
            }
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('.') && !afterPoint) {
                afterPoint = true;
                flush();
                if (!intPlaced) {
                    sec.tokens.push_back({Token::Integer, {}});
                    intPlaced = true;
                }
                sec.tokens.push_back({Token::Point, {}});
            } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                seenPlaceholder = true;
                if (afterPoint) {
                    flush();
                    sec.tokens.push_back({Token::Fraction, {}, fracPos});
                    ++fracPos;
                    sec.fracMax = fracPos;
                    if (c == QLatin1Char('0'))
                        sec.fracMin = fracPos;
                } else {
                    if (c == QLatin1Char('0'))
                        ++sec.intZeros;
                    if (!intPlaced) {
                        flush();
                        sec.tokens.push_back({Token::Integer, {}});
                        intPlaced = true;
                    }
                }
            } else if (c == QLatin1Char(',') && !afterPoint) {
                if (seenPlaceholder)
                    sec.thousands = true; // the flag itself prints nothing
            } else {
                literal += c;
            }
        }
        flush();
        m_sections.push_back(std::move(sec));
    }
}

QString NumberFormat::formatSection(const Section& sec, double value, bool minus, QChar dec, QChar thou) const
{
    char16_t digits[40];
    QString spill;
    const int n = digitsOf(value, sec.fracMax, digits, 40, spill);
    QStringView all = n >= 0 ? QStringView(digits + 40 - n, n) : QStringView(spill);
    QStringView intDigits = all.left(all.size() - sec.fracMax);
    QStringView fracDigits = all.right(sec.fracMax);
    if (intDigits == u"0")
        intDigits = {};
    while (fracDigits.size() > sec.fracMin && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);

    // Written into one buffer and copied out once: this runs for every amount of every document.
    QVarLengthArray<QChar, 64> out;
    if (minus)
        out.append(QLatin1Char('-'));
    for (const Token& t : sec.tokens) {
        switch (t.kind) {
        case Token::Literal:
            out.append(t.text.constData(), t.text.size());
            break;
        case Token::Integer: {
            const qsizetype total = std::max<qsizetype>(intDigits.size(), sec.intZeros);
            const qsizetype pad = total - intDigits.size();
            for (qsizetype p = 0; p < total; ++p) {
                if (sec.thousands && p > 0 && (total - p) % 3 == 0)
                    out.append(thou);
                out.append(p < pad ? QChar(u'0') : intDigits[p - pad]);
            }
            break;
        }
        case Token::Point:
            if (!fracDigits.isEmpty())
                out.append(dec);
            break;
        case Token::Fraction:
            if (t.index < fracDigits.size())
                out.append(fracDigits[t.index]);
            break;
        }
    }
    return QString(out.constData(), out.size());
}

QString NumberFormat::format(double value, QChar dec, QChar thou) const
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (m_sections.empty())
        return QString::number(value, 'g', 15).replace(QLatin1Char('.'), dec);
    const Section& first = m_sections[0];
    // A value that rounds to zero in the positive section counts as zero.
    const bool roundsToZero = roundDecimal(value, first.fracMax) == std::optional<std::uint64_t>(0);
    if (roundsToZero && m_sections.size() >= 3 && !m_sections[2].empty)
        return formatSection(m_sections[2], 0.0, false, dec, thou);
    if (value < 0 && !roundsToZero) {
        if (m_sections.size() >= 2 && !m_sections[1].empty)
            return formatSection(m_sections[1], value, false, dec, thou);
        return formatSection(first, value, true, dec, thou);
    }
    return formatSection(first, value, false, dec, thou);
}

QString FormatFloat(const QString& format, double value, QChar dec, QChar thou)
{
    return NumberFormat(format).format(value, dec, thou);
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
    if (f.write(data) != data.size()) {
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
