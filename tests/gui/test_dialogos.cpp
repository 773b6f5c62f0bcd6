// The picker, the company selection and the folio dialog, driven through the widget prompts.
#include "app/gui/FormComboSeleccion.h"
#include "app/gui/FormFolios.h"
#include "app/gui/WidgetPrompts.h"
#include "core/ComboSeleccion.h"
#include "core/RecordSet.h"
#include "gui/GuiTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevant;
using brevant::test::cuandoAbra;

namespace {

// Puts three dialogs through an operator's steps and checks what their calls return. A modal call
// does not come back until its window closes, so a test registers its action with cuandoAbra
// first, then makes the call and checks the result. The picker tests share the record set built
// here and one picker setup; two of them skip the modal call and build the window directly to look
// at its layout and its button. The IDs 7, 9 and 12 differ from the row positions 0, 1 and 2, so a
// position returned in place of a key would show up.
std::unique_ptr<MemoryRecordSet> tipos()
{
    auto rs = std::make_unique<MemoryRecordSet>(
        QStringLiteral("Tipos"), std::vector<FieldDef>{{QStringLiteral("ID"), FieldKind::Integer},
                                                       {QStringLiteral("IdDocuemnto"), FieldKind::Text, 20},
                                                       {QStringLiteral("Documento"), FieldKind::Text, 255}});
    const std::pair<int, const char*> filas[] = {{7, "FAC"}, {9, "REM"}, {12, "NCR"}};
    for (auto [id, concepto] : filas) {
        // setValue takes no row number: it fills the record just appended, so the append has to
        // come first on each pass.
        rs->appendRow();
        rs->setValue(QStringLiteral("ID"), id);
        rs->setValue(QStringLiteral("IdDocuemnto"), QString::fromLatin1(concepto));
        rs->setValue(QStringLiteral("Documento"), QStringLiteral("Documento ") + QString::fromLatin1(concepto));
    }
    return rs;
}

// DataSource stays unset here, because each test owns its record set and lends it as a raw
// pointer. DataField names the column whose value comes back as the key; the other two columns are
// what the lookups show. Choosing REM therefore gives key 9.
TComboSeleccion pickerDocumentos()
{
    TComboSeleccion c;
    c.DataField = QStringLiteral("ID");
    c.DataFieldValue = QStringLiteral("IdDocuemnto");
    c.DataFieldValue2 = QStringLiteral("Documento");
    c.Etiqueta1 = QStringLiteral("Tipo");
    c.Etiqueta2 = QStringLiteral("Descripcion");
    return c;
}

} // namespace

// One picker object goes through four openings, so anything an earlier one left behind would be
// seen: the first leaves MaestroKey at 9, and the cancelled second has to clear it.
TEST(Picker, F12AcceptsTheRecordChosenInEitherLookupAndEscCancels)
{
    WidgetPrompts prompts;
    auto rs = tipos();
    TComboSeleccion picker = pickerDocumentos();
    picker.DataSource = rs.get();

    // Chosen in the second lookup, shown in both, accepted with F12 while a lookup has the focus.
    cuandoAbra<TFormComboSeleccion>([](TFormComboSeleccion& w) {
        // Index 1 is the REM row. Only the second lookup is set, so the first can show REM only if
        // the two are kept in step.
        w.combo2()->setCurrentIndex(1);
        EXPECT_EQ(w.combo1()->currentText(), QStringLiteral("REM"));
        w.combo1()->setFocus();
        QTest::keyClick(w.combo1(), Qt::Key_F12);
    });
    // The action registered above runs inside this call, which returns once F12 has closed the
    // window.
    EXPECT_TRUE(picker.Execute(prompts));
    EXPECT_EQ(picker.MaestroKey, QStringLiteral("9"));

    // A choice made, then Esc: false and no key left over from before.
    cuandoAbra<TFormComboSeleccion>([](TFormComboSeleccion& w) {
        w.combo1()->setCurrentIndex(2);
        QTest::keyClick(w.combo2(), Qt::Key_Escape);
    });
    EXPECT_FALSE(picker.Execute(prompts));
    EXPECT_TRUE(picker.MaestroKey.isEmpty());

    // Closing the window otherwise, even with a choice made.
    cuandoAbra<TFormComboSeleccion>([](TFormComboSeleccion& w) {
        // FAC is a valid record, so the false result below comes from the way the window was
        // closed and not from a missing choice.
        w.combo1()->setCurrentIndex(0);
        w.close();
    });
    EXPECT_FALSE(picker.Execute(prompts));

    // F12 with nothing chosen accepts an empty key: nothing was picked.
    cuandoAbra<TFormComboSeleccion>([](TFormComboSeleccion& w) { QTest::keyClick(&w, Qt::Key_F12); });
    EXPECT_FALSE(picker.Execute(prompts));
}

