// The spreadsheet writer read back by independent readers: xlrd or openpyxl cell by cell, and
// LibreOffice converting the sheets to CSV.
#include "core/Decimal.h"
#include "core/Error.h"
#include "output/SpreadsheetWriter.h"
#include "support/Spreadsheets.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::test;
using namespace brevant::output;

namespace {

// One column of the round trip. The name is both the column's caption and the trace label, and is
// read as Latin-1, so plain letters suit it. The value goes to the writer; the last two members
// are what the two readers must give back for it.
struct Case {
    const char* name;
    QVariant value;
    QJsonValue expected; // as hoja.py reports it
    QString csv;         // as LibreOffice writes it
};

// Six characters repeated 42 times make 252, and "abc" brings them to 255. The column width check
// further down relies on this length.
const QString Long255 = QString(QStringLiteral("Ñandú ")).repeated(42) + QStringLiteral("abc");
// Longer than one record of the shared string table, and not Latin-1: it runs on into the next.
const QString LongWide = QString(QStringLiteral("€ añil ")).repeated(1500);

// Builds the table anew on each call, so the writing side and the checking side see equal lists.
// The order is part of the contract: the checks pick column 2 (the 255 characters) and column 10
// ("verdadero") by number, and column 0 is the text written twice. Add new cases at the end.
std::vector<Case> cases()
{
    // A default QJsonValue is null. It is expected both for an empty string and for an invalid
    // QVariant: the two are indistinguishable once written.
    const QJsonValue null;
    // These helpers build the reader's cell objects: one key for the kind and the value under it.
    // A date also carries its display format under "f", so a right date shown with a wrong format
    // still fails.
    auto s = [](const QString& t) { return QJsonObject{{QStringLiteral("s"), t}}; };
    auto n = [](double v) { return QJsonObject{{QStringLiteral("n"), v}}; };
    auto b = [](bool v) { return QJsonObject{{QStringLiteral("b"), v}}; };
    auto d = [](const char* iso, const QString& f) {
        return QJsonObject{{QStringLiteral("d"), QLatin1String(iso)}, {QStringLiteral("f"), f}};
    };
    // Decimal units here are ten-thousandths: -12345678 must read back as -1234.5678. In the CSV
    // column a text with a comma is expected in quotes, one with & or < is not.
    return {
        {"acentos", QStringLiteral("Pérez Núñez, S.A. de C.V."), s(QStringLiteral("Pérez Núñez, S.A. de C.V.")),
         QStringLiteral("\"Pérez Núñez, S.A. de C.V.\"")},
        {"ampersand", QStringLiteral("A&B <Ferretería>"), s(QStringLiteral("A&B <Ferretería>")), QStringLiteral("A&B <Ferretería>")},
        {"texto255", Long255, s(Long255), Long255},
        {"textoLargoUnicode", LongWide, s(LongWide), LongWide},
        {"importeNegativo", QVariant::fromValue(Decimal::fromUnits(-12345678)), n(-1234.5678), QStringLiteral("-1234.5678")},
        {"entero", 42, n(42), QStringLiteral("42")},
        {"fecha", QDate(2024, 2, 29), d("2024-02-29T00:00:00", DateFormat), QStringLiteral("29/02/2024")},
        {"fechaHora", QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)), d("2023-12-31T23:59:58", DateTimeFormat),
         QStringLiteral("31/12/2023 23:59:58")},
        {"vacio", QString(), null, QString()},
        {"nulo", QVariant(), null, QString()},
        {"verdadero", true, b(true), QStringLiteral("TRUE")},
        {"falso", false, b(false), QStringLiteral("FALSE")},
    };
}

