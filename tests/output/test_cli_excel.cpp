// The spreadsheet exports of the headless commands, through the real program.
#include "core/Prompts.h"
#include "batch/DataModule.h"
#include "support/DemoCompany.h"
#include "support/Spreadsheets.h"

#include <QDateTime>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::test;

namespace {

QJsonArray rowsOf(const QString& path)
{
    // An error from the reader is recorded with its text, and the test carries on to its own size
    // checks. What comes back is the first sheet's rows, the headings included as row 0.
    const QJsonObject book = readSpreadsheet(path);
    EXPECT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
    return book.value(QStringLiteral("sheets")).toArray()[0].toObject().value(QStringLiteral("rows")).toArray();
}

// The reader gives a cell as an object whose key tells its type: "s" text, "n" number, "b"
// boolean, "d" date. Comparing the whole object checks type and value together, so a 7 exported as
// text would not equal n(7).
QJsonObject s(const char* t) { return QJsonObject{{QStringLiteral("s"), QString::fromUtf8(t)}}; }
QJsonObject n(double v) { return QJsonObject{{QStringLiteral("n"), v}}; }

} // namespace

TEST(CliExcel, TrackingReportAndQueryResultAsSpreadsheets)
{
    DemoCompany demo;
    ASSERT_TRUE(demo.dsn.error().isEmpty()) << demo.dsn.error().toStdString();
    const QString e = demo.prepare();
    ASSERT_TRUE(e.isEmpty()) << e.toStdString();
    {
        // Comes before the module is built, so that the row registered in this process lands in
        // the data that the commands started below read. The block ends before the first command,
        // which closes the module; dm is declared after prompts because it is given a reference to
        // it and has to be destroyed first.
        demo.box.applyToProcess();
        HeadlessPrompts prompts;
        TDataModuleBrevantInvoice dm(prompts);
        dm.start();
        // The values cover the four cell types, and the name has an accent and an ampersand to
        // carry through the file unchanged.
        dm.registerTracking({{QStringLiteral("Emprasidiv"), 7},
                                {QStringLiteral("Tipodoc"), QStringLiteral("FAC")},
                                {QStringLiteral("Documento"), QStringLiteral("FA1001")},
                                {QStringLiteral("RAZON"), QStringLiteral("Distribuidora López & Asociados")},
                                {QStringLiteral("Importe"), 1000.5},
                                {QStringLiteral("Total"), 1160.58},
                                {QStringLiteral("Enviomail"), true},
                                {QStringLiteral("HoraEnvioMail"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))}});
    }

    const QString tracking = demo.box.file(QStringLiteral("seguimiento.xlsx"));
    RunResult r = demo.run(S({"seguimiento", "--excel"}) << tracking);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Standard output carries the path of the file and nothing else but surrounding blanks.
    EXPECT_EQ(r.out.trimmed(), tracking);
    QJsonArray rows = rowsOf(tracking);
    // The headings and the one row registered above.
    ASSERT_EQ(rows.size(), 2);
    QJsonArray head = rows[0].toArray();
    ASSERT_EQ(head.size(), 18);
    EXPECT_EQ(head[0], s("Empresa"));
    EXPECT_EQ(head[13], s("Enviado"));
    EXPECT_EQ(head[17], s("Hora de Carga"));
    const QJsonArray row = rows[1].toArray();
    EXPECT_EQ(row[0], n(7));
    EXPECT_EQ(row[4], s("Distribuidora López & Asociados"));
    EXPECT_EQ(row[6], n(1000.5));
    // Headings and values share their column index: column 13 is "Enviado", and here it holds the
    // true given as Enviomail.
    EXPECT_EQ(row[13], (QJsonObject{{QStringLiteral("b"), true}}));
    EXPECT_EQ(row[15].toObject().value(QStringLiteral("d")).toString(), QStringLiteral("2024-05-06T07:08:09"));

    // The other extension this time, read back by the same helper.
    const QString query = demo.box.file(QStringLiteral("consulta.xls"));
    // The column aliases become the headings, and ORDER BY fixes the row positions: folio 1001 is
    // row 1 and 1002 is row 2.
    r = demo.run(S({"query", "SELECT cseriedo01 serie, cfolio folio, ctotal total FROM mgw10008 WHERE cseriedo01 = 'FA' "
                             "AND cfolio IN (1001, 1002) ORDER BY cfolio",
                    "--excel"}) << query);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    rows = rowsOf(query);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{s("serie"), s("folio"), s("total")}));
    EXPECT_EQ(rows[1].toArray()[0], s("FA"));
    EXPECT_EQ(rows[2].toArray()[1], n(1002));

    // A folder that does not exist: the error names the file, nothing is written.
    r = demo.run(S({"seguimiento", "--excel"}) << demo.box.file(QStringLiteral("falta/s.xls")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(demo.box.file(QStringLiteral("falta/s.xls")))) << r.err.toStdString();
}
