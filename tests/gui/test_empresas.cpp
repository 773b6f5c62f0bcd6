// "Configuracion Empresas" over a real local store: the document types follow the selected company and
// every edit is posted at once.
#include "app/gui/CardGrid.h"
#include "app/gui/FormEmpresas.h"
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

// Checks the company window against the store it writes to: a change is made in a card's editor,
// then the row is fetched again and compared. Both sides reach the store through one data module,
// which is started after the settings are written and before the rows are added; the window comes
// after the rows. The typing helper replaces the whole text of a line edit and finishes with
// Return. A wrong editor type ends the helper but not the test that called it.
void escribe(QWidget* editor, const QString& texto)
{
    auto* e = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(e, nullptr);
    e->setFocus();
    // Typed keys replace a selection; without it they would be mixed into the text already there.
    e->selectAll();
    QTest::keyClicks(e, texto);
    QTest::keyClick(e, Qt::Key_Return);
}

} // namespace

// A gets two types and B gets one, so the number of type cards tells which company is selected.
// Later steps stay on B and build on each other.
TEST(CompanyConfiguration, TypesFollowTheSelectedCompanyAndEditsPostAtOnce)
{
    test::Sandbox box;
    box.applyToProcess();
    const QString datos = box.file(QStringLiteral("datos"));
    SettingsStore settings;
    settings.EscribeRegistro(QStringLiteral("DirectorioDatos"), datos);
    settings.EscribeRegistro(QStringLiteral("xtrFile"), box.file(QStringLiteral("t.xtr")));
    settings.EscribeRegistro(QStringLiteral("Empresa"), QStringLiteral("A"));
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.start();
    LocalStore& store = *dm.store();
    const int a = store.agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("A")}});
    const int b = store.agregaEmpresa({{QStringLiteral("Empresa"), QStringLiteral("B")},
                                       {QStringLiteral("Passwordmail"), QStringLiteral("vieja")}});
    for (auto [empresa, concepto] : {std::pair{a, "FAC"}, std::pair{a, "REM"}, std::pair{b, "NCR"}}) {
        // The new row is tied to its company by the id passed in; the queries at the end count on
        // that link.
        Fila t = LocalStore::nuevoTipo(empresa);
        t.insert(QStringLiteral("IdDocuemnto"), QString::fromLatin1(concepto));
        store.agrega(Tabla::Tipos, t);
    }

    TFormEmpresas w(dm);
    w.show();
    CardGrid& empresas = *w.empresas();
    CardGrid& tipos = *w.documentos();
    EXPECT_EQ(empresas.titulo(QStringLiteral("Usuariomail")), QStringLiteral("Nombre de usuario"));
    EXPECT_EQ(empresas.titulo(QStringLiteral("Empresa")), QStringLiteral("Su empresa:"));
    EXPECT_EQ(tipos.titulo(QStringLiteral("Consulta")), QStringLiteral("Sql para consulta"));
    ASSERT_EQ(empresas.cuenta(), 2);
    // Two types with no selection made yet: the window opens on company A.
    EXPECT_EQ(tipos.cuenta(), 2);

    empresas.seleccion(1);
    // Must stop the test when it fails, because the next line uses card 0 without a null check.
    ASSERT_EQ(tipos.cuenta(), 1);
    EXPECT_EQ(qobject_cast<QLineEdit*>(tipos.editor(0, QStringLiteral("IdDocuemnto")))->text(), QStringLiteral("NCR"));

    // Editors take no more than their field keeps: the portal code is ten characters.
    auto* codigo = qobject_cast<QComboBox*>(empresas.editor(1, QStringLiteral("EmpresaFTPC")));
    ASSERT_NE(codigo, nullptr);
    // Fifteen characters are typed and the last five, ABCDE, must be refused.
    QTest::keyClicks(codigo->lineEdit(), QStringLiteral("1234567890ABCDE"));
    EXPECT_EQ(codigo->currentText(), QStringLiteral("1234567890"));

    // Text, switch and secret of company B, each stored the moment it is left.
    escribe(empresas.editor(1, QStringLiteral("Alias")), QStringLiteral("ODBCNuevo"));
    EXPECT_EQ(store.fila(Tabla::Empresas, b)->value(QStringLiteral("Alias")).toString(), QStringLiteral("ODBCNuevo"));
    // No key press or focus change follows, so switching the box is by itself enough to store the
    // value.
    qobject_cast<QCheckBox*>(empresas.editor(1, QStringLiteral("SubeFTP")))->setChecked(true);
    EXPECT_TRUE(store.fila(Tabla::Empresas, b)->value(QStringLiteral("SubeFTP")).toBool());
    auto* clave = qobject_cast<QLineEdit*>(empresas.editor(1, QStringLiteral("Passwordmail")));
    EXPECT_EQ(clave->echoMode(), QLineEdit::Password);
    // B was seeded with a password, so an empty field here does not mean that none is stored.
    EXPECT_TRUE(clave->text().isEmpty()); // a stored secret is never put on screen
    escribe(clave, QStringLiteral("s3creta"));
    const QString sellada = store.fila(Tabla::Empresas, b)->value(QStringLiteral("Passwordmail")).toString();
    // The row must not hold the typed text, yet the store must be able to recover it.
    EXPECT_NE(sellada, QStringLiteral("s3creta"));
    EXPECT_EQ(store.descifra(sellada), QStringLiteral("s3creta"));

    // A new document type belongs to the company selected above.
    tipos.findChild<QToolButton*>(QStringLiteral("Agregar"))->click();
    EXPECT_EQ(tipos.cuenta(), 2);
    EXPECT_EQ(store.filas(Tabla::Tipos, QStringLiteral("IDEMPRESASIdIv = ?"), {b}).size(), 2);
    tipos.findChild<QToolButton*>(QStringLiteral("Borrar"))->click(); // no confirmation
    // The count falls from 2 to 1 straight after the click; a confirmation window would have held
    // it up.
    EXPECT_EQ(store.filas(Tabla::Tipos, QStringLiteral("IDEMPRESASIdIv = ?"), {b}).size(), 1);
}