// Writes the cases as one row under their names, plus a second row repeating the first text (the
// shared string is used twice).
QString writeCases(const QString& path)
{
    // Captions and values are filled in the same pass, so column i of both belongs to case i.
    QStringList captions;
    std::vector<QVariant> row;
    for (const Case& c : cases()) {
        captions << QString::fromLatin1(c.name);
        row.push_back(c.value);
    }
    // The calls go in this order: create picks the format from the extension, the header comes
    // before the rows, and finish puts the file in place. Without finish nothing appears under the
    // path.
    auto w = SpreadsheetWriter::create(path);
    w->setHeader(captions);
    w->addRow(row);
    // This row has a single cell, so it also covers a row shorter than the header.
    w->addRow({row[0]});
    w->finish();
    return path;
}

// Runs its tests once for each extension given at the end of the file. The parameter is the
// extension itself, and it alone decides which format is written.
class Spreadsheet : public ::testing::TestWithParam<const char*> {
protected:
    QString file(const QString& base) const { return dir.filePath(base + QLatin1Char('.') + QLatin1String(GetParam())); }
    // GoogleTest builds a new fixture for each test and parameter, so runs do not share files; the
    // directory goes away with the fixture.
    QTemporaryDir dir;
};

} // namespace

TEST_P(Spreadsheet, EveryKindOfValueReadsBackCellByCell)
{
    const QString path = writeCases(file(QStringLiteral("valores")));
    const QJsonObject book = readSpreadsheet(path);
    // The reader reports its failures inside the result, under "error". Stopping here shows that
    // message instead of a misleading count of sheets.
    ASSERT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
    const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 1);
    const QJsonObject sheet = sheets[0].toObject();
    EXPECT_EQ(sheet.value(QStringLiteral("name")).toString(), QStringLiteral("Hoja1"));
    EXPECT_TRUE(sheet.value(QStringLiteral("frozen")).toBool());
    const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
    // Header, values and the repeated text. The assertion also guards the indexing of rows below.
    ASSERT_EQ(rows.size(), 3);
    const std::vector<Case> cs = cases();
    const QJsonArray header = rows[0].toArray();
    const QJsonArray values = rows[1].toArray();
    for (size_t i = 0; i < cs.size(); ++i) {
        SCOPED_TRACE(cs[i].name);
        EXPECT_EQ(header[qsizetype(i)], (QJsonObject{{QStringLiteral("s"), QString::fromLatin1(cs[i].name)}}));
        // QJsonArray::at gives an undefined value past the end, which differs from null. A row cut
        // short therefore fails even where an empty cell is expected.
        EXPECT_EQ(values.at(qsizetype(i)), cs[i].expected) << QJsonDocument(values.at(qsizetype(i)).toObject()).toJson().toStdString();
    }
    EXPECT_EQ(rows[2].toArray().first(), cs[0].expected);

    // Columns fitted to their content: the 255-character text is far wider than the logical.
    const QJsonArray widths = sheet.value(QStringLiteral("widths")).toArray();
    // Widths are compared as numbers of characters. Column 10 holds TRUE under the caption
    // "verdadero", so the caption decides: at least its 9 characters, but under 15.
    EXPECT_GT(widths[2].toDouble(), 200);
    EXPECT_LT(widths[10].toDouble(), 15);
    EXPECT_GE(widths[10].toDouble(), QStringLiteral("verdadero").size());
}

