// ExportaExcel through GeneraPDF: with the company's excel on, the document query rows go to the
// spreadsheet beside the PDF, every column in order, cell by cell.
#include "core/Prompts.h"
#include "output/SpreadsheetWriter.h"
#include "batch/DataModule.h"
#include "support/DemoCompany.h"
#include "support/Spreadsheets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::test;

namespace {

// A record set's value as hoja.py reports the cell.
QJsonValue expected(const QVariant& v)
{
    // The kind comes from the output module's own cellKind, not from a table kept here, so a
    // change to that function also changes what this test expects.
    switch (output::cellKind(v)) {
    case output::CellKind::Blank:
        // A null value stands for a blank cell, the same value the test uses for a cell beyond the
        // end of a row.
        return QJsonValue();
    case output::CellKind::Number:
        return QJsonObject{{QStringLiteral("n"), output::cellNumber(v)}};
    case output::CellKind::Logical:
        return QJsonObject{{QStringLiteral("b"), v.toBool()}};
    case output::CellKind::Text:
        return QJsonObject{{QStringLiteral("s"), v.toString()}};
    case output::CellKind::Date:
        // A date is expected as midnight of its day, so 2024-03-05 becomes 2024-03-05T00:00:00.
        // The cell format is compared as well, since it is what tells such a date from a date-time
        // at midnight.
        return QJsonObject{{QStringLiteral("d"), v.toDate().startOfDay().toString(Qt::ISODate)},
                           {QStringLiteral("f"), output::DateFormat}};
    case output::CellKind::DateTime:
        return QJsonObject{{QStringLiteral("d"), v.toDateTime().toString(Qt::ISODate)},
                           {QStringLiteral("f"), output::DateTimeFormat}};
    case output::CellKind::Time:
        // Times have no expected form of their own; they leave the switch and come back as text
        // under the "?" key.
        break;
    }
    return QJsonObject{{QStringLiteral("?"), v.toString()}};
}

} // namespace

TEST(ExportaExcel, GeneraPdfWritesTheDocumentQueryBesideThePdf)
{
    DemoCompany demo;
    const Sandbox& box = demo.box;
    const QString storeDir = box.file(QStringLiteral("almacen"));
    ASSERT_TRUE(QDir().mkpath(storeDir));
    // The spreadsheet needs both company settings: the store, where it is written next to the PDF,
    // and excel=T, which turns it on.
    const QString e = demo.prepare({QStringLiteral("ALmacenDIgital=") + storeDir, QStringLiteral("excel=T")},
                                   {S({"tipo", "add", "IdDocuemnto=FAC", "Documento=Factura", "DocumentoDigital=T"})});
    ASSERT_TRUE(e.isEmpty()) << e.toStdString();
    // The data module runs inside the test process, so the sandbox and the data source must be
    // applied to it before the module is created and started.
    box.applyToProcess();
    demo.dsn.applyToProcess();

    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();
    dm.DireccionaODBC(dm.companyValue(QStringLiteral("Alias")).toString());
    ASSERT_TRUE(dm.selectTypeByConcept(QStringLiteral("FAC")));
    dm.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1002"), QStringLiteral("FAC"));
    dm.loadLayout(QString());
    // No CFDI is read in this test. The path serves for its base name: FA1002.XML gives FA1002.pdf
    // and FA1002.xls in the store.
    const QString pdf = dm.GeneraPDF(box.file(QStringLiteral("FA1002.XML")));
    ASSERT_EQ(pdf, storeDir + QStringLiteral("/FA1002.pdf"));
    const QString xls = storeDir + QStringLiteral("/FA1002.xls");
    ASSERT_TRUE(QFile::exists(xls));
    const QStringList log = dm.gLog().lines();
    // Finds the first line that starts with the text followed by a space, or gives -1 when there
    // is none.
    auto at = [&](const QString& m) {
        for (int i = 0; i < log.size(); ++i)
            if (log[i].startsWith(m + QLatin1Char(' ')))
                return i;
        return -1;
    };
    EXPECT_LT(at(QStringLiteral("Termina Generacion PDF")), at(QStringLiteral("Inicia envio excel")));
    // The two lines must be neighbours, so nothing else may be logged while the sheet is written.
    EXPECT_EQ(at(QStringLiteral("Inicia envio excel")) + 1, at(QStringLiteral("Termina envio excel")));

    RecordSet& rows = dm.DataSourceDatosCompaq();
    const QJsonArray sheets = readSpreadsheet(xls).value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 1);
    const QJsonArray got = sheets[0].toObject().value(QStringLiteral("rows")).toArray();
    // One row more than the records, for the header: five records make six rows.
    ASSERT_EQ(got.size(), rows.recordCount() + 1);
    ASSERT_EQ(rows.recordCount(), 5);
    const QJsonArray header = got[0].toArray();
    ASSERT_EQ(header.size(), qsizetype(rows.fields().size()));
    for (size_t f = 0; f < rows.fields().size(); ++f)
        EXPECT_EQ(header[qsizetype(f)].toObject().value(QStringLiteral("s")).toString(), rows.fields()[f].name);
    // Naming the last column outright also catches a query that lost its final fields, which
    // comparing the header with the record set's own list would not show.
    EXPECT_EQ(header.last().toObject().value(QStringLiteral("s")).toString(), QStringLiteral("ImporteconLetraIngles"));
    int r = 1;
    // first() rewinds the record set, wherever the export left it. The sheet row starts at 1, past
    // the header, and advances together with the record.
    for (bool ok = rows.first(); ok; ok = rows.next(), ++r) {
        const QJsonArray cells = got[r].toArray();
        for (size_t f = 0; f < rows.fields().size(); ++f) {
            const QJsonValue want = expected(rows.value(int(f)));
            // A row may hold fewer cells than there are fields; a cell that is not there counts as
            // blank, so it matches only a blank value.
            const QJsonValue have = qsizetype(f) < cells.size() ? cells[qsizetype(f)] : QJsonValue();
            EXPECT_EQ(have, want) << "row " << r << " " << rows.fields()[f].name.toStdString();
        }
    }
}
