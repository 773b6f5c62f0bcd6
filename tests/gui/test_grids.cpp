// The tracking report's grid (sums, groups, filter) and the query window over a real ODBC source.
#include "app/gui/QueriesForm.h"
#include "app/gui/DocumentsForm.h"
#include "app/gui/DataGrid.h"
#include "batch/DataModule.h"
#include "core/Prompts.h"
#include "core/RecordSet.h"
#include "store/Ledger.h"
#include "store/LocalStore.h"
#include "support/OdbcDsn.h"
#include "support/Spreadsheets.h"

#include <QJsonArray>
#include <QJsonObject>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevant;

namespace {

// Exercises the data grid with in-memory records, and the two windows that show one: the document
// report and the query window over ODBC. The grid tests load rows, mostly from tracking(), then
// group, sort or filter them and read the outcome back through the model, shownRows() or the
// footer sums. row() and column() turn model cells into text, so expectations are written as the
// operator sees them. The window tests first build a data module on settings in a temporary
// folder, and the query tests also apply the DSN to the process before pointing the module at it.
std::unique_ptr<MemoryRecordSet> tracking(const std::vector<std::tuple<const char*, const char*, double>>& rows)
{
    auto rs = std::make_unique<MemoryRecordSet>(
        QStringLiteral("DocumentosIdIv"),
        std::vector<FieldDef>{{QStringLiteral("Tipodoc"), FieldKind::Text, 20, QStringLiteral("Tipo documento")},
                              {QStringLiteral("Documento"), FieldKind::Text, 20},
                              {QStringLiteral("Importe"), FieldKind::Currency},
                              {QStringLiteral("Total"), FieldKind::Currency}});
    for (auto [type, doc, importe] : rows) {
        rs->appendRow();
        rs->setValue(QStringLiteral("Tipodoc"), QString::fromLatin1(type));
        rs->setValue(QStringLiteral("Documento"), QString::fromLatin1(doc));
        rs->setValue(QStringLiteral("Importe"), importe);
        // Total is the amount plus 16 %, so an expected Total sum can be worked out from the
        // amounts alone.
        rs->setValue(QStringLiteral("Total"), importe * 1.16);
    }
    return rs;
}

// Texts of a model row under parent.
QStringList row(const QStandardItemModel& m, int row, const QModelIndex& parent = {})
{
    QStringList t;
    // The column count is asked for this parent, because in a QStandardItemModel each item has its
    // own number of child columns.
    for (int c = 0; c < m.columnCount(parent); ++c)
        t << m.index(row, c, parent).data().toString();
    return t;
}

} // namespace

TEST(Tracking, EmptyTableShowsItsColumnsAndZeroSums)
{
    QTemporaryDir dir;
    qputenv("BREVANT_LOGFILE", dir.filePath(QStringLiteral("log.txt")).toLocal8Bit());
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts, SettingsStore(dir.filePath(QStringLiteral("s.ini"))));
    // The data module is not started in this test, so the window has to build its columns and sums
    // without that.
    DocumentsForm w(dm);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Documentos"));
    const QStringList titles = w.grid()->titles();
    // The size is asserted first because the checks below index into the list. Only the first,
    // seventh and last titles are pinned.
    ASSERT_EQ(titles.size(), 18);
    EXPECT_EQ(titles.front(), QStringLiteral("Empresa"));
    EXPECT_EQ(titles[6], QStringLiteral("Importe"));
    EXPECT_EQ(titles.back(), QStringLiteral("Hora de Carga"));
    EXPECT_EQ(w.grid()->rows(), 0);
    // A summed column without rows shows a formatted zero. A column that is not summed, such as
    // Documento below, gives an empty string instead.
    for (const char* field : {"Importe", "Impuesto", "Total"})
        EXPECT_EQ(w.grid()->sumFooter(QString::fromLatin1(field)), QStringLiteral("$ 0.00")) << field;
    EXPECT_EQ(w.grid()->sumFooter(QStringLiteral("Documento")), QString());
    EXPECT_EQ(w.pending()->rowCount(), 0);
}

