// The picker, the company selection and the folio dialog, driven through the widget prompts.
#include "app/gui/PickerForm.h"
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
using brevant::test::whenOpens;

namespace {

// Exercises three dialogs by acting on their windows while the calls that opened them are still
// waiting. whenOpens must be called before the modal call: its timer fires inside the dialog's
// event loop, finds the active modal window of the requested type and runs the action, after which
// the test checks the returned value. The picker's layout and button are tested on a window built
// directly, with no modal loop. Every picker test gets its records from the set built here, whose
// keys 7, 9 and 12 cannot be mistaken for row positions.
std::unique_ptr<MemoryRecordSet> types()
{
    auto rs = std::make_unique<MemoryRecordSet>(
        QStringLiteral("Tipos"), std::vector<FieldDef>{{QStringLiteral("ID"), FieldKind::Integer},
                                                       {QStringLiteral("IdDocuemnto"), FieldKind::Text, 20},
                                                       {QStringLiteral("Documento"), FieldKind::Text, 255}});
    const std::pair<int, const char*> rows[] = {{7, "FAC"}, {9, "REM"}, {12, "NCR"}};
    for (auto [id, conceptCode] : rows) {
        // The new row becomes the one the setValue calls write to, since they name only a field;
        // without it there would be no record to fill.
        rs->appendRow();
        rs->setValue(QStringLiteral("ID"), id);
        rs->setValue(QStringLiteral("IdDocuemnto"), QString::fromLatin1(conceptCode));
        rs->setValue(QStringLiteral("Documento"), QStringLiteral("Documento ") + QString::fromLatin1(conceptCode));
    }
    return rs;
}

// Shared setup without a data source: a test either assigns one or passes the record set to the
// window, and keeps ownership in both cases. The ID column supplies the key, while the code and
// the description are the texts of the two lookups. The REM row thus yields key 9 and shows "REM"
// in the first.
TComboSeleccion pickerDocuments()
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

// The four openings share one picker, and their order matters: a successful choice comes first, so
// that the cancelled opening after it has an old key, 9, to clear.
TEST(Picker, F12AcceptsTheRecordChosenInEitherLookupAndEscCancels)
{
    WidgetPrompts prompts;
    auto rs = types();
    TComboSeleccion picker = pickerDocuments();
    // A raw pointer to a set owned by this test; the set has to stay alive through all the Execute
    // calls below.
    picker.DataSource = rs.get();

    // Chosen in the second lookup, shown in both, accepted with F12 while a lookup has the focus.
    whenOpens<PickerForm>([](PickerForm& w) {
        w.combo2()->setCurrentIndex(1);
        EXPECT_EQ(w.combo1()->currentText(), QStringLiteral("REM"));
        w.combo1()->setFocus();
        // The key goes to the lookup and not to the window, so F12 has to work while a child has
        // the focus.
        QTest::keyClick(w.combo1(), Qt::Key_F12);
    });
    EXPECT_TRUE(picker.Execute(prompts));
    // The ID of the REM row, as text; its position in the list would have been 1.
    EXPECT_EQ(picker.MaestroKey, QStringLiteral("9"));

    // A choice made, then Esc: false and no key left over from before.
    whenOpens<PickerForm>([](PickerForm& w) {
        // Index 2 is NCR with ID 12, so after Esc neither this key nor the earlier 9 may remain.
        w.combo1()->setCurrentIndex(2);
        QTest::keyClick(w.combo2(), Qt::Key_Escape);
    });
    EXPECT_FALSE(picker.Execute(prompts));
    EXPECT_TRUE(picker.MaestroKey.isEmpty());

    // Closing the window otherwise, even with a choice made.
    whenOpens<PickerForm>([](PickerForm& w) {
        w.combo1()->setCurrentIndex(0);
        w.close();
    });
    EXPECT_FALSE(picker.Execute(prompts));

    // F12 with nothing chosen accepts an empty key: nothing was picked.
    whenOpens<PickerForm>([](PickerForm& w) { QTest::keyClick(&w, Qt::Key_F12); });
    EXPECT_FALSE(picker.Execute(prompts));
}

// The expected geometry is worked out from the label texts, not fixed, because label widths depend
// on the font. If the wider label asks for 100 pixels, the lookups start 120 after the label's
// left edge and the window is 360 + 100 + 10 + 34 = 504 wide, before any button.
TEST(Picker, PlacesLookupsAndSizesTheWindowFromTheLabels)
{
    auto rs = types();
    struct Case {
        const char* name;
        bool dos;
        bool button;
        const char* etiqueta1;
        const char* etiqueta2;
    };
    const Case cases[] = {
        {"two lookups", true, false, "Tipo", "Descripcion"},
        {"wider first label", true, true, "Tipo de documento fiscal", "Doc"},
        {"second lookup alone", false, false, "Tipo", "Descripcion"},
        {"alone with the button", false, true, "Tipo", "Descripcion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TComboSeleccion p = pickerDocuments();
        p.MuestraDosCombos = c.dos;
        p.MuestraBoton = c.button;
        p.Etiqueta1 = QString::fromUtf8(c.etiqueta1);
        p.Etiqueta2 = QString::fromUtf8(c.etiqueta2);
        p.Titulo = QStringLiteral("Elija");
        PickerForm w(p, rs.get());
        w.show();
        // The maximum matters in the "wider first label" case, where the second label, "Doc",
        // would give too small an offset.
        const int l = std::max(w.etiqueta1()->sizeHint().width(), w.etiqueta2()->sizeHint().width());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Elija"));
        EXPECT_EQ(w.combo1()->width(), 180);
        EXPECT_EQ(w.combo2()->width(), 360);
        EXPECT_EQ(w.combo2()->x(), w.etiqueta2()->x() + l + 20);
        EXPECT_EQ(w.combo1()->x(), w.combo2()->x());
        EXPECT_EQ(w.width(), 360 + l + 10 + 34 + (c.button ? w.button()->width() : 0));
        EXPECT_EQ(w.combo1()->isVisible(), c.dos);
        EXPECT_EQ(w.etiqueta1()->isVisible(), c.dos);
        EXPECT_EQ(w.button()->isVisible(), c.button);
        // With the first lookup hidden the window has a fixed height and the second takes over the
        // free row, so no gap is left above it.
        if (!c.dos) {
            EXPECT_EQ(w.height(), 130);
            EXPECT_EQ(w.combo2()->y(), w.combo1()->y()); // moved up to the first lookup's place
        }
        if (c.button) {
            // Never on top of a visible lookup, inside the window.
            for (QComboBox* combo : {w.combo1(), w.combo2()})
                if (combo->isVisible())
                    EXPECT_FALSE(combo->geometry().intersects(w.button()->geometry()));
            // QRect::right() is x + width - 1, so a button flush with the window's edge gives
            // width - 1 here.
            EXPECT_LE(w.button()->geometry().right(), w.width());
        }
        EXPECT_EQ(w.combo2()->count(), 3);
        // A combo filled with items would normally select the first one; -1 shows that the
        // operator has to choose.
        EXPECT_EQ(w.combo2()->currentIndex(), -1);
    }
}

TEST(Picker, PlusButtonRunsTheHandler)
{
    auto rs = types();
    TComboSeleccion p = pickerDocuments();
    p.MuestraBoton = true;
    int times = 0;
    // Counting the calls, instead of setting a flag, also catches a handler that runs twice for
    // one click.
    p.OnBoton = [&times] { ++times; };
    PickerForm w(p, rs.get());
    w.show();
    QTest::mouseClick(w.button(), Qt::LeftButton);
    EXPECT_EQ(times, 1);
    // Pressing the button must leave the picker open, so the operator can still choose a record
    // afterwards.
    EXPECT_TRUE(w.isVisible());
}

// Closing and Escape both answer with the entry on show, so a caller cannot tell them from a
// deliberate choice. Only an empty list gives -1.
TEST(CompanySelection, FirstCompanyUnlessAnotherIsChosenAndClosingKeepsTheSelection)
{
    WidgetPrompts prompts;
    const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    whenOpens<CompanySelectionDialog>([](CompanySelectionDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Selecciona empresa activa"));
        EXPECT_EQ(d.combo()->currentText(), QStringLiteral("A"));
        d.close();
    });
    // Nothing was changed before closing, so the answer is the position of the first name.
    EXPECT_EQ(prompts.selectCompany(names), 0);
    whenOpens<CompanySelectionDialog>([](CompanySelectionDialog& d) {
        d.combo()->setCurrentIndex(1);
        QTest::keyClick(&d, Qt::Key_Escape); // no cancel: the entry shown is the answer
    });
    EXPECT_EQ(prompts.selectCompany(names), 1);
    EXPECT_EQ(prompts.selectCompany({}), -1);
}

// One prompts object serves all four openings, so values remembered between dialogs would appear
// in the second. Return is the one way out here that yields a range; Escape, closing and the
// cancel button each yield an empty optional.
TEST(Folios, EveryDialogStartsEmptyAndOnlyAceptarGivesARange)
{
    WidgetPrompts prompts;
    whenOpens<TFormFolios>([](TFormFolios& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Folios"));
        f.editSeries()->setText(QStringLiteral("A"));
        f.editFrom()->setText(QStringLiteral("5.7"));
        f.editTo()->setText(QStringLiteral("-2"));
        QTest::keyClick(f.editTo(), Qt::Key_Return); // Enter is "Aceptar"
    });
    const std::optional<FolioRange> r = prompts.folios();
    // Stops the test when no range came back, since the next lines dereference it.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->serie, QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(r->from, 5.7);
    // A negative bound, lower than the first one, passes through unchanged: the dialog neither
    // clamps nor swaps the two.
    EXPECT_DOUBLE_EQ(r->to, -2);

    // The next one shows nothing of what was typed before; Escape gives no range.
    whenOpens<TFormFolios>([](TFormFolios& f) {
        // Only the series is blank at the start; both bounds show "0".
        EXPECT_EQ(f.editSeries()->text(), QString());
        EXPECT_EQ(f.editFrom()->text(), QStringLiteral("0"));
        EXPECT_EQ(f.editTo()->text(), QStringLiteral("0"));
        QTest::keyClick(f.editSeries(), Qt::Key_Escape);
    });
    EXPECT_FALSE(prompts.folios());

    whenOpens<TFormFolios>([](TFormFolios& f) { f.close(); });
    EXPECT_FALSE(prompts.folios());
    whenOpens<TFormFolios>([](TFormFolios& f) { QTest::mouseClick(f.cancelButton(), Qt::LeftButton); });
    EXPECT_FALSE(prompts.folios());
}
