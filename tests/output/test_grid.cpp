// The grid view models: columns rebuilt from any record set, the tracking report's columns and
// sums, and the whole grid written as a spreadsheet.
#include "core/Decimal.h"
#include "core/Error.h"
#include "core/RecordSet.h"
#include "store/LocalStore.h"
#include "output/GridModel.h"
#include "output/Tracking.h"
#include "support/Spreadsheets.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brevant::store;

using namespace brevant;
using namespace brevant::test;
using namespace brevant::output;

namespace {

QStringList captions(const GridModel& g)
{
    // Asks for the headings as a view would, in column order.
    QStringList c;
    for (int i = 0; i < g.columnCount(); ++i)
        c << g.headerData(i, Qt::Horizontal).toString();
    return c;
}

std::unique_ptr<MemoryRecordSet> lines()
{
    // A calculated field, which the grid shows like a stored one.
    FieldDef calc{QStringLiteral("ImporteconLetra")};
    calc.calculated = true;
    auto rs = std::make_unique<MemoryRecordSet>(
        QStringLiteral("QueryDatosDocumentos"),
        std::vector<FieldDef>{{QStringLiteral("mgw10008_cfolio"), FieldKind::Integer},
                              {QStringLiteral("detalle"), FieldKind::Table},
                              {QStringLiteral("mgw10010_ctotal"), FieldKind::Currency},
                              calc});
    for (int i = 1; i <= 3; ++i) {
        rs->appendRow();
        // Values are set by field position, and position 1, the table field, is left out. The grid
        // hides that field, so the total is field 2 here but column 1 in the grid.
        rs->setValue(0, 1000 + i);
        // Units are ten-thousandths: for i = 3, 35000 units are 3.5.
        rs->setValue(2, QVariant::fromValue(Decimal::fromUnits(i * 10000 + 5000)));
        rs->setValue(3, QStringLiteral("línea %1").arg(i));
    }
    // A known position, compared with recNo() after the grid has been read and after it has been
    // exported.
    rs->seek(1);
    return rs;
}

} // namespace

TEST(GridModel, LlenagridShowsTheVisibleFieldsOfTheLastRecordSetAndWritesThem)
{
    auto rs = lines();
    GridModel grid;
    grid.setDataSource(rs.get());
    // The columns are built by this call from the source set just before it, so a change of source
    // needs both calls, as further down.
    grid.llenagrid();
    EXPECT_EQ(captions(grid), (QStringList{QStringLiteral("mgw10008_cfolio"), QStringLiteral("mgw10010_ctotal"),
                                           QStringLiteral("ImporteconLetra")}));
    ASSERT_EQ(grid.rowCount(), 3);
    // Grid rows count from zero: row 2 is the third record.
    EXPECT_EQ(grid.data(grid.index(2, 1)).toString(), QStringLiteral("3.5"));
    EXPECT_EQ(grid.data(grid.index(0, 2)).toString(), QStringLiteral("línea 1"));
    EXPECT_EQ(rs->recNo(), 1) << "reading the grid moved the current record";

    QTemporaryDir dir;
    // The extension in capitals has to be accepted as well.
    const QString path = dir.filePath(QStringLiteral("paso.XLS"));
    grid.EnviaEcxel(path);
    EXPECT_EQ(rs->recNo(), 1);
    const QJsonArray rows =
        readSpreadsheet(path).value(QStringLiteral("sheets")).toArray()[0].toObject().value(QStringLiteral("rows")).toArray();
    // One row of headings and the three records; record 3 is therefore rows[3].
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].toArray()[2], (QJsonObject{{QStringLiteral("s"), QStringLiteral("ImporteconLetra")}}));
    EXPECT_EQ(rows[3].toArray()[0], (QJsonObject{{QStringLiteral("n"), 1003.0}}));
    EXPECT_EQ(rows[3].toArray()[1], (QJsonObject{{QStringLiteral("n"), 3.5}}));

    // Another result with other columns and no rows: only its columns.
    MemoryRecordSet another(QStringLiteral("QueryQuerys"), {{QStringLiteral("cnombre"), FieldKind::Text, 30}});
    grid.setDataSource(&another);
    grid.llenagrid();
    // The same grid is used again, so a column left over from the first record set would show
    // here.
    EXPECT_EQ(captions(grid), QStringList{QStringLiteral("cnombre")});
    EXPECT_EQ(grid.rowCount(), 0);
}

TEST(GridModel, TrackingReportColumnsCaptionsAndSums)
{
    // Made from no rows, this supplies the report's fields; the record set with amounts below
    // borrows them.
    auto empty = LocalStore::comoRecordSet(Table::Tracking, {});
    GridModel grid;
    trackingColumns(grid, empty.get());
    const QStringList c = captions(grid);
    ASSERT_EQ(c.size(), 18);
    EXPECT_EQ(c.first(), QStringLiteral("Empresa"));
    EXPECT_EQ(c[3], QStringLiteral("RFC")); // no label: the field's name
    EXPECT_EQ(c.last(), QStringLiteral("Hora de Carga"));
    // The position in trackingFields() serves as the grid's column number, which holds as long as
    // the report keeps its columns in that order.
    const int importe = int(trackingFields().indexOf(QStringLiteral("Importe")));
    // No rows still give a formatted zero, not an empty text.
    EXPECT_EQ(sumFormat(grid.sum(importe)), QStringLiteral("$ 0.00"));

    // Amounts add up exactly, the empty one as zero, and group sums take their own rows.
    MemoryRecordSet rows(QStringLiteral("DocumentosIdIv"), empty->fields());
    for (double v : {1234.10, 0.1, 0.2}) {
        rows.appendRow();
        rows.setValue(QStringLiteral("Importe"), QVariant::fromValue(Decimal::fromDouble(v)));
    }
    // The fourth record, with no amount set.
    rows.appendRow();
    // Points the grid at the new records; the sums before this call were taken over the empty set.
    trackingColumns(grid, &rows);
    EXPECT_EQ(sumFormat(grid.sum(importe)), QStringLiteral("$ 1,234.40"));
    // The list holds row numbers from zero, so {1, 2} picks 0.1 and 0.2 and leaves out 1,234.10.
    EXPECT_EQ(sumFormat(grid.sum(importe, {1, 2})), QStringLiteral("$ 0.30"));

    // Only one of the report's fields is there. The missing ones raise an Error instead of giving
    // a grid with fewer columns.
    MemoryRecordSet noFields(QStringLiteral("DocumentosIdIv"), {{QStringLiteral("Emprasidiv"), FieldKind::Float}});
    EXPECT_THROW(trackingColumns(grid, &noFields), Error);
}