TEST_P(Spreadsheet, LibreOfficeOpensIt)
{
    const QString path = writeCases(file(QStringLiteral("libre")));
    LibreOffice lo;
    QString error;
    const std::vector<QStringList> sheets = lo.sheetsAsCsv(path, &error);
    ASSERT_EQ(sheets.size(), 1u) << error.toStdString();
    ASSERT_EQ(sheets[0].size(), 3);
    QStringList expected, captions;
    for (const Case& c : cases()) {
        captions << QString::fromLatin1(c.name);
        // LibreOffice shows the logicals of an .xls as 1 and 0 (its own .xls files too); xlrd reads them
        // as logicals above.
        if (c.value.metaType().id() == QMetaType::Bool && QLatin1String(GetParam()) == QLatin1String("xls"))
            expected << (c.value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        else
            expected << c.csv;
    }
    // No caption contains a comma or a quote, so a plain join gives the exact CSV line.
    EXPECT_EQ(sheets[0][0], captions.join(QLatin1Char(',')));
    // The csv strings already carry their quotes. The two empty cases leave adjacent commas, as in
    // "23:59:58,,,TRUE" for an .xlsx.
    const QString want = expected.join(QLatin1Char(','));
    // Counts the characters both lines share. With a text of 10,500 characters in the row, the
    // message shows 80 characters from the first difference on.
    qsizetype at = 0;
    while (at < want.size() && at < sheets[0][1].size() && want[at] == sheets[0][1][at])
        ++at;
    EXPECT_EQ(sheets[0][1], want) << "first difference at " << at << ": " << sheets[0][1].mid(at, 80).toStdString();
}

TEST(SpreadsheetRows, SeventyThousandRowsContinueOnASecondSheetOfAnXls)
{
    QTemporaryDir dir;
    for (const char* ext : {"xls", "xlsx"}) {
        SCOPED_TRACE(ext);
        const QString path = dir.filePath(QStringLiteral("largo.") + QLatin1String(ext));
        auto w = SpreadsheetWriter::create(path);
        w->setHeader({QStringLiteral("Fila"), QStringLiteral("Texto")});
        // The text repeats every hundred rows while the number does not, so a number tells which
        // row a cell came from.
        for (int i = 1; i <= 70000; ++i)
            w->addRow({i, QStringLiteral("fila %1").arg(i % 100)});
        w->finish();

        // Row totals come from "nrows"; of "rows" just the first two entries and the last are
        // looked at.
        const QJsonArray sheets = readSpreadsheet(path, 2).value(QStringLiteral("sheets")).toArray();
        if (QLatin1String(ext) == QLatin1String("xlsx")) {
            // One sheet holds a million rows in this format.
            ASSERT_EQ(sheets.size(), 1);
            EXPECT_EQ(sheets[0].toObject().value(QStringLiteral("nrows")).toInt(), 70001);
            continue;
        }
        ASSERT_EQ(sheets.size(), 2);
        const QJsonObject first = sheets[0].toObject(), second = sheets[1].toObject();
        // An .xls sheet holds 65,536 rows. One goes to the header, so the first sheet takes data
        // rows 1 to 65535.
        EXPECT_EQ(first.value(QStringLiteral("nrows")).toInt(), 65536);
        EXPECT_EQ(second.value(QStringLiteral("name")).toString(), QStringLiteral("Hoja2"));
        // The 4,465 rows left over plus a repeated header: 4,466. The first of them is number
        // 65536, checked below.
        EXPECT_EQ(second.value(QStringLiteral("nrows")).toInt(), 70000 - 65535 + 1);
        EXPECT_TRUE(second.value(QStringLiteral("frozen")).toBool());
        const QJsonArray rows2 = second.value(QStringLiteral("rows")).toArray();
        EXPECT_EQ(rows2[0].toArray()[0], (QJsonObject{{QStringLiteral("s"), QStringLiteral("Fila")}}));
        EXPECT_EQ(rows2[1].toArray()[0], (QJsonObject{{QStringLiteral("n"), 65536.0}}));
        EXPECT_EQ(rows2.last().toArray()[0], (QJsonObject{{QStringLiteral("n"), 70000.0}}));
        // The last data row of the first sheet is 65535, and 65535 % 100 is 35.
        EXPECT_EQ(first.value(QStringLiteral("rows")).toArray().last().toArray()[1],
                  (QJsonObject{{QStringLiteral("s"), QStringLiteral("fila 35")}}));

        LibreOffice lo;
        QString error;
        const std::vector<QStringList> csv = lo.sheetsAsCsv(path, &error);
        ASSERT_EQ(csv.size(), 2u) << error.toStdString();
        EXPECT_EQ(csv[0].size(), 65536);
        // Both readers must agree on the split: 4,466 lines again, the last one being row 70000
        // with 70000 % 100 = 0.
        EXPECT_EQ(csv[1].size(), 4466);
        EXPECT_EQ(csv[1].last(), QStringLiteral("70000,fila 0"));
    }
}

// A workbook under 4 KB lives in the container's mini stream: both readers must find it there.
TEST(SpreadsheetRows, ASmallXlsReadsBackFromTheMiniStream)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("corto.xls"));
    auto w = SpreadsheetWriter::create(path);
    w->setHeader({QStringLiteral("Folio"), QStringLiteral("Cliente")});
    w->addRow({1021, QStringLiteral("Pérez Núñez")});
    w->finish();
    // Guards the premise of the test. If the whole file is under 4096 bytes, so is the workbook
    // stream inside it.
    EXPECT_LT(QFileInfo(path).size(), 4096);

    const QJsonArray sheets = readSpreadsheet(path).value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 1);
    const QJsonArray rows = sheets[0].toObject().value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].toArray()[1], (QJsonObject{{QStringLiteral("s"), QStringLiteral("Pérez Núñez")}}));
    LibreOffice lo;
    QString error;
    const std::vector<QStringList> csv = lo.sheetsAsCsv(path, &error);
    ASSERT_EQ(csv.size(), 1u) << error.toStdString();
    EXPECT_EQ(csv[0], (QStringList{QStringLiteral("Folio,Cliente"), QStringLiteral("1021,Pérez Núñez")}));
}

