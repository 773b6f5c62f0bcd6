/*
 * Edits the companies and their document types as two card grids over the local store, one above
 * the other. The field lists at the top decide which fields each card has and with what editor.
 * Selecting a company in the upper grid emits actualCambia, whose id becomes the filter of the
 * lower grid. The choices for portal codes and printers are handed over before the first load, and
 * the signal is connected before it too.
 */
#include "app/gui/FormEmpresas.h"

#include "app/gui/CardGrid.h"
#include "batch/DataModule.h"
#include "core/Error.h"
#include "core/Settings.h"
#include "views/Impresoras.h"

#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

using namespace brevant::store; // the local store's tables and rows

namespace brevant {

namespace {

using E = EditorCampo;

// Each entry holds a field name, a caption and an editor. The constructor refers to "EmpresaFTPC"
// by this name when it sets the options, so both spellings must stay equal. Servidorpop3 and
// Puertopop3 are captioned as the outgoing (SMTP) server and port, whatever their names suggest.
std::vector<FilaTarjeta> filasEmpresa()
{
    return {
        {QStringLiteral("Empresa"), {}, E::Texto},
        {QStringLiteral("Alias"), {}, E::Texto},
        {QStringLiteral("Email"), {}, E::Texto},
        {QStringLiteral("Usuariomail"), QStringLiteral("Nombre de usuario"), E::Texto},
        {QStringLiteral("Passwordmail"), QStringLiteral("Contraseña"), E::Clave},
        {QStringLiteral("Servidorpop3"), QStringLiteral("Servidor de correo saliente (SMTP)"), E::Texto},
        {QStringLiteral("Puertopop3"), QStringLiteral("Puerto del servidor de salida (SMTP)"), E::Numero},
        {QStringLiteral("Autentificacion"), {}, E::Logico},
        {QStringLiteral("CCp"), QStringLiteral("CC"), E::Texto},
        {QStringLiteral("ALmacenDIgital"), QStringLiteral("ALmacen Digital"), E::Carpeta},
        {QStringLiteral("Impresora"), {}, E::Logico},
        {QStringLiteral("EnvioEMail"), {}, E::Logico},
        {QStringLiteral("SubeFTP"), {}, E::Logico},
        {QStringLiteral("WEBService"), {}, E::Texto},
        {QStringLiteral("excel"), QStringLiteral("Generar Datos en Excel"), E::Logico},
        {QStringLiteral("EmpresaFTPC"), {}, E::ListaEditable},
        {QStringLiteral("UsuarioWS"), {}, E::Texto},
        {QStringLiteral("Password"), {}, E::Clave},
    };
}

// "Impresora" is a yes/no field on the company card but a list here; the printer names are
// therefore given to m_documentos and not to m_empresas.
std::vector<FilaTarjeta> filasTipo()
{
    return {
        {QStringLiteral("IdDocuemnto"), {}, E::Texto},
        {QStringLiteral("Documento"), {}, E::Texto},
        {QStringLiteral("DocumentoDigital"), {}, E::Logico},
        {QStringLiteral("Formato"), {}, E::Archivo},
        {QStringLiteral("PrefijoXML"), {}, E::Texto},
        {QStringLiteral("Directorio"), {}, E::Texto},
        {QStringLiteral("MensajeEmail"), {}, E::Memo},
        {QStringLiteral("AsuntoMail"), {}, E::Texto},
        {QStringLiteral("Paginas"), {}, E::Numero},
        {QStringLiteral("Consulta"), QStringLiteral("Sql para consulta"), E::Memo},
        {QStringLiteral("Impresora"), {}, E::Lista},
    };
}

// The label belongs to its parent widget, which deletes it.
QLabel* titulo(const QString& texto, QWidget* parent)
{
    auto* l = new QLabel(texto, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

TFormEmpresas::TFormEmpresas(TDataModuleBrevantInvoice& dm, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Configuracion Empresas"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Precondition: dm has a local store by now, as the pointer is dereferenced. Both grids are
    // given the same store and the same prompts.
    LocalStore& store = *dm.store();
    m_empresas = new CardGrid(store, Tabla::Empresas, filasEmpresa(), dm.prompts(), this);
    m_documentos = new CardGrid(store, Tabla::Tipos, filasTipo(), dm.prompts(), this);
    m_empresas->setObjectName(QStringLiteral("GridEmpresas"));
    m_documentos->setObjectName(QStringLiteral("GridDocumentos"));

    // The portal codes offered for EmpresaFTPC ("|"-separated); any text may still be typed.
    QString codigos = dm.instalacion().value(QStringLiteral("Portal/CodigosEmpresa"));
    // Only a missing or blank setting brings in the default codes. Empty parts are dropped, so
    // "1||3" offers 1 and 3, but the parts are not trimmed: "1| 2" offers the second code with its
    // leading space.
    if (codigos.trimmed().isEmpty())
        codigos = QStringLiteral("1|2|3|4|5|6|7|8|9|10|11");
    m_empresas->setOpciones(QStringLiteral("EmpresaFTPC"), codigos.split(QLatin1Char('|'), Qt::SkipEmptyParts));
    // The printers installed on the machine (none listed when the print scheduler cannot be reached).
    QStringList impresoras;
    // Failing to list the printers is logged and does not stop the window from opening, so the
    // other settings can still be edited.
    try {
        for (const views::Impresora& i : views::Impresoras::instaladas())
            impresoras << i.name;
    } catch (const Error& e) {
        dm.EscribeLog(e.message());
    }
    m_documentos->setOpciones(QStringLiteral("Impresora"), impresoras);

    // Must come before recarga(): a change of company announced during that first load would
    // otherwise miss the document types. The id is optional, and an empty one is passed on to
    // setFiltro as well.
    connect(m_empresas, &CardGrid::actualCambia, m_documentos, [this](std::optional<int> id) {
        m_documentos->setFiltro(id);
    });
    // A company card has many fields: two columns leave the document types room on a small screen.
    m_empresas->setColumnas(2);
    // The document types are not loaded explicitly here; they follow the company through the
    // connection above.
    m_empresas->recarga();

    auto* arriba = new QWidget(this);
    auto* la = new QVBoxLayout(arriba);
    la->setContentsMargins(0, 0, 0, 0);
    la->addWidget(titulo(QStringLiteral("Empresas"), arriba));
    la->addWidget(m_empresas, 1);
    auto* abajo = new QWidget(this);
    auto* lb = new QVBoxLayout(abajo);
    lb->setContentsMargins(0, 0, 0, 0);
    lb->addWidget(titulo(QStringLiteral("Documentos de la empresa"), abajo));
    lb->addWidget(m_documentos, 1);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(arriba);
    split->addWidget(abajo);
    // When the window grows, the extra height goes to the document types; the companies keep
    // theirs.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // Asked for after setColumnas and recarga, as both can affect the height of the company card.
    // The 24 extra pixels leave room for the title above each grid.
    split->setSizes({m_empresas->altoCompleto() + 24, m_documentos->altoCompleto() + 24});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
    setWindowState(Qt::WindowMaximized);
}

} // namespace brevant
