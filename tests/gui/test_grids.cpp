// The tracking report's grid (sums, groups, filter) and the query window over a real ODBC source.
#include "app/gui/FormConsultas.h"
#include "app/gui/FormDocumentos.h"
#include "app/gui/GridDatos.h"
#include "batch/DataModule.h"
#include "core/Prompts.h"
#include "core/RecordSet.h"
#include "store/Bitacora.h"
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

std::unique_ptr<MemoryRecordSet> seguimiento(const std::vector<std::tuple<const char*, const char*, double>>& filas)
{
    auto rs = std::make_unique<MemoryRecordSet>(
        QStringLiteral("DocumentosIdIv"),
        std::vector<FieldDef>{{QStringLiteral("Tipodoc"), FieldKind::Text, 20, QStringLiteral("Tipo documento")},
                              {QStringLiteral("Documento"), FieldKind::Text, 20},
                              {QStringLiteral("Importe"), FieldKind::Currency},
                              {QStringLiteral("Total"), FieldKind::Currency}});
    for (auto [tipo, doc, importe] : filas) {
        rs->appendRow();
        rs->setValue(QStringLiteral("Tipodoc"), QString::fromLatin1(tipo));
        rs->setValue(QStringLiteral("Documento"), QString::fromLatin1(doc));
        rs->setValue(QStringLiteral("Importe"), importe);
        rs->setValue(QStringLiteral("Total"), importe * 1.16);
    }
    return rs;
}

// Texts of a model row under parent.
QStringList fila(const QStandardItemModel& m, int row, const QModelIndex& parent = {})
{
    QStringList t;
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
    TFormDocumentos w(dm);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Documentos"));
    const QStringList titulos = w.grid()->titulos();
    ASSERT_EQ(titulos.size(), 18);
    EXPECT_EQ(titulos.front(), QStringLiteral("Empresa"));
    EXPECT_EQ(titulos[6], QStringLiteral("Importe"));
    EXPECT_EQ(titulos.back(), QStringLiteral("Hora de Carga"));
    EXPECT_EQ(w.grid()->filas(), 0);
    for (const char* campo : {"Importe", "Impuesto", "Total"})
        EXPECT_EQ(w.grid()->sumaPie(QString::fromLatin1(campo)), QStringLiteral("$ 0.00")) << campo;
    EXPECT_EQ(w.grid()->sumaPie(QStringLiteral("Documento")), QString());
    EXPECT_EQ(w.pendientes()->rowCount(), 0);
}

// The documents a run left failed or waiting are listed under the tracking rows, as `pendientes` does.
TEST(Tracking, PendingDocumentsAreListedWithTheirReason)
{
    QTemporaryDir dir;
    qputenv("BREVANT_LOGFILE", dir.filePath(QStringLiteral("log.txt")).toLocal8Bit());
    const QString datos = dir.filePath(QStringLiteral("datos"));
    store::LocalStore::creaTablas(datos);
    SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
    settings.EscribeRegistro(QStringLiteral("DirectorioDatos"), datos);
    settings.EscribeRegistro(QStringLiteral("xtrFile"), dir.filePath(QStringLiteral("t.xtr")));
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts, settings);
    dm.start();
    store::DocumentoBitacora d;
    d.empresa = 1;
    d.tipo = 2;
    d.clave = QStringLiteral("FA1001");
    for (int i = 0; i < store::NumEtapas; ++i)
        d.marca(store::Etapa(i), store::EstadoEtapa::Hecha);
    d.marca(store::Etapa::Correo, store::EstadoEtapa::Fallida, QStringLiteral("sin conexión"));
    d[store::Etapa::Correo].intentos = 5;
    store::Bitacora(*dm.store()).guarda(d);

    TFormDocumentos w(dm);
    ASSERT_EQ(w.pendientes()->rowCount(), 1);
    QStringList t;
    for (int c = 0; c < w.pendientes()->columnCount(); ++c)
        t << w.pendientes()->item(0, c)->text();
    EXPECT_EQ(t, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("FA1001"), QStringLiteral("correo"),
                              QStringLiteral("fallida"), QStringLiteral("5"), QStringLiteral("sin conexión"), QStringLiteral("-")}));
}

