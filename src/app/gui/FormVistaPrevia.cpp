/*
 * Fills a report template with one document and shows the resulting pages as images in a dialog.
 * The boxes hold the whole request: muestra reads them through carga, keeps the filled page model
 * and hands over to pinta, which draws the current page at the current zoom. Paging and zooming
 * only redraw that stored model, while a change of the template file on disk goes through a short
 * timer and then renders again. Printing loads the boxes afresh by the same carga instead of
 * sending the stored pages. The data module is shared with the caller, so AdminPAQ is closed after
 * a load that used it.
 */
#include "app/gui/FormVistaPrevia.h"

#include "app/gui/Pantalla.h"

#include "batch/DataModule.h"
#include "core/Error.h"
#include "report/PagePainter.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace brevant {

namespace {
// Pixels per millimetre at 96 dots per inch, about 3.78: a sheet 215.9 mm wide is 816 pixels wide
// at zoom 1.0.
constexpr double PuntosPorMm = 96.0 / 25.4; // 100 % is the paper at screen size

QToolButton* elige(QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(QStringLiteral("…"));
    return b;
}
} // namespace

// The three builders run first because they create the widgets the later calls need: vigilaCambios
// connects to the template box, and pinta writes to the page label and the sheet. The closing
// pinta finds an empty model and shows "Sin páginas".
TFormVistaPrevia::TFormVistaPrevia(TDataModuleBrevantInvoice& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Vista previa de formato"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    QLayout* datos = creaDatos();
    QLayout* barra = creaBarra();
    QWidget* hoja = creaHoja();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(datos);
    layout->addLayout(barra);
    layout->addWidget(hoja, 1);
    ajustaAPantalla(*this, QSize(980, 760));
    vigilaCambios();
    pinta();
}

// The template, the CFDI file and the AdminPAQ document to fill it with.
QLayout* TFormVistaPrevia::creaDatos()
{
    m_formato = new QLineEdit(this);
    m_cfdi = new QLineEdit(this);
    m_serie = new QLineEdit(this);
    m_folio = new QLineEdit(this);
    m_concepto = new QLineEdit(this);
    m_formato->setObjectName(QStringLiteral("Formato"));
    m_cfdi->setObjectName(QStringLiteral("ArchivoCfdi"));
    m_serie->setFixedWidth(70);
    m_folio->setFixedWidth(90);
    m_concepto->setFixedWidth(90);
    m_formato->setPlaceholderText(QStringLiteral("Formato .rtm (vacío: el formato integrado)"));
    m_cfdi->setPlaceholderText(QStringLiteral("Archivo XML del CFDI"));
    QToolButton* botonFormato = elige(this);
    QToolButton* botonCfdi = elige(this);
    auto* mostrar = new QPushButton(QStringLiteral("&Mostrar"), this);
    // Enter in any of the boxes renders the preview.
    mostrar->setDefault(true);

    auto* datos = new QGridLayout;
    datos->setHorizontalSpacing(8);
    datos->addWidget(new QLabel(QStringLiteral("Formato"), this), 0, 0);
    datos->addWidget(m_formato, 0, 1, 1, 6);
    datos->addWidget(botonFormato, 0, 7);
    datos->addWidget(new QLabel(QStringLiteral("CFDI"), this), 1, 0);
    datos->addWidget(m_cfdi, 1, 1, 1, 6);
    datos->addWidget(botonCfdi, 1, 7);
    datos->addWidget(new QLabel(QStringLiteral("Serie"), this), 2, 0);
    datos->addWidget(m_serie, 2, 1);
    datos->addWidget(new QLabel(QStringLiteral("Folio"), this), 2, 2);
    datos->addWidget(m_folio, 2, 3);
    datos->addWidget(new QLabel(QStringLiteral("Concepto"), this), 2, 4);
    datos->addWidget(m_concepto, 2, 5);
    datos->addWidget(mostrar, 2, 6, 1, 2, Qt::AlignRight);
    datos->setColumnStretch(6, 1);

    connect(botonFormato, &QToolButton::clicked, this, &TFormVistaPrevia::eligeFormato);
    connect(botonCfdi, &QToolButton::clicked, this, &TFormVistaPrevia::eligeCfdi);
    connect(mostrar, &QPushButton::clicked, this, [this] { muestra(); });
    return datos;
}