// The documents a run left failed or waiting are listed under the tracking rows, as `pendientes` does.
TEST(Tracking, PendingDocumentsAreListedWithTheirReason)
{
    QTemporaryDir dir;
    qputenv("BREVANT_LOGFILE", dir.filePath(QStringLiteral("log.txt")).toLocal8Bit());
    const QString data = dir.filePath(QStringLiteral("datos"));
    // The tables are created and the settings point at their folder before the module is built and
    // started. Only then does the test write through dm.store().
    store::LocalStore::createTables(data);
    SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
    settings.EscribeRegistro(QStringLiteral("DirectorioDatos"), data);
    settings.EscribeRegistro(QStringLiteral("xtrFile"), dir.filePath(QStringLiteral("t.xtr")));
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts, settings);
    dm.start();
    store::LedgerDocument d;
    d.company = 1;
    d.type = 2;
    d.clave = QStringLiteral("FA1001");
    // Every stage is marked Done first, so that Mail, changed next, is the only one left to
    // report. That is why exactly one pending row is expected.
    for (int i = 0; i < store::StageCount; ++i)
        d.mark(store::Stage(i), store::StageState::Done);
    d.mark(store::Stage::Mail, store::StageState::Failed, QStringLiteral("sin conexión"));
    d[store::Stage::Mail].attempts = 5;
    // Saved before the window is built, since the test asks for no refresh afterwards.
    store::Ledger(*dm.store()).save(d);

    DocumentsForm w(dm);
    ASSERT_EQ(w.pending()->rowCount(), 1);
    QStringList t;
    for (int c = 0; c < w.pending()->columnCount(); ++c)
        t << w.pending()->item(0, c)->text();
    // Company and type appear as plain numbers, while stage and state are shown as Spanish words:
    // Mail as "correo" and Failed as "fallida". The 5 is the number of attempts set above.
    EXPECT_EQ(t, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("FA1001"), QStringLiteral("correo"),
                              QStringLiteral("fallida"), QStringLiteral("5"), QStringLiteral("sin conexión"), QStringLiteral("-")}));
}

TEST(Tracking, GroupsCarryTheirOwnSumsAndTheFilterNarrowsThem)
{
    DataGrid g;
    g.setSums({QStringLiteral("Importe"), QStringLiteral("Total")}, QStringLiteral("$ #,##0.00"));
    auto rs = tracking({{"FAC", "FA1", 1000.10}, {"NCR", "NC1", 50}, {"FAC", "FA2", 2500.25}, {"FAC", "FA3", 0.01}});
    g.loadRecordSet(*rs);
    // 1000.10 + 50 + 2500.25 + 0.01 = 3550.36, shown with a thousands separator and two decimals
    // as the mask asks.
    EXPECT_EQ(g.sumFooter(QStringLiteral("Importe")), QStringLiteral("$ 3,550.36"));

    g.groupBy(0);
    // The reference is kept through the later sort and filters, so the test relies on the grid
    // refilling this model rather than replacing it.
    const QStandardItemModel& m = *g.model();
    // Column 0 is the document type, so the four flat rows become two top-level nodes: FAC with
    // three documents and NCR with one.
    ASSERT_EQ(m.rowCount(), 2);
    // A plain QModelIndex does not survive a model being refilled, so this one is used only before
    // the sort and filter calls below.
    const QModelIndex fac = m.index(0, 0);
    EXPECT_TRUE(fac.data().toString().startsWith(QStringLiteral("Tipo documento: FAC (3)")));
    EXPECT_TRUE(fac.data().toString().contains(QStringLiteral("Importe: $ 3,500.36")));
    // Three documents, then the group footer with the sums under their columns.
    ASSERT_EQ(m.rowCount(fac), 4);
    const QStringList pie = row(m, 3, fac);
    EXPECT_EQ(pie[2], QStringLiteral("$ 3,500.36"));
    // 3500.36 × 1.16 = 4060.4176, which is rounded to two decimals only when shown.
    EXPECT_EQ(pie[3], QStringLiteral("$ 4,060.42"));
    // NCR has its one document at row 0, so its footer is row 1.
    EXPECT_EQ(row(m, 1, m.index(1, 0))[2], QStringLiteral("$ 50.00"));

    // Rows inside a group follow the sort column; the export sees them in that order.
    g.sortBy(2, Qt::DescendingOrder);
    QStringList order;
    for (const auto& r : g.shownRows())
        order << r[1].toString();
    // FAC runs from 2500.25 through 1000.10 to 0.01. NC1 stays last although its 50 is more than
    // the 0.01 of FA3, because the sort works inside each group and does not mix them.
    EXPECT_EQ(order, (QStringList{QStringLiteral("FA2"), QStringLiteral("FA1"), QStringLiteral("FA3"), QStringLiteral("NC1")}));

    // The match ignores case: "fa" keeps FA1, FA2 and FA3 and drops NC1. The sum therefore falls
    // by 50 to 3,500.36, and the NCR group disappears with its only row.
    g.setFilter(1, QStringLiteral("fa"));
    EXPECT_EQ(g.sumFooter(QStringLiteral("Importe")), QStringLiteral("$ 3,500.36"));
    EXPECT_EQ(m.rowCount(), 1);
    // With no match the groups go away altogether and the sum returns to a formatted zero, as for
    // an empty table.
    g.setFilter(1, QStringLiteral("zz"));
    EXPECT_EQ(g.sumFooter(QStringLiteral("Importe")), QStringLiteral("$ 0.00"));
    EXPECT_EQ(m.rowCount(), 0);
}