TEST(Tracking, GroupsCarryTheirOwnSumsAndTheFilterNarrowsThem)
{
    GridDatos g;
    g.setSumas({QStringLiteral("Importe"), QStringLiteral("Total")}, QStringLiteral("$ #,##0.00"));
    auto rs = seguimiento({{"FAC", "FA1", 1000.10}, {"NCR", "NC1", 50}, {"FAC", "FA2", 2500.25}, {"FAC", "FA3", 0.01}});
    g.cargaRecordSet(*rs);
    EXPECT_EQ(g.sumaPie(QStringLiteral("Importe")), QStringLiteral("$ 3,550.36"));

    g.agrupaPor(0);
    const QStandardItemModel& m = *g.modelo();
    ASSERT_EQ(m.rowCount(), 2);
    const QModelIndex fac = m.index(0, 0);
    EXPECT_TRUE(fac.data().toString().startsWith(QStringLiteral("Tipo documento: FAC (3)")));
    EXPECT_TRUE(fac.data().toString().contains(QStringLiteral("Importe: $ 3,500.36")));
    // Three documents, then the group footer with the sums under their columns.
    ASSERT_EQ(m.rowCount(fac), 4);
    const QStringList pie = fila(m, 3, fac);
    EXPECT_EQ(pie[2], QStringLiteral("$ 3,500.36"));
    EXPECT_EQ(pie[3], QStringLiteral("$ 4,060.42"));
    EXPECT_EQ(fila(m, 1, m.index(1, 0))[2], QStringLiteral("$ 50.00"));

    // Rows inside a group follow the sort column; the export sees them in that order.
    g.ordenaPor(2, Qt::DescendingOrder);
    QStringList orden;
    for (const auto& r : g.filasMostradas())
        orden << r[1].toString();
    EXPECT_EQ(orden, (QStringList{QStringLiteral("FA2"), QStringLiteral("FA1"), QStringLiteral("FA3"), QStringLiteral("NC1")}));

    g.setFiltro(1, QStringLiteral("fa"));
    EXPECT_EQ(g.sumaPie(QStringLiteral("Importe")), QStringLiteral("$ 3,500.36"));
    EXPECT_EQ(m.rowCount(), 1);
    g.setFiltro(1, QStringLiteral("zz"));
    EXPECT_EQ(g.sumaPie(QStringLiteral("Importe")), QStringLiteral("$ 0.00"));
    EXPECT_EQ(m.rowCount(), 0);
}

TEST(Tracking, AHeaderDroppedOnTheGroupPanelGroupsByItsColumn)
{
    GridDatos g;
    auto rs = seguimiento({{"FAC", "FA1", 10}, {"NCR", "NC1", 5}, {"FAC", "FA2", 20}});
    g.cargaRecordSet(*rs);
    g.show();
    QWidget* panel = g.findChild<QWidget*>(QStringLiteral("PanelGrupos"));
    ASSERT_NE(panel, nullptr);
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-brevant-columna"), "0");
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &drop);
    EXPECT_EQ(g.agrupacion(), std::vector<int>{0});
    EXPECT_EQ(g.modelo()->rowCount(), 2);
    // Other drops (files, text) are refused.
    QMimeData texto;
    texto.setText(QStringLiteral("0"));
    QDragEnterEvent otro(QPoint(5, 5), Qt::MoveAction, &texto, Qt::LeftButton, Qt::NoModifier);
    otro.ignore();
    QApplication::sendEvent(panel, &otro);
    EXPECT_FALSE(otro.isAccepted());
}

TEST(Tracking, ExcelWritesTheRowsAsShownAndAFailedWriteLeavesNothing)
{
    GridDatos g;
    auto rs = seguimiento({{"NCR", "NC1", 50}, {"FAC", "FA1", 1000.5}, {"FAC", "FA2", 20}});
    g.cargaRecordSet(*rs);
    g.agrupaPor(0);
    g.ordenaPor(2, Qt::AscendingOrder);
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("seguimiento.xls"));
    EnviaEcxel(g, xls);
    const QJsonArray rows =
        test::readSpreadsheet(xls).value(QStringLiteral("sheets")).toArray()[0].toObject().value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].toArray()[0], (QJsonObject{{QStringLiteral("s"), QStringLiteral("Tipo documento")}}));
    // Grouped by type (FAC first), by amount within the group; amounts stay numbers.
    EXPECT_EQ(rows[1].toArray()[1], (QJsonObject{{QStringLiteral("s"), QStringLiteral("FA2")}}));
    EXPECT_EQ(rows[2].toArray()[2], (QJsonObject{{QStringLiteral("n"), 1000.5}}));
    EXPECT_EQ(rows[3].toArray()[1], (QJsonObject{{QStringLiteral("s"), QStringLiteral("NC1")}}));

    const QString noFolder = dir.filePath(QStringLiteral("no/such/folder/x.xls"));
    EXPECT_ANY_THROW(EnviaEcxel(g, noFolder));
    EXPECT_FALSE(QFile::exists(noFolder));
}

namespace {

// A header click on column c, where an operator would click.
void clicEncabezado(GridDatos& g, int c)
{
    QHeaderView* h = g.vista()->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(c) + 8, h->height() / 2));
}

QStringList columna(const GridDatos& g, int c)
{
    QStringList t;
    for (int r = 0; r < g.modelo()->rowCount(); ++r)
        t << g.modelo()->index(r, c).data().toString();
    return t;
}

} // namespace