// Paging, zoom, the state of the last rendering and printing.
QLayout* TFormVistaPrevia::creaBarra()
{
    auto* anterior = new QToolButton(this);
    anterior->setArrowType(Qt::LeftArrow);
    auto* siguiente = new QToolButton(this);
    siguiente->setArrowType(Qt::RightArrow);
    m_paginaLabel = new QLabel(this);
    m_paginaLabel->setMinimumWidth(110);
    m_paginaLabel->setAlignment(Qt::AlignCenter);
    m_zoomBox = new QComboBox(this);
    // Each entry carries its factor as data, 75 giving 0.75, so setZoom can find the entry again
    // by value.
    for (int z : {50, 75, 100, 125, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(z), z / 100.0);
    // Index 2 is 100 %, matching the initial m_zoom. It must be set before the signal is connected
    // below: setZoom ends in pinta, which uses m_hoja, and creaHoja has not run yet.
    m_zoomBox->setCurrentIndex(2);
    m_estado = new QLabel(this);
    m_estado->setWordWrap(true);
    auto* barra = new QHBoxLayout;
    barra->addWidget(anterior);
    barra->addWidget(m_paginaLabel);
    barra->addWidget(siguiente);
    barra->addSpacing(12);
    barra->addWidget(new QLabel(QStringLiteral("Zoom"), this));
    barra->addWidget(m_zoomBox);
    barra->addSpacing(12);
    barra->addWidget(m_estado, 1);
    // What is on screen is what the printer gets: the same filled page model.
    auto* imprimir = new QPushButton(QStringLiteral("&Imprimir…"), this);
    // Push buttons in a dialog become the default when focused; with this off, Enter never prints
    // and stays with Mostrar.
    imprimir->setAutoDefault(false);
    barra->addWidget(imprimir);

    connect(imprimir, &QPushButton::clicked, this, [this] {
        try {
            imprime();
        } catch (const Error& e) {
            QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), e.message());
        } catch (const std::exception& e) {
            QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), QString::fromLocal8Bit(e.what()));
        }
    });
    // No range check is needed here: irAPagina clamps, so going back from the first page stays on
    // it.
    connect(anterior, &QToolButton::clicked, this, [this] { irAPagina(m_pagina - 1); });
    connect(siguiente, &QToolButton::clicked, this, [this] { irAPagina(m_pagina + 1); });
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this, [this](int i) { setZoom(m_zoomBox->itemData(i).toDouble()); });
    return barra;
}

// The page as a sheet on a dark desk, scrolled when it is larger than the window.
QWidget* TFormVistaPrevia::creaHoja()
{
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    m_hoja = new QLabel;
    m_hoja->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_hoja);
    // Lets the label fill the window when the page is small, which keeps it centred; a larger page
    // still gets scroll bars from the label's minimum size.
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_hoja->setBackgroundRole(QPalette::Dark);
    m_hoja->setAutoFillBackground(true);
    return m_scroll;
}

// A new rendering whenever the template file changes on disk.
void TFormVistaPrevia::vigilaCambios()
{
    // The file in the box is watched however its path got there: typed, pasted or chosen.
    connect(m_formato, &QLineEdit::textChanged, this, [this] { vigila(); });
    // Editors often save by writing a new file: wait a moment, then render and watch the path again.
    m_espera.setSingleShot(true);
    // Milliseconds. Each change signal starts the count again, so a burst of writes ends in a
    // single rendering.
    m_espera.setInterval(250);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_espera.start(); });
    connect(&m_espera, &QTimer::timeout, this, [this] {
        // Still being replaced: look again shortly.
        const QString f = m_formato->text().trimmed();
        // A missing file restarts the timer, so the path is checked every 250 ms until it exists
        // again or the box changes. An empty box goes straight on and renders the built-in
        // template.
        if (!f.isEmpty() && !QFileInfo::exists(f)) {
            m_espera.start();
            return;
        }
        // The watcher drops a path once its file is removed or renamed, so the path has to be
        // added again before the next save can be noticed.
        vigila();
        muestra();
    });
}

