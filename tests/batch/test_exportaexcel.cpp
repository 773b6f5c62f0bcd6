// ExportaExcel through GeneraPDF: with the company's excel on, the document query rows go to the
// spreadsheet beside the PDF, every column in order, cell by cell.
#include "core/Prompts.h"
#include "views/SpreadsheetWriter.h"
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
    switch (views::cellKind(v)) {
    case views::CellKind::Blank:
        return QJsonValue();
    case views::CellKind::Number:
        return QJsonObject{{QStringLiteral("n"), views::cellNumber(v)}};
    case views::CellKind::Logical:
        return QJsonObject{{QStringLiteral("b"), v.toBool()}};
    case views::CellKind::Text:
        return QJsonObject{{QStringLiteral("s"), v.toString()}};
    case views::CellKind::Date:
        return QJsonObject{{QStringLiteral("d"), v.toDate().startOfDay().toString(Qt::ISODate)},
                           {QStringLiteral("f"), views::FormatoFecha}};
    case views::CellKind::DateTime:
        return QJsonObject{{QStringLiteral("d"), v.toDateTime().toString(Qt::ISODate)},
                           {QStringLiteral("f"), views::FormatoFechaHora}};
    case views::CellKind::Time:
        break;
    }
    return QJsonObject{{QStringLiteral("?"), v.toString()}};
}

} // namespace

TEST(ExportaExcel, GeneraPdfWritesTheDocumentQueryBesideThePdf)
{
    DemoCompany demo;
    const Sandbox& box = demo.box;
    const QString almacen = box.file(QStringLiteral("almacen"));
    ASSERT_TRUE(QDir().mkpath(almacen));
    const QString e = demo.prepare({QStringLiteral("ALmacenDIgital=") + almacen, QStringLiteral("excel=T")},
                                   {S({"tipo", "add", "IdDocuemnto=FAC", "Documento=Factura", "DocumentoDigital=T"})});
    ASSERT_TRUE(e.isEmpty()) << e.toStdString();
    box.applyToProcess();
    demo.dsn.applyToProcess();

    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();
    dm.DireccionaODBC(dm.empresaValor(QStringLiteral("Alias")).toString());
    ASSERT_TRUE(dm.seleccionaTipoPorConcepto(QStringLiteral("FAC")));
    dm.LeeDatosAdminPaq(QStringLiteral("FA"), QStringLiteral("1002"), QStringLiteral("FAC"));
    dm.CargaFormato(QString());
    const QString pdf = dm.GeneraPDF(box.file(QStringLiteral("FA1002.XML")));
    ASSERT_EQ(pdf, almacen + QStringLiteral("/FA1002.pdf"));
    const QString xls = almacen + QStringLiteral("/FA1002.xls");
    ASSERT_TRUE(QFile::exists(xls));
    const QStringList log = dm.gLog().lines();
    auto at = [&](const QString& m) {
        for (int i = 0; i < log.size(); ++i)
            if (log[i].startsWith(m + QLatin1Char(' ')))
                return i;
        return -1;
    };
    EXPECT_LT(at(QStringLiteral("Termina Generacion PDF")), at(QStringLiteral("Inicia envio excel")));
    EXPECT_EQ(at(QStringLiteral("Inicia envio excel")) + 1, at(QStringLiteral("Termina envio excel")));

    RecordSet& rows = dm.DataSourceDatosCompaq();
    const QJsonArray sheets = readSpreadsheet(xls).value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 1);
    const QJsonArray got = sheets[0].toObject().value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(got.size(), rows.recordCount() + 1);
    ASSERT_EQ(rows.recordCount(), 5);
    const QJsonArray header = got[0].toArray();
    ASSERT_EQ(header.size(), qsizetype(rows.fields().size()));
    for (size_t f = 0; f < rows.fields().size(); ++f)
        EXPECT_EQ(header[qsizetype(f)].toObject().value(QStringLiteral("s")).toString(), rows.fields()[f].name);
    EXPECT_EQ(header.last().toObject().value(QStringLiteral("s")).toString(), QStringLiteral("ImporteconLetraIngles"));
    int r = 1;
    for (bool ok = rows.first(); ok; ok = rows.next(), ++r) {
        const QJsonArray cells = got[r].toArray();
        for (size_t f = 0; f < rows.fields().size(); ++f) {
            const QJsonValue want = expected(rows.value(int(f)));
            const QJsonValue have = qsizetype(f) < cells.size() ? cells[qsizetype(f)] : QJsonValue();
            EXPECT_EQ(have, want) << "row " << r << " " << rows.fields()[f].name.toStdString();
        }
    }
}
