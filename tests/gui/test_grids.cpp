// The tracking report's grid (sums, groups, filter) and the query window over a real ODBC source.
#include "app/gui/FormConsultas.h"
#include "app/gui/FormDocumentos.h"
#include "app/gui/GridDatos.h"
#include "batch/DataModule.h"
#include "core/Prompts.h"
#include "core/RecordSet.h"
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
#include <QTimer>
#include <QTreeView>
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
    dm.CierraAdminPaq();
}