// Returns the first file picked. An empty list gives an empty string, which both callers take as
// nothing chosen, leaving box and preview as they were.
QString TFormVistaPrevia::eligeArchivo(const QString& titulo, const QString& filtro, const QLineEdit& caja,
                                       const QString& ajusteTipo) const
{
    // Starts at the file in the box, else at the document type's own setting.
    const QString inicio = caja.text().isEmpty() ? m_dm.tipoValor(ajusteTipo).toString() : caja.text();
    return m_dm.prompts().openFiles(titulo, filtro, false, inicio).value(0);
}

void TFormVistaPrevia::eligeFormato()
{
    const QString f = eligeArchivo(QStringLiteral("Formato"), QStringLiteral("Formatos (*.rtm);;Todos los archivos (*)"), *m_formato,
                                   QStringLiteral("Formato"));
    if (!f.isEmpty()) {
        setFormato(f);
        muestra();
    }
}

void TFormVistaPrevia::eligeCfdi()
{
    const QString f =
        eligeArchivo(QStringLiteral("CFDI"), QStringLiteral("CFDI (*.xml);;Todos los archivos (*)"), *m_cfdi, QStringLiteral("Directorio"));
    if (!f.isEmpty()) {
        setCfdi(f);
        muestra();
    }
}

// Setting the text already reaches vigila through textChanged, but not when the text is the same
// as before. The direct call covers that case, for example when the file has appeared since. It
// does not render; the caller follows with muestra.
void TFormVistaPrevia::setFormato(const QString& file)
{
    m_formato->setText(file);
    vigila();
}

void TFormVistaPrevia::setCfdi(const QString& file)
{
    m_cfdi->setText(file);
}

void TFormVistaPrevia::setDocumento(const QString& serie, const QString& folio, const QString& concepto)
{
    m_serie->setText(serie);
    m_folio->setText(folio);
    m_concepto->setText(concepto);
}

// Keeps at most one path watched: the old one is dropped before the new one is added. A path that
// does not exist, such as one still being typed, is not watched.
void TFormVistaPrevia::vigila()
{
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    const QString f = m_formato->text().trimmed();
    if (!f.isEmpty() && QFileInfo::exists(f))
        m_watcher.addPath(f);
}

// The text lives as a property on the status label, set by each muestra. It is empty before the
// first rendering and after a good one.
QString TFormVistaPrevia::error() const
{
    return m_estado->property("error").toString();
}

// A series alone does not count as a document: a folio or a concept must be filled in.
bool TFormVistaPrevia::documentoAdminPaq() const
{
    return !m_folio->text().trimmed().isEmpty() || !m_concepto->text().trimmed().isEmpty();
}

// Loads the CFDI first, then the AdminPAQ document, then the template, and throws at the first
// step that fails. Both sources may be given, and with neither only the template is loaded. It
// does not close AdminPAQ, so whoever calls it must.
void TFormVistaPrevia::carga()
{
    if (!m_cfdi->text().trimmed().isEmpty())
        m_dm.CargaCfdiPlantilla(m_cfdi->text().trimmed());
    if (documentoAdminPaq()) {
        if (!m_dm.hayEmpresaActiva())
            throw Error(QStringLiteral("No hay empresa activa"));
        m_dm.DireccionaODBC(m_dm.empresaValor(QStringLiteral("Alias")).toString());
        m_dm.LeeDatosAdminPaqPorConcepto(m_serie->text(), m_folio->text().trimmed(), m_concepto->text().trimmed());
    }
    m_dm.CargaFormato(m_formato->text().trimmed());
}

void TFormVistaPrevia::imprime()
{
    // Closes AdminPAQ when the function is left, also when carga or the printing throws.
    struct Cierra {
        TDataModuleBrevantInvoice& dm;
        ~Cierra() { dm.CierraAdminPaq(); }
    } cierra{m_dm};
    carga(); // the same document and template as on screen
    m_dm.EnviaImpresora(true);
}