TEST(Tracking, AHeaderDroppedOnTheGroupPanelGroupsByItsColumn)
{
    DataGrid g;
    auto rs = tracking({{"FAC", "FA1", 10}, {"NCR", "NC1", 5}, {"FAC", "FA2", 20}});
    g.loadRecordSet(*rs);
    g.show();
    QWidget* panel = g.findChild<QWidget*>(QStringLiteral("PanelGrupos"));
    ASSERT_NE(panel, nullptr);
    QMimeData mime;
    // The dragged header is identified by the application's own MIME type, with the column index
    // as text; 0 is the document type.
    mime.setData(QStringLiteral("application/x-brevant-columna"), "0");
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Sending the events straight to the panel bypasses the platform's drag loop, so only the
    // panel's own handling is tested. The enter event comes first, as in a real drag.
    QApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &drop);
    EXPECT_EQ(g.grouping(), std::vector<int>{0});
    EXPECT_EQ(g.model()->rowCount(), 2);
    // Other drops (files, text) are refused.
    QMimeData text;
    // The same "0" as plain text must be refused, which shows that the MIME type decides and not
    // the content.
    text.setText(QStringLiteral("0"));
    QDragEnterEvent otherOne(QPoint(5, 5), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
    // The event starts out ignored, so the check below fails only if something accepts it
    // explicitly.
    otherOne.ignore();
    QApplication::sendEvent(panel, &otherOne);
    EXPECT_FALSE(otherOne.isAccepted());
}

TEST(Tracking, ExcelWritesTheRowsAsShownAndAFailedWriteLeavesNothing)
{
    DataGrid g;
    // NCR is loaded first, so finding FAC first in the file can only come from the grouping.
    auto rs = tracking({{"NCR", "NC1", 50}, {"FAC", "FA1", 1000.5}, {"FAC", "FA2", 20}});
    g.loadRecordSet(*rs);
    g.groupBy(0);
    g.sortBy(2, Qt::AscendingOrder);
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("seguimiento.xls"));
    EnviaEcxel(g, xls);
    const QJsonArray rows =
        test::readSpreadsheet(xls).value(QStringLiteral("sheets")).toArray()[0].toObject().value(QStringLiteral("rows")).toArray();
    // One title row plus three documents: group captions and group footers do not become
    // spreadsheet rows.
    ASSERT_EQ(rows.size(), 4);
    // Each cell is read back as an object whose key tells its kind, "s" for text and "n" for a
    // number. Comparing whole objects therefore checks the type as well as the value.
    EXPECT_EQ(rows[0].toArray()[0], (QJsonObject{{QStringLiteral("s"), QStringLiteral("Tipo documento")}}));
    // Grouped by type (FAC first), by amount within the group; amounts stay numbers.
    EXPECT_EQ(rows[1].toArray()[1], (QJsonObject{{QStringLiteral("s"), QStringLiteral("FA2")}}));
    EXPECT_EQ(rows[2].toArray()[2], (QJsonObject{{QStringLiteral("n"), 1000.5}}));
    EXPECT_EQ(rows[3].toArray()[1], (QJsonObject{{QStringLiteral("s"), QStringLiteral("NC1")}}));

    // The parent folders do not exist, so the file cannot be created. The export has to throw, not
    // return quietly.
    const QString noFolder = dir.filePath(QStringLiteral("no/such/folder/x.xls"));
    EXPECT_ANY_THROW(EnviaEcxel(g, noFolder));
    EXPECT_FALSE(QFile::exists(noFolder));
}