TEST(SpreadsheetFile, BadTargetsAreClearErrorsAndLoseNothing)
{
    QTemporaryDir dir;
    // An ordinary file that the second case uses as if it were a folder.
    writeFile(dir.filePath(QStringLiteral("archivo")), "x");
    struct Bad {
        const char* name;
        QString path;
        const char* says;
    } bad[] = {
        {"carpetaInexistente", dir.filePath(QStringLiteral("no/existe/datos.xls")), "no existe"},
        {"carpetaEsArchivo", dir.filePath(QStringLiteral("archivo/datos.xlsx")), "no existe"},
        {"extension", dir.filePath(QStringLiteral("datos.csv")), ".xls o .xlsx"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // The error must come from create itself, before a header or a row is given. A call that
        // returns normally is reported by ADD_FAILURE, which lets the remaining cases run.
        try {
            SpreadsheetWriter::create(b.path);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            // The message must quote the path in the platform's own form, hence the conversion of
            // separators.
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(b.path))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(b.says))) << e.message().toStdString();
        }
    }

    // A write that does not finish leaves the earlier file as it was and no temporary file.
    for (const char* ext : {"xls", "xlsx"}) {
        SCOPED_TRACE(ext);
        const QString path = dir.filePath(QStringLiteral("previo_") + QLatin1String(ext) + QLatin1Char('.') + QLatin1String(ext));
        writeFile(path, "anterior");
        {
            // The inner block ends the writer's life without a call to finish, as an exception
            // halfway through an export would.
            auto w = SpreadsheetWriter::create(path);
            w->setHeader({QStringLiteral("A")});
            w->addRow({1});
        }
        EXPECT_EQ(readFile(path), QByteArray("anterior"));
        // The pattern for "xls" would also match previo_xlsx.xlsx. That file does not exist yet in
        // the first round, so "xls" has to stay before "xlsx" in the loop.
        const QStringList left = QDir(dir.path()).entryList({QStringLiteral("previo_") + QLatin1String(ext) + QLatin1Char('*')}, QDir::Files);
        EXPECT_EQ(left, QStringList{QFileInfo(path).fileName()});
    }
}

// The parameters are file extensions without the dot, which file() adds. Listing another one here
// runs both parameterised tests on it.
INSTANTIATE_TEST_SUITE_P(Formats, Spreadsheet, ::testing::Values("xls", "xlsx"));