TEST(QueryWindow, EachResultRebuildsTheColumnsAndAFailureKeepsTheLastOne)
{
    test::OdbcDsn dsn;
    ASSERT_TRUE(dsn.error().isEmpty()) << dsn.error().toStdString();
    dsn.applyToProcess();
    QTemporaryDir dir;
    qputenv("BREVANT_LOGFILE", dir.filePath(QStringLiteral("log.txt")).toLocal8Bit());
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts, SettingsStore(dir.filePath(QStringLiteral("s.ini"))));
    dm.DireccionaODBC(dsn.dsn());
    TFormConsultas w(dm);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("FormConsultas"));

    w.MemoSQL()->setPlainText(QStringLiteral("SELECT cseriedo01, cfolio FROM MGW10008 ORDER BY cfolio"));
    w.Consultar();
    EXPECT_EQ(w.grid()->titulos().size(), 2);
    EXPECT_GT(w.grid()->filas(), 0);

    // No rows: the new columns, nothing under them.
    w.MemoSQL()->setPlainText(QStringLiteral("SELECT ccodigoc01 AS Codigo FROM MGW10006 WHERE 1 = 0"));
    w.Consultar();
    EXPECT_EQ(w.grid()->titulos(), QStringList{QStringLiteral("Codigo")});
    EXPECT_EQ(w.grid()->filas(), 0);
    EXPECT_EQ(w.grid()->modelo()->columnCount(), 1);

    w.MemoSQL()->setPlainText(QStringLiteral("SELECT * FROM NoSuchTable"));
    EXPECT_ANY_THROW(w.Consultar());
    EXPECT_EQ(w.grid()->titulos(), QStringList{QStringLiteral("Codigo")});

    // "Ejecutar" runs a SELECT without showing it.
    w.MemoSQL()->setPlainText(QStringLiteral("SELECT cfolio FROM MGW10008"));
    w.Ejecutar();
    EXPECT_EQ(w.grid()->titulos(), QStringList{QStringLiteral("Codigo")});
    EXPECT_FALSE(w.estado()->currentMessage().isEmpty());
    dm.CierraAdminPaq();
}

// The query window's grid sorts by a header click too, and its blank-panel export says where it went.
TEST(QueryWindow, HeaderClickSortsAndTheExportSaysWhereItWent)
{
    test::OdbcDsn dsn;
    ASSERT_TRUE(dsn.error().isEmpty()) << dsn.error().toStdString();
    dsn.applyToProcess();
    QTemporaryDir dir;
    qputenv("BREVANT_LOGFILE", dir.filePath(QStringLiteral("log.txt")).toLocal8Bit());
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", dir.path().toLocal8Bit());
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts, SettingsStore(dir.filePath(QStringLiteral("s.ini"))));
    dm.DireccionaODBC(dsn.dsn());
    TFormConsultas w(dm);
    w.show();
    w.MemoSQL()->setPlainText(QStringLiteral("SELECT cfolio FROM MGW10008 ORDER BY cfolio DESC"));
    w.Consultar();
    const QStringList antes = columna(*w.grid(), 0);
    ASSERT_GT(antes.size(), 1);
    clicEncabezado(*w.grid(), 0);
    QStringList esperado = antes;
    std::reverse(esperado.begin(), esperado.end());
    EXPECT_EQ(columna(*w.grid(), 0), esperado);

    w.exportaPanel();
    EXPECT_TRUE(QFile::exists(TFormConsultas::archivoExportacion()));
    EXPECT_EQ(w.estado()->currentMessage(), QStringLiteral("Exportado a ") + TFormConsultas::archivoExportacion());
    qputenv("HOME", home);
    dm.CierraAdminPaq();
}