namespace {

// A header click on column c, where an operator would click.
void clickHeader(DataGrid& g, int c)
{
    QHeaderView* h = g.view()->header();
    // The click goes to the viewport, which is the widget that receives a header's mouse events.
    // Eight pixels inside the section keeps clear of its left edge, where a press could start a
    // resize instead of a click.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(c) + 8, h->height() / 2));
}

// Reads top-level rows only, so it lists the documents as long as the grid is not grouped.
QStringList column(const DataGrid& g, int c)
{
    QStringList t;
    for (int r = 0; r < g.model()->rowCount(); ++r)
        t << g.model()->index(r, c).data().toString();
    return t;
}

} // namespace

TEST(QueryWindow, EachResultRebuildsTheColumnsAndAFailureKeepsTheLastOne)
{
    test::OdbcDsn dsn;
    // Without a working data source nothing below can be tested, so the test stops here and prints
    // the reason.
    ASSERT_TRUE(dsn.error().isEmpty()) << dsn.error().toStdString();
    dsn.applyToProcess();
    QTemporaryDir dir;
    qputenv("BREVANT_LOGFILE", dir.filePath(QStringLiteral("log.txt")).toLocal8Bit());
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts, SettingsStore(dir.filePath(QStringLiteral("s.ini"))));
    dm.DireccionaODBC(dsn.dsn());
    QueriesForm w(dm);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("FormConsultas"));

    w.MemoSQL()->setPlainText(QStringLiteral("SELECT cseriedo01, cfolio FROM MGW10008 ORDER BY cfolio"));
    w.runQuery();
    EXPECT_EQ(w.grid()->titles().size(), 2);
    EXPECT_GT(w.grid()->rows(), 0);

    // No rows: the new columns, nothing under them.
    w.MemoSQL()->setPlainText(QStringLiteral("SELECT ccodigoc01 AS Codigo FROM MGW10006 WHERE 1 = 0"));
    w.runQuery();
    // The condition 1 = 0 yields no rows, but the result still describes its column. The title is
    // the alias given in the SELECT, which also proves that the two earlier columns are gone.
    EXPECT_EQ(w.grid()->titles(), QStringList{QStringLiteral("Codigo")});
    EXPECT_EQ(w.grid()->rows(), 0);
    EXPECT_EQ(w.grid()->model()->columnCount(), 1);

    w.MemoSQL()->setPlainText(QStringLiteral("SELECT * FROM NoSuchTable"));
    // The failure leaves runQuery() as an exception, and the grid must still carry the columns of
    // the last successful query.
    EXPECT_ANY_THROW(w.runQuery());
    EXPECT_EQ(w.grid()->titles(), QStringList{QStringLiteral("Codigo")});

    // "Ejecutar" runs a SELECT without showing it.
    w.MemoSQL()->setPlainText(QStringLiteral("SELECT cfolio FROM MGW10008"));
    w.runStatement();
    // Had the result been shown, the title would now be cfolio. The outcome is reported in the
    // status bar instead.
    EXPECT_EQ(w.grid()->titles(), QStringList{QStringLiteral("Codigo")});
    EXPECT_FALSE(w.state()->currentMessage().isEmpty());
    dm.closeAdminPaq();
}

