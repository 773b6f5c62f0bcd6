// The active company's AdminPAQ database from the command line: one document's rows, the folios of
// a concept, free SQL.
#include "adminpaq/AdminPaq.h"
#include "app/cli/Cli.h"
#include "core/Error.h"
#include "batch/DataModule.h"
#include "output/GridModel.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

namespace brevant {
namespace {

// Gives a cell the way both printers below show it: null becomes an empty string, a date with time
// gets one fixed form, and the rest keeps the record set's own text. The index counts from 0 and
// is used for the value and for the field list alike, so it must lie within fields().
QString text(const RecordSet& rs, int field)
{
    const QVariant v = rs.value(field);
    if (v.isNull() || !v.isValid())
        return {};
    if (rs.fields()[field].kind == FieldKind::DateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return rs.text(field);
}

// Names and values alike pass through csvField() before the join, so a comma inside a value is
// that function's concern and not this one's.
void printCsv(QTextStream& out, RecordSet& rs)
{
    const auto& f = rs.fields();
    QStringList line;
    for (const FieldDef& d : f)
        line << csvField(d.name);
    out << line.join(QLatin1Char(',')) << "\r\n";
    // A set without rows ends the loop before its first turn, which leaves the header line alone
    // as the output.
    for (bool ok = rs.first(); ok; ok = rs.next()) {
        line.clear();
        for (int i = 0; i < int(f.size()); ++i)
            line << csvField(text(rs, i));
        out << line.join(QLatin1Char(',')) << "\r\n";
    }
    // The loop has run the cursor off the end; the set belongs to the caller, so it is put back on
    // the first row.
    rs.first();
}

// One "name: value" block per row, a blank line between rows.
void printBlocks(QTextStream& out, RecordSet& rs)
{
    const auto& f = rs.fields();
    int n = 0;
    for (bool ok = rs.first(); ok; ok = rs.next()) {
        // n is still 0 at the first row, so no blank line comes before it, and it is already 1
        // when the heading is printed.
        if (n++)
            out << "\n";
        out << "-- renglón " << n << "\n";
        for (int i = 0; i < int(f.size()); ++i) {
            QString v = text(rs, i);
            // A line break within a value is shown as a backslash and an n, so that each column
            // stays on one line.
            v.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            out << f[i].name << ": " << v << "\n";
        }
    }
    rs.first();
}

} // namespace

BREVANT_TEXT_COMMAND("documento", "documento --serie S --folio F --concepto C [--csv]",
                "prints every row and column of one AdminPAQ document of the active company")
{
    Args a(ctx.args, {QStringLiteral("--serie="), QStringLiteral("--folio="), QStringLiteral("--concepto="),
                      QStringLiteral("--csv")});
    a.expectPositional(0, 0);
    const QString serie = a.value(QStringLiteral("--serie"));
    const QString folio = a.required(QStringLiteral("--folio"));
    const QString conceptCode = a.required(QStringLiteral("--concepto"));
    TDataModuleBrevantInvoice& dm = ctx.companyDataModule();
    RecordSet& rs = dm.LeeDatosAdminPaqByConcept(serie, folio, conceptCode);
    if (a.has(QStringLiteral("--csv")))
        printCsv(ctx.out, rs);
    else
        printBlocks(ctx.out, rs);
    // Asked before closeAdminPaq(), because rs is only a reference to a set reached through the
    // data module.
    const bool empty = rs.isEmpty();
    dm.closeAdminPaq();
    if (empty) {
        // Pushes out what standard output still holds, so that it comes before the message on
        // standard error.
        ctx.out.flush();
        ctx.err << "brevantinvoice documento: AdminPAQ no tiene el documento " << conceptCode << " " << serie << folio << "\n";
        return 1;
    }
    return 0;
}

BREVANT_TEXT_COMMAND("folios", "folios --concepto C --desde YYYY-MM-DD",
                "prints series and folio of every document of a concept dated from a day on")
{
    Args a(ctx.args, {QStringLiteral("--concepto="), QStringLiteral("--desde=")});
    a.expectPositional(0, 0);
    const QString conceptCode = a.required(QStringLiteral("--concepto"));
    const QString fromText = a.required(QStringLiteral("--desde"));
    const QDate from = QDate::fromString(fromText, Qt::ISODate);
    // The length test keeps to a bare date: 2024-01-31T10:00 begins with a valid one but has 16
    // characters and is refused.
    if (!from.isValid() || fromText.size() != 10)
        throw UsageError(QStringLiteral("fecha no válida (AAAA-MM-DD): %1").arg(fromText));
    TDataModuleBrevantInvoice& dm = ctx.companyDataModule();
    RecordSet& rs = dm.QueryFolios(conceptCode, from);
    // Both columns are looked up once, before the loop; a missing one throws before a line is
    // printed.
    const int serie = rs.indexOrThrow(QStringLiteral("mgw10008_cseriedo01"));
    const int folio = rs.indexOrThrow(QStringLiteral("mgw10008_cfolio"));
    // A concept without documents prints nothing and still returns 0, unlike documento.
    for (bool ok = rs.first(); ok; ok = rs.next())
        ctx.out << rs.text(serie).trimmed() << "\t" << rs.text(folio) << "\n";
    dm.closeAdminPaq();
    return 0;
}

BREVANT_TEXT_COMMAND("query", "query \"SQL\" [--ejecutar]\nquery \"SQL\" --excel FILE.xls|FILE.xlsx",
                "runs SQL on the active company's AdminPAQ database; prints the result as CSV or writes it as a spreadsheet")
{
    Args a(ctx.args, {QStringLiteral("--ejecutar"), QStringLiteral("--excel=")});
    a.expectPositional(1, 1);
    const QString sql = a.positional().first();
    if (sql.trimmed().isEmpty())
        throw UsageError(QStringLiteral("falta el texto SQL"));
    TDataModuleBrevantInvoice& dm = ctx.companyDataModule();
    // This option is tested first, so given together with --excel it wins and no spreadsheet is
    // written.
    if (a.has(QStringLiteral("--ejecutar"))) {
        dm.adminPaq().execute(sql);
    } else if (a.has(QStringLiteral("--excel"))) {
        const QString file = a.value(QStringLiteral("--excel"));
        output::GridModel grid;
        // The grid gets the address of the result set, so filling and writing it come before
        // closeAdminPaq().
        grid.setDataSource(&dm.adminPaq().Consulta(sql));
        grid.llenagrid();
        grid.EnviaEcxel(file);
        ctx.out << QFileInfo(file).absoluteFilePath() << "\n";
    } else {
        RecordSet& rs = dm.adminPaq().Consulta(sql);
        printCsv(ctx.out, rs);
    }
    dm.closeAdminPaq();
    return 0;
}

} // namespace brevant
