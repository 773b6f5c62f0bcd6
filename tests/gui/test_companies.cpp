// "Configuracion Empresas" over a real local store: the document types follow the selected company and
// every edit is posted at once.
#include "app/gui/CardGrid.h"
#include "app/gui/CompaniesForm.h"
#include "batch/DataModule.h"
#include "core/Prompts.h"
#include "core/Settings.h"
#include "store/LocalStore.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace brevant::store;

using namespace brevant;

namespace {

// Drives the company window through its two card grids and reads edits back from the store behind
// the data module, so an edit counts only once it has reached the stored row. The order of the
// setup matters: settings first, then the start of the data module, then the seed rows, and the
// window last, over data that already exists. The helper types into a line edit and ends with
// Return; its fatal assertion leaves the helper only, so the calling test goes on after a failed
// cast.
void write(QWidget* editor, const QString& text)
{
    auto* e = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(e, nullptr);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
    // Return makes the line edit emit editingFinished, which typed characters alone do not;
    // callers read the store right afterwards.
    QTest::keyClick(e, Qt::Key_Return);
}

} // namespace

TEST(CompanyConfiguration, TypesFollowTheSelectedCompanyAndEditsPostAtOnce)
{
    test::Sandbox box;
    box.applyToProcess();
    const QString data = box.file(QStringLiteral("datos"));
    SettingsStore settings;
    settings.EscribeRegistro(QStringLiteral("DirectorioDatos"), data);
    settings.EscribeRegistro(QStringLiteral("xtrFile"), box.file(QStringLiteral("t.xtr")));
    settings.EscribeRegistro(QStringLiteral("Empresa"), QStringLiteral("A"));
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();
    LocalStore& store = *dm.store();
    const int a = store.addCompany({{QStringLiteral("Empresa"), QStringLiteral("A")}});
    // B starts with a mail password, so the empty editor checked later hides a value that exists.
    const int b = store.addCompany({{QStringLiteral("Empresa"), QStringLiteral("B")},
                                       {QStringLiteral("Passwordmail"), QStringLiteral("vieja")}});
    // The pairs are spelled out because a range-for over a braced list needs elements of one
    // deducible type.
    for (auto [company, conceptCode] : {std::pair{a, "FAC"}, std::pair{a, "REM"}, std::pair{b, "NCR"}}) {
        Row t = LocalStore::newType(company);
        t.insert(QStringLiteral("IdDocuemnto"), QString::fromLatin1(conceptCode));
        store.add(Table::Types, t);
    }

    CompaniesForm w(dm);
    w.show();
    CardGrid& companies = *w.companies();
    CardGrid& types = *w.documents();
    EXPECT_EQ(companies.title(QStringLiteral("Usuariomail")), QStringLiteral("Nombre de usuario"));
    EXPECT_EQ(companies.title(QStringLiteral("Empresa")), QStringLiteral("Su empresa:"));
    EXPECT_EQ(types.title(QStringLiteral("Consulta")), QStringLiteral("Sql para consulta"));
    ASSERT_EQ(companies.count(), 2);
    EXPECT_EQ(types.count(), 2);

    companies.selection(1);
    // Company B, at index 1, owns only NCR. The assertion is fatal because card 0 is read next.
    ASSERT_EQ(types.count(), 1);
    EXPECT_EQ(qobject_cast<QLineEdit*>(types.editor(0, QStringLiteral("IdDocuemnto")))->text(), QStringLiteral("NCR"));

    // Editors take no more than their field keeps: the portal code is ten characters.
    auto* code = qobject_cast<QComboBox*>(companies.editor(1, QStringLiteral("EmpresaFTPC")));
    ASSERT_NE(code, nullptr);
    QTest::keyClicks(code->lineEdit(), QStringLiteral("1234567890ABCDE"));
    EXPECT_EQ(code->currentText(), QStringLiteral("1234567890"));

    // Text, switch and secret of company B, each stored the moment it is left.
    write(companies.editor(1, QStringLiteral("Alias")), QStringLiteral("ODBCNuevo"));
    EXPECT_EQ(store.row(Table::Companies, b)->value(QStringLiteral("Alias")).toString(), QStringLiteral("ODBCNuevo"));
    // setChecked emits toggled but not clicked, and no Return follows, so the change of state
    // itself has to store the value.
    qobject_cast<QCheckBox*>(companies.editor(1, QStringLiteral("SubeFTP")))->setChecked(true);
    EXPECT_TRUE(store.row(Table::Companies, b)->value(QStringLiteral("SubeFTP")).toBool());
    auto* clave = qobject_cast<QLineEdit*>(companies.editor(1, QStringLiteral("Passwordmail")));
    EXPECT_EQ(clave->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(clave->text().isEmpty()); // a stored secret is never put on screen
    write(clave, QStringLiteral("s3creta"));
    const QString sealed = store.row(Table::Companies, b)->value(QStringLiteral("Passwordmail")).toString();
    EXPECT_NE(sealed, QStringLiteral("s3creta"));
    // The sealed value must turn back into the typed text, so a one-way hash would not pass.
    EXPECT_EQ(store.unseal(sealed), QStringLiteral("s3creta"));

    // A new document type belongs to the company selected above.
    types.findChild<QToolButton*>(QStringLiteral("Agregar"))->click();
    EXPECT_EQ(types.count(), 2);
    // Counts by B's id: a new row tied to company A would leave 1 here even with two cards in the
    // grid.
    EXPECT_EQ(store.rows(Table::Types, QStringLiteral("IDEMPRESASIdIv = ?"), {b}).size(), 2);
    types.findChild<QToolButton*>(QStringLiteral("Borrar"))->click(); // no confirmation
    EXPECT_EQ(store.rows(Table::Types, QStringLiteral("IDEMPRESASIdIv = ?"), {b}).size(), 1);
}