// Header clicks sort by the column's value, not its text: amounts as numbers, dates as dates, names
// in Spanish order (accents beside their letter, Ñ after N); a second click reverses.
TEST(GridSorting, AHeaderClickSortsNumbersDatesAndSpanishText)
{
    auto rs = std::make_unique<MemoryRecordSet>(
        QStringLiteral("t"), std::vector<FieldDef>{{QStringLiteral("Nombre"), FieldKind::Text, 30},
                                                   {QStringLiteral("Importe"), FieldKind::Currency},
                                                   {QStringLiteral("Fecha"), FieldKind::DateTime}});
    const std::tuple<const char*, double, QDate> filas[] = {{"Zapata", 100, {2024, 2, 1}},
                                                           {"Ñandú", 20, {2023, 12, 31}},
                                                           {"Ávila", 3, {2024, 1, 15}},
                                                           {"Núñez", 1000.5, {2024, 1, 2}},
                                                           {"Nava", 9.99, {2022, 6, 30}}};
    for (const auto& [nombre, importe, fecha] : filas) {
        rs->appendRow();
        rs->setValue(QStringLiteral("Nombre"), QString::fromUtf8(nombre));
        rs->setValue(QStringLiteral("Importe"), importe);
        rs->setValue(QStringLiteral("Fecha"), QDateTime(fecha, QTime(12, 0)));
    }
    struct Caso {
        int columna;
        QStringList ascendente;
    };
    const Caso casos[] = {
        {0, {"Ávila", "Nava", "Núñez", "Ñandú", "Zapata"}},
        {1, {"3.00", "9.99", "20.00", "100.00", "1,000.50"}},
        {2, {"30/06/2022 12:00:00", "31/12/2023 12:00:00", "02/01/2024 12:00:00", "15/01/2024 12:00:00", "01/02/2024 12:00:00"}},
    };
    // The tracking report and the query window sort with the same grid.
    GridDatos g;
    g.resize(800, 400);
    g.show();
    g.cargaRecordSet(*rs);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.columna);
        clicEncabezado(g, c.columna);
        EXPECT_EQ(columna(g, c.columna), c.ascendente);
        EXPECT_EQ(g.vista()->header()->sortIndicatorSection(), c.columna);
        clicEncabezado(g, c.columna);
        QStringList descendente = c.ascendente;
        std::reverse(descendente.begin(), descendente.end());
        EXPECT_EQ(columna(g, c.columna), descendente);
    }
}

// Sorting from the keyboard: the grid's context menu (Shift+F10) sorts by the current column.
TEST(GridSorting, TheContextMenuSortsByTheCurrentColumn)
{
    GridDatos g;
    auto rs = seguimiento({{"FAC", "FA10", 10}, {"NCR", "NC1", 5}, {"FAC", "FA9", 20}});
    g.cargaRecordSet(*rs);
    g.resize(800, 400);
    g.show();
    QApplication::setActiveWindow(&g);
    g.vista()->setFocus();
    g.vista()->setCurrentIndex(g.modelo()->index(0, 1));
    QStringList vistos;
    // The menu is a popup: it is answered once it is up.
    QTimer espera;
    espera.setInterval(10);
    QObject::connect(&espera, &QTimer::timeout, [&] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!m)
            return;
        espera.stop();
        for (QAction* a : m->actions())
            vistos << a->text();
        m->setActiveAction(m->actions().value(0));
        QTest::keyClick(m, Qt::Key_Return);
    });
    espera.start();
    QTest::keyClick(g.vista(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(vistos.contains(QStringLiteral("Ordenar ascendente por Documento"))) << vistos.join(QLatin1Char('|')).toStdString();
    // Natural order: FA9 before FA10.
    EXPECT_EQ(columna(g, 1), (QStringList{QStringLiteral("FA9"), QStringLiteral("FA10"), QStringLiteral("NC1")}));
}

// Typing into a filter box: the box keeps the focus through every keystroke and the rows follow.
TEST(GridFilter, TheBoxKeepsTheFocusWhileTyping)
{
    GridDatos g;
    auto rs = seguimiento({{"FAC", "C0001", 10}, {"FAC", "C0002", 5}, {"NCR", "C0020", 20}});
    g.cargaRecordSet(*rs);
    g.resize(800, 400);
    g.show();
    QApplication::setActiveWindow(&g);
    auto* caja = g.findChild<QLineEdit*>(QStringLiteral("FiltroDocumento"));
    ASSERT_NE(caja, nullptr);
    caja->setFocus();
    const QString texto = QStringLiteral("C0002");
    for (QChar ch : texto) {
        QTest::keyClicks(QApplication::focusWidget(), QString(ch));
        ASSERT_EQ(QApplication::focusWidget(), caja);
    }
    EXPECT_EQ(caja->text(), texto);
    EXPECT_EQ(columna(g, 1), QStringList{QStringLiteral("C0002")});
}

// The ungrouped footer shows the sums in the same "$ #,##0.00" as the groups, and its cells are wide
// enough to show all of it.
TEST(GridFooter, UngroupedSumsShowTheirCurrencySign)
{
    GridDatos g;
    g.setSumas({QStringLiteral("Importe")}, QStringLiteral("$ #,##0.00"));
    auto rs = seguimiento({{"FAC", "FA1", 10000.25}, {"FAC", "FA2", 311.25}});
    g.cargaRecordSet(*rs);
    g.resize(900, 400);
    g.show();
    auto* suma = g.findChild<QLabel*>(QStringLiteral("SumaImporte"));
    ASSERT_NE(suma, nullptr);
    EXPECT_EQ(suma->text(), QStringLiteral("$ 10,311.50"));
    EXPECT_GE(suma->width(), suma->fontMetrics().horizontalAdvance(suma->text()));
}