// The query window's grid sorts by a header click too, and its blank-panel export says where it went.
TEST(QueryWindow, HeaderClickSortsAndTheExportSaysWhereItWent)
{
    test::OdbcDsn dsn;
    ASSERT_TRUE(dsn.error().isEmpty()) << dsn.error().toStdString();
    dsn.applyToProcess();
    QTemporaryDir dir;
    qputenv("BREVANT_LOGFILE", dir.filePath(QStringLiteral("log.txt")).toLocal8Bit());
    // HOME is changed for the whole process, so the old value is kept and put back at the end for
    // the tests that follow.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", dir.path().toLocal8Bit());
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts, SettingsStore(dir.filePath(QStringLiteral("s.ini"))));
    dm.DireccionaODBC(dsn.dsn());
    QueriesForm w(dm);
    w.show();
    // The query delivers descending order, so the first click, which sorts ascending, has to
    // reverse it. Ascending input would not show whether the click did anything.
    w.MemoSQL()->setPlainText(QStringLiteral("SELECT cfolio FROM MGW10008 ORDER BY cfolio DESC"));
    w.runQuery();
    const QStringList before = column(*w.grid(), 0);
    // With a single row the reversed list would equal the original and the check would prove
    // nothing.
    ASSERT_GT(before.size(), 1);
    clickHeader(*w.grid(), 0);
    QStringList expected = before;
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(column(*w.grid(), 0), expected);

    w.exportPanel();
    EXPECT_TRUE(QFile::exists(QueriesForm::exportFile()));
    // The message has to name the same path that was just found on disk.
    EXPECT_EQ(w.state()->currentMessage(), QStringLiteral("Exportado a ") + QueriesForm::exportFile());
    qputenv("HOME", home);
    dm.closeAdminPaq();
}



// Header clicks sort by the column's value, not its text: amounts as numbers, dates as dates, names
// in Spanish order (accents beside their letter, Ñ after N); a second click reverses.
TEST(GridSorting, AHeaderClickSortsNumbersDatesAndSpanishText)
{
    auto rs = std::make_unique<MemoryRecordSet>(
        QStringLiteral("t"), std::vector<FieldDef>{{QStringLiteral("Nombre"), FieldKind::Text, 30},
                                                   {QStringLiteral("Importe"), FieldKind::Currency},
                                                   {QStringLiteral("Fecha"), FieldKind::DateTime}});
    // The rows are out of order in all three columns, so no column can pass without being sorted.
    const std::tuple<const char*, double, QDate> rows[] = {{"Zapata", 100, {2024, 2, 1}},
                                                           {"Ñandú", 20, {2023, 12, 31}},
                                                           {"Ávila", 3, {2024, 1, 15}},
                                                           {"Núñez", 1000.5, {2024, 1, 2}},
                                                           {"Nava", 9.99, {2022, 6, 30}}};
    for (const auto& [name, importe, fecha] : rows) {
        rs->appendRow();
        rs->setValue(QStringLiteral("Nombre"), QString::fromUtf8(name));
        rs->setValue(QStringLiteral("Importe"), importe);
        // The time is noon in every row, so the date alone decides the order.
        rs->setValue(QStringLiteral("Fecha"), QDateTime(fecha, QTime(12, 0)));
    }
    struct Case {
        int column;
        QStringList ascending;
    };
    // Sorted as text these lists would differ: "1,000.50" would come before "3.00", and
    // "01/02/2024" before "30/06/2022". By character code, Ávila and Ñandú would both follow
    // Zapata.
    const Case cases[] = {
        {0, {"Ávila", "Nava", "Núñez", "Ñandú", "Zapata"}},
        {1, {"3.00", "9.99", "20.00", "100.00", "1,000.50"}},
        {2, {"30/06/2022 12:00:00", "31/12/2023 12:00:00", "02/01/2024 12:00:00", "15/01/2024 12:00:00", "01/02/2024 12:00:00"}},
    };
    // The tracking report and the query window sort with the same grid.
    DataGrid g;
    // The grid needs a real size and has to be shown, because clickHeader() works from the
    // laid-out header sections.
    g.resize(800, 400);
    g.show();
    g.loadRecordSet(*rs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // The first click on a column sorts ascending even though the previous case left its own
        // column descending. The cases run on one grid, so this is checked at each change of
        // column.
        clickHeader(g, c.column);
        EXPECT_EQ(column(g, c.column), c.ascending);
        EXPECT_EQ(g.view()->header()->sortIndicatorSection(), c.column);
        clickHeader(g, c.column);
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(column(g, c.column), descending);
    }
}

