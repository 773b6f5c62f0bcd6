/*
 * Builds a maximised dialog with two card grids, the companies above and the document types of the
 * current company below. The upper grid announces its current company and the lower one takes it
 * as its filter, so moving between companies reloads the types. The grids store the edits
 * themselves, and this code only decides the fields, their editors and the choices offered.
 * Choices, columns and the connection are all set before the first reload, which fills both grids.
 */
#include "app/gui/CompaniesForm.h"

#include "app/gui/CardGrid.h"
#include "batch/DataModule.h"
#include "core/Error.h"
#include "core/Settings.h"
#include "output/Printers.h"

#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

using namespace brevant::store; // the local store's tables and rows

namespace brevant {

namespace {

using E = FieldEditor;

// The order here is the order on the card. In two columns the 18 fields split after CCp, nine on
// each side. An empty title falls back to the label of the table's column.
std::vector<CardRow> companyRows()
{
    return {
        {QStringLiteral("Empresa"), {}, E::Text},
        {QStringLiteral("Alias"), {}, E::Text},
        {QStringLiteral("Email"), {}, E::Text},
        {QStringLiteral("Usuariomail"), QStringLiteral("Nombre de usuario"), E::Text},
        {QStringLiteral("Passwordmail"), QStringLiteral("Contraseña"), E::Key},
        {QStringLiteral("Servidorpop3"), QStringLiteral("Servidor de correo saliente (SMTP)"), E::Text},
        {QStringLiteral("Puertopop3"), QStringLiteral("Puerto del servidor de salida (SMTP)"), E::Number},
        {QStringLiteral("Autentificacion"), {}, E::Boolean},
        {QStringLiteral("CCp"), QStringLiteral("CC"), E::Text},
        {QStringLiteral("ALmacenDIgital"), QStringLiteral("ALmacen Digital"), E::Folder},
        {QStringLiteral("Impresora"), {}, E::Boolean},
        {QStringLiteral("EnvioEMail"), {}, E::Boolean},
        {QStringLiteral("SubeFTP"), {}, E::Boolean},
        {QStringLiteral("WEBService"), {}, E::Text},
        {QStringLiteral("excel"), QStringLiteral("Generar Datos en Excel"), E::Boolean},
        {QStringLiteral("EmpresaFTPC"), {}, E::EditableList},
        {QStringLiteral("UsuarioWS"), {}, E::Text},
        {QStringLiteral("Password"), {}, E::Key},
    };
}

// Impresora is a closed list of printers here, while the field of that name on the company card is
// a check box.
std::vector<CardRow> typeRows()
{
    return {
        {QStringLiteral("IdDocuemnto"), {}, E::Text},
        {QStringLiteral("Documento"), {}, E::Text},
        {QStringLiteral("DocumentoDigital"), {}, E::Boolean},
        {QStringLiteral("Formato"), {}, E::File},
        {QStringLiteral("PrefijoXML"), {}, E::Text},
        {QStringLiteral("Directorio"), {}, E::Text},
        {QStringLiteral("MensajeEmail"), {}, E::Memo},
        {QStringLiteral("AsuntoMail"), {}, E::Text},
        {QStringLiteral("Paginas"), {}, E::Number},
        {QStringLiteral("Consulta"), QStringLiteral("Sql para consulta"), E::Memo},
        {QStringLiteral("Impresora"), {}, E::List},
    };
}

QLabel* title(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // Starts from the label's own font, so only the weight differs from the text around it.
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

CompaniesForm::CompaniesForm(TDataModuleBrevantInvoice& dm, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Configuracion Empresas"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The data module must have a store by now, and it must outlive the dialog, as both grids keep
    // a reference to it.
    LocalStore& store = *dm.store();
    m_companies = new CardGrid(store, Table::Companies, companyRows(), dm.prompts(), this);
    m_documents = new CardGrid(store, Table::Types, typeRows(), dm.prompts(), this);
    m_companies->setObjectName(QStringLiteral("GridEmpresas"));
    m_documents->setObjectName(QStringLiteral("GridDocumentos"));

    // The portal codes offered for EmpresaFTPC ("|"-separated); any text may still be typed.
    QString codes = dm.installation().value(QStringLiteral("Portal/CodigosEmpresa"));
    if (codes.trimmed().isEmpty())
        codes = QStringLiteral("1|2|3|4|5|6|7|8|9|10|11");
    // Empty parts are dropped, so 1||3| offers just 1 and 3.
    m_companies->setOptions(QStringLiteral("EmpresaFTPC"), codes.split(QLatin1Char('|'), Qt::SkipEmptyParts));
    // The printers installed on the machine (none listed when the print scheduler cannot be reached).
    QStringList printers;
    // A failure here costs only the choices: it is logged, the dialog still opens, and a printer
    // already stored for a type still appears on its card.
    try {
        for (const output::Printer& i : output::Printers::installed())
            printers << i.name;
    } catch (const Error& e) {
        dm.EscribeLog(e.message());
    }
    m_documents->setOptions(QStringLiteral("Impresora"), printers);

    // With no company left the id is empty, and the lower grid then shows no cards rather than
    // every type.
    connect(m_companies, &CardGrid::currentChanged, m_documents, [this](std::optional<int> id) {
        m_documents->setFilter(id);
    });
    // A company card has many fields: two columns leave the document types room on a small screen.
    m_companies->setColumns(2);
    // Must follow the connection: reload announces the current company even when the table is
    // empty, and that signal is what first loads the document types.
    m_companies->reload();

    auto* up = new QWidget(this);
    auto* la = new QVBoxLayout(up);
    la->setContentsMargins(0, 0, 0, 0);
    la->addWidget(title(QStringLiteral("Empresas"), up));
    la->addWidget(m_companies, 1);
    auto* down = new QWidget(this);
    auto* lb = new QVBoxLayout(down);
    lb->setContentsMargins(0, 0, 0, 0);
    lb->addWidget(title(QStringLiteral("Documentos de la empresa"), down));
    lb->addWidget(m_documents, 1);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(up);
    split->addWidget(down);
    // Extra height goes to the document types; the companies keep theirs.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // Measured after the reload, because fullHeight goes by the cards that exist. The amount added
    // leaves room for the heading above each grid.
    split->setSizes({m_companies->fullHeight() + 24, m_documents->fullHeight() + 24});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
    setWindowState(Qt::WindowMaximized);
}

} // namespace brevant