// Both lookups start 20 pixels after the wider label, and the window is 360 + l + 44 wide, plus
// the button when there is one. With l = 60 that is 464, or 494 with a button 30 wide.
TEST(Picker, PlacesLookupsAndSizesTheWindowFromTheLabels)
{
    auto rs = tipos();
    struct Caso {
        const char* nombre;
        bool dos;
        bool boton;
        const char* etiqueta1;
        const char* etiqueta2;
    };
    const Caso casos[] = {
        {"two lookups", true, false, "Tipo", "Descripcion"},
        {"wider first label", true, true, "Tipo de documento fiscal", "Doc"},
        {"second lookup alone", false, false, "Tipo", "Descripcion"},
        {"alone with the button", false, true, "Tipo", "Descripcion"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TComboSeleccion p = pickerDocumentos();
        p.MuestraDosCombos = c.dos;
        p.MuestraBoton = c.boton;
        p.Etiqueta1 = QString::fromUtf8(c.etiqueta1);
        p.Etiqueta2 = QString::fromUtf8(c.etiqueta2);
        p.Titulo = QStringLiteral("Elija");
        TFormComboSeleccion w(p, rs.get());
        // Children of a window that has not been shown report isVisible() as false, so the
        // visibility checks below need this call.
        w.show();
        // Both labels are measured even when the first is hidden, so a hidden first label still
        // widens the window.
        const int l = std::max(w.etiqueta1()->sizeHint().width(), w.etiqueta2()->sizeHint().width());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Elija"));
        EXPECT_EQ(w.combo1()->width(), 180);
        EXPECT_EQ(w.combo2()->width(), 360);
        EXPECT_EQ(w.combo2()->x(), w.etiqueta2()->x() + l + 20);
        EXPECT_EQ(w.combo1()->x(), w.combo2()->x());
        EXPECT_EQ(w.width(), 360 + l + 10 + 34 + (c.boton ? w.boton()->width() : 0));
        EXPECT_EQ(w.combo1()->isVisible(), c.dos);
        EXPECT_EQ(w.etiqueta1()->isVisible(), c.dos);
        EXPECT_EQ(w.boton()->isVisible(), c.boton);
        if (!c.dos) {
            EXPECT_EQ(w.height(), 130);
            EXPECT_EQ(w.combo2()->y(), w.combo1()->y()); // moved up to the first lookup's place
        }
        // A hidden widget keeps a geometry, so only visible lookups take part in the overlap
        // check.
        if (c.boton) {
            // Never on top of a visible lookup, inside the window.
            for (QComboBox* combo : {w.combo1(), w.combo2()})
                if (combo->isVisible())
                    EXPECT_FALSE(combo->geometry().intersects(w.boton()->geometry()));
            EXPECT_LE(w.boton()->geometry().right(), w.width());
        }
        EXPECT_EQ(w.combo2()->count(), 3);
        // The three records are loaded but none is preselected; that is the state in which F12 has
        // no key to accept.
        EXPECT_EQ(w.combo2()->currentIndex(), -1);
    }
}

TEST(Picker, PlusButtonRunsTheHandler)
{
    auto rs = tipos();
    TComboSeleccion p = pickerDocumentos();
    p.MuestraBoton = true;
    int veces = 0;
    // The handler holds a reference to the local counter, which must outlive the window. It is set
    // before the window is built from this picker.
    p.OnBoton = [&veces] { ++veces; };
    TFormComboSeleccion w(p, rs.get());
    w.show();
    QTest::mouseClick(w.boton(), Qt::LeftButton);
    EXPECT_EQ(veces, 1);
    EXPECT_TRUE(w.isVisible());
}

// The answer is a position in the list of names: 0 for A, 1 for B, and -1 for an empty list.
TEST(CompanySelection, FirstCompanyUnlessAnotherIsChosenAndClosingKeepsTheSelection)
{
    WidgetPrompts prompts;
    const QStringList nombres{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    cuandoAbra<CompanySelectionDialog>([](CompanySelectionDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Selecciona empresa activa"));
        EXPECT_EQ(d.combo()->currentText(), QStringLiteral("A"));
        d.close();
    });
    EXPECT_EQ(prompts.selectCompany(nombres), 0);
    cuandoAbra<CompanySelectionDialog>([](CompanySelectionDialog& d) {
        d.combo()->setCurrentIndex(1);
        QTest::keyClick(&d, Qt::Key_Escape); // no cancel: the entry shown is the answer
    });
    EXPECT_EQ(prompts.selectCompany(nombres), 1);
    // No action is registered for this call, so a window opened here would have nobody to close it
    // and the test would hang.
    EXPECT_EQ(prompts.selectCompany({}), -1);
}

// The bounds come back just as typed: 5.7 is not rounded, -2 is not raised to zero, and an upper
// bound below the lower one is accepted.
TEST(Folios, EveryDialogStartsEmptyAndOnlyAceptarGivesARange)
{
    WidgetPrompts prompts;
    cuandoAbra<TFormFolios>([](TFormFolios& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Folios"));
        f.editSerie()->setText(QStringLiteral("A"));
        f.editDesde()->setText(QStringLiteral("5.7"));
        f.editHasta()->setText(QStringLiteral("-2"));
        QTest::keyClick(f.editHasta(), Qt::Key_Return); // Enter is "Aceptar"
    });
    const std::optional<FolioRange> r = prompts.folios();
    // Fatal, because the range is dereferenced next and an empty optional has no value to read.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->serie, QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(r->desde, 5.7);
    EXPECT_DOUBLE_EQ(r->hasta, -2);

    // The next one shows nothing of what was typed before; Escape gives no range.
    cuandoAbra<TFormFolios>([](TFormFolios& f) {
        EXPECT_EQ(f.editSerie()->text(), QString());
        EXPECT_EQ(f.editDesde()->text(), QStringLiteral("0"));
        EXPECT_EQ(f.editHasta()->text(), QStringLiteral("0"));
        QTest::keyClick(f.editSerie(), Qt::Key_Escape);
    });
    EXPECT_FALSE(prompts.folios());

    cuandoAbra<TFormFolios>([](TFormFolios& f) { f.close(); });
    EXPECT_FALSE(prompts.folios());
    cuandoAbra<TFormFolios>([](TFormFolios& f) { QTest::mouseClick(f.cancelar(), Qt::LeftButton); });
    EXPECT_FALSE(prompts.folios());
}