// Turns failures into text instead of letting them out, since the timer and the buttons call it
// with no handler of their own. The model is assigned only once LlenaReporte has returned, so a
// failed run leaves pages, page number and counter untouched and emits nothing.
bool TFormVistaPrevia::muestra()
{
    QString falla;
    try {
        carga();
        m_modelo = m_dm.LlenaReporte();
    } catch (const Error& e) {
        falla = e.message();
    } catch (const std::exception& e) {
        falla = QString::fromLocal8Bit(e.what());
    }
    if (documentoAdminPaq())
        m_dm.CierraAdminPaq();
    m_estado->setProperty("error", falla);
    if (!falla.isEmpty()) {
        m_estado->setStyleSheet(QStringLiteral("color: #b00020;"));
        m_estado->setText(falla);
        return false;
    }
    ++m_renderizados;
    m_estado->setStyleSheet(QString());
    m_estado->setText(QStringLiteral("Formato %1 — %2")
                          .arg(m_formato->text().trimmed().isEmpty() ? QStringLiteral("integrado")
                                                                     : QFileInfo(m_formato->text()).fileName(),
                               QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    // A new rendering may have fewer pages: index 4 of five becomes index 1 when only two remain.
    // The inner max keeps the upper bound at 0 when there are none.
    m_pagina = std::clamp(m_pagina, 0, std::max(0, paginas() - 1));
    pinta();
    emit renderizado();
    return true;
}

// Accepts factors outside the list too, clamped to 0.1 to 8.0. With 1.1 no entry matches, so the
// box keeps its old entry while the page is drawn at 1.1.
void TFormVistaPrevia::setZoom(double factor)
{
    m_zoom = std::clamp(factor, 0.1, 8.0);
    const int i = m_zoomBox->findData(m_zoom);
    if (i >= 0 && i != m_zoomBox->currentIndex()) {
        // Without the blocker the box would call setZoom again and the page would be drawn twice.
        const QSignalBlocker b(m_zoomBox);
        m_zoomBox->setCurrentIndex(i);
    }
    pinta();
}

void TFormVistaPrevia::irAPagina(int index)
{
    // With no pages the upper bound below would be -1, under the lower one, which std::clamp does
    // not allow.
    if (paginas() == 0)
        return;
    m_pagina = std::clamp(index, 0, paginas() - 1);
    pinta();
}

// Gives a null image when there is no current page; pinta relies on that to clear the sheet.
QImage TFormVistaPrevia::imagenPagina() const
{
    if (m_pagina < 0 || m_pagina >= paginas())
        return {};
    const report::Page& page = m_modelo.pages[m_pagina];
    // Zoom enters as resolution, so text and lines are drawn anew at each size rather than
    // stretched. A sheet of 215.9 by 279.4 mm gives 816 by 1056 pixels at 1.0 and twice that each
    // way at 2.0.
    const double dpm = PuntosPorMm * m_zoom;
    QImage img(QSize(qRound(page.sizeMm.width() * dpm), qRound(page.sizeMm.height() * dpm)), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    report::PintaPagina(p, page, dpm);
    return img;
}

void TFormVistaPrevia::pinta()
{
    m_paginaLabel->setText(paginas() ? QStringLiteral("Página %1 de %2").arg(m_pagina + 1).arg(paginas())
                                     : QStringLiteral("Sin páginas"));
    const QImage img = imagenPagina();
    if (img.isNull()) {
        m_hoja->setPixmap(QPixmap());
        return;
    }
    // The sheet with a thin shadow, on the dark desk.
    QImage hoja(img.size() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    hoja.fill(Qt::transparent);
    QPainter p(&hoja);
    // The shadow has the size of the page, moved 4 pixels right and down. The page drawn over it
    // at 0,0 leaves a strip of 4 pixels on those two sides, which is why the image is 4 larger
    // each way.
    p.fillRect(QRect(QPoint(4, 4), img.size()), QColor(0, 0, 0, 90));
    p.drawImage(0, 0, img);
    p.end();
    m_hoja->setPixmap(QPixmap::fromImage(hoja));
}

} // namespace brevant