// Sorting from the keyboard: the grid's context menu (Shift+F10) sorts by the current column.
TEST(GridSorting, TheContextMenuSortsByTheCurrentColumn)
{
    DataGrid g;
    auto rs = tracking({{"FAC", "FA10", 10}, {"NCR", "NC1", 5}, {"FAC", "FA9", 20}});
    g.loadRecordSet(*rs);
    g.resize(800, 400);
    g.show();
    // Keyboard focus takes effect only in the active window, so the grid is activated before its
    // view asks for focus.
    QApplication::setActiveWindow(&g);
    g.view()->setFocus();
    // Column 1 becomes the current one; the menu caption checked below names it as Documento.
    g.view()->setCurrentIndex(g.model()->index(0, 1));
    QStringList seen;
    // The menu is a popup: it is answered once it is up.
    QTimer wait;
    wait.setInterval(10);
    QObject::connect(&wait, &QTimer::timeout, [&] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // No menu yet: the timer tries again 10 ms later.
        if (!m)
            return;
        // Stopped before the key is sent, so the handler cannot answer the menu a second time.
        wait.stop();
        for (QAction* a : m->actions())
            seen << a->text();
        // The first action is chosen by position; the order checked at the end shows that it is
        // the ascending sort.
        m->setActiveAction(m->actions().value(0));
        QTest::keyClick(m, Qt::Key_Return);
    });
    // The timer must be running before the key is sent, because a menu with its own event loop
    // would hold up keyClick() until it is answered.
    wait.start();
    QTest::keyClick(g.view(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(seen.contains(QStringLiteral("Ordenar ascendente por Documento"))) << seen.join(QLatin1Char('|')).toStdString();
    // Natural order: FA9 before FA10.
    EXPECT_EQ(column(g, 1), (QStringList{QStringLiteral("FA9"), QStringLiteral("FA10"), QStringLiteral("NC1")}));
}

// Typing into a filter box: the box keeps the focus through every keystroke and the rows follow.
TEST(GridFilter, TheBoxKeepsTheFocusWhileTyping)
{
    DataGrid g;
    // Traced by keystroke: "C", "C0" and "C00" fit all three documents, "C000" leaves C0001 and
    // C0002, and "C0002" leaves one. The rows thus change twice while the operator is still
    // typing.
    auto rs = tracking({{"FAC", "C0001", 10}, {"FAC", "C0002", 5}, {"NCR", "C0020", 20}});
    g.loadRecordSet(*rs);
    g.resize(800, 400);
    g.show();
    QApplication::setActiveWindow(&g);
    auto* box = g.findChild<QLineEdit*>(QStringLiteral("FiltroDocumento"));
    ASSERT_NE(box, nullptr);
    box->setFocus();
    const QString text = QStringLiteral("C0002");
    for (QChar ch : text) {
        // The key goes to whichever widget has the focus, not to the box directly. If filtering
        // moved the focus or rebuilt the box, the rest of the text would be lost, as it would be
        // for an operator.
        QTest::keyClicks(QApplication::focusWidget(), QString(ch));
        ASSERT_EQ(QApplication::focusWidget(), box);
    }
    EXPECT_EQ(box->text(), text);
    EXPECT_EQ(column(g, 1), QStringList{QStringLiteral("C0002")});
}

// The ungrouped footer shows the sums in the same "$ #,##0.00" as the groups, and its cells are wide
// enough to show all of it.
TEST(GridFooter, UngroupedSumsShowTheirCurrencySign)
{
    DataGrid g;
    g.setSums({QStringLiteral("Importe")}, QStringLiteral("$ #,##0.00"));
    auto rs = tracking({{"FAC", "FA1", 10000.25}, {"FAC", "FA2", 311.25}});
    g.loadRecordSet(*rs);
    g.resize(900, 400);
    // Shown before the label is measured, since its width comes from the layout.
    g.show();
    auto* sum = g.findChild<QLabel*>(QStringLiteral("SumaImporte"));
    ASSERT_NE(sum, nullptr);
    // 10000.25 + 311.25 = 10311.50.
    EXPECT_EQ(sum->text(), QStringLiteral("$ 10,311.50"));
    EXPECT_GE(sum->width(), sum->fontMetrics().horizontalAdvance(sum->text()));
}
