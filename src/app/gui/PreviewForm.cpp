/*
 * Shows a report template filled with a document and redraws it as the inputs change. The text
 * boxes are the input: load passes them to the data module, fillReport returns a page model, and
 * paint draws its current page into the sheet label through pageImage. Paging and zooming only
 * repaint the stored model, while showPreview builds a new one. Printing runs load again and
 * leaves the output to the data module. A file watcher and a short timer call showPreview when the
 * template changes on disk.
 */
#include "app/gui/PreviewForm.h"

#include "app/gui/Screen.h"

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
// Pixels per millimetre at 96 dots per inch, about 3.78; a sheet 210 mm wide becomes 794 pixels at
// zoom 1.
constexpr double PointsPerMm = 96.0 / 25.4; // 100 % is the paper at screen size

QToolButton* choose(QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(QStringLiteral("…"));
    return b;
}
} // namespace

PreviewForm::PreviewForm(TDataModuleBrevantInvoice& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Vista previa de formato"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The three create methods must run before watchChanges and paint, which use the widgets they
    // make.
    QLayout* dataLayout = createData();
    QLayout* bar = createBar();
    QWidget* sheet = createSheet();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dataLayout);
    layout->addLayout(bar);
    layout->addWidget(sheet, 1);
    fitToScreen(*this, QSize(980, 760));
    watchChanges();
    paint();
}

// The template, the CFDI file and the AdminPAQ document to fill it with.
QLayout* PreviewForm::createData()
{
    m_layout = new QLineEdit(this);
    m_cfdi = new QLineEdit(this);
    m_series = new QLineEdit(this);
    m_folio = new QLineEdit(this);
    m_concept = new QLineEdit(this);
    m_layout->setObjectName(QStringLiteral("Formato"));
    m_cfdi->setObjectName(QStringLiteral("ArchivoCfdi"));
    m_series->setFixedWidth(70);
    m_folio->setFixedWidth(90);
    m_concept->setFixedWidth(90);
    m_layout->setPlaceholderText(QStringLiteral("Formato .rtm (vacío: el formato integrado)"));
    m_cfdi->setPlaceholderText(QStringLiteral("Archivo XML del CFDI"));
    QToolButton* layoutButton = choose(this);
    QToolButton* cfdiButton = choose(this);
    auto* showButton = new QPushButton(QStringLiteral("&Mostrar"), this);
    showButton->setDefault(true);

    auto* dataLayout = new QGridLayout;
    dataLayout->setHorizontalSpacing(8);
    dataLayout->addWidget(new QLabel(QStringLiteral("Formato"), this), 0, 0);
    dataLayout->addWidget(m_layout, 0, 1, 1, 6);
    dataLayout->addWidget(layoutButton, 0, 7);
    dataLayout->addWidget(new QLabel(QStringLiteral("CFDI"), this), 1, 0);
    dataLayout->addWidget(m_cfdi, 1, 1, 1, 6);
    dataLayout->addWidget(cfdiButton, 1, 7);
    dataLayout->addWidget(new QLabel(QStringLiteral("Serie"), this), 2, 0);
    dataLayout->addWidget(m_series, 2, 1);
    dataLayout->addWidget(new QLabel(QStringLiteral("Folio"), this), 2, 2);
    dataLayout->addWidget(m_folio, 2, 3);
    dataLayout->addWidget(new QLabel(QStringLiteral("Concepto"), this), 2, 4);
    dataLayout->addWidget(m_concept, 2, 5);
    dataLayout->addWidget(showButton, 2, 6, 1, 2, Qt::AlignRight);
    dataLayout->setColumnStretch(6, 1);

    connect(layoutButton, &QToolButton::clicked, this, &PreviewForm::chooseLayout);
    connect(cfdiButton, &QToolButton::clicked, this, &PreviewForm::chooseCfdi);
    connect(showButton, &QPushButton::clicked, this, [this] { showPreview(); });
    return dataLayout;
}

// Paging, zoom, the state of the last rendering and printing.
QLayout* PreviewForm::createBar()
{
    auto* previous = new QToolButton(this);
    previous->setArrowType(Qt::LeftArrow);
    auto* next = new QToolButton(this);
    next->setArrowType(Qt::RightArrow);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setMinimumWidth(110);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_zoomBox = new QComboBox(this);
    // Each entry carries its factor as data (75 % holds 0.75); setZoom looks the entry up by that
    // value.
    for (int z : {50, 75, 100, 125, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1 %").arg(z), z / 100.0);
    // Entry 2 is 100 %, matching the initial m_zoom. It is selected before the signal is
    // connected, because setZoom paints into m_sheet, which createSheet has not made yet.
    m_zoomBox->setCurrentIndex(2);
    m_state = new QLabel(this);
    m_state->setWordWrap(true);
    auto* bar = new QHBoxLayout;
    bar->addWidget(previous);
    bar->addWidget(m_pageLabel);
    bar->addWidget(next);
    bar->addSpacing(12);
    bar->addWidget(new QLabel(QStringLiteral("Zoom"), this));
    bar->addWidget(m_zoomBox);
    bar->addSpacing(12);
    bar->addWidget(m_state, 1);
    // What is on screen is what the printer gets: the same filled page model.
    auto* printButton = new QPushButton(QStringLiteral("&Imprimir…"), this);
    // Dialog buttons are auto-default; turning that off here keeps Enter on "Mostrar" instead of
    // starting a print.
    printButton->setAutoDefault(false);
    bar->addWidget(printButton);

    connect(printButton, &QPushButton::clicked, this, [this] {
        // Errors are turned into a message box here because an exception must not escape from a
        // slot into Qt's event loop.
        try {
            print();
        } catch (const Error& e) {
            QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), e.message());
        } catch (const std::exception& e) {
            QMessageBox::critical(this, QStringLiteral("BrevantInvoice"), QString::fromLocal8Bit(e.what()));
        }
    });
    // Neither arrow checks for the first or last page, since goToPage clamps the index.
    connect(previous, &QToolButton::clicked, this, [this] { goToPage(m_page - 1); });
    connect(next, &QToolButton::clicked, this, [this] { goToPage(m_page + 1); });
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this, [this](int i) { setZoom(m_zoomBox->itemData(i).toDouble()); });
    return bar;
}

// The page as a sheet on a dark desk, scrolled when it is larger than the window.
QWidget* PreviewForm::createSheet()
{
    // Created without a parent because the scroll area takes ownership in setWidget.
    m_sheet = new QLabel;
    m_sheet->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_sheet);
    // The label grows with the viewport, so a page smaller than the window stays centred; a larger
    // one gets scroll bars.
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_sheet->setBackgroundRole(QPalette::Dark);
    m_sheet->setAutoFillBackground(true);
    return m_scroll;
}

// A new rendering whenever the template file changes on disk.
void PreviewForm::watchChanges()
{
    // The file in the box is watched however its path got there: typed, pasted or chosen.
    connect(m_layout, &QLineEdit::textChanged, this, [this] { watch(); });
    // Editors often save by writing a new file: wait a moment, then render and watch the path again.
    m_wait.setSingleShot(true);
    m_wait.setInterval(250);
    // Each notification restarts the timer, so a burst of writes gives one rendering, 250 ms after
    // the last of them.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_wait.start(); });
    connect(&m_wait, &QTimer::timeout, this, [this] {
        // Still being replaced: look again shortly.
        const QString f = m_layout->text().trimmed();
        if (!f.isEmpty() && !QFileInfo::exists(f)) {
            m_wait.start();
            return;
        }
        // The watcher drops a path whose file was removed or replaced, so it is added again before
        // rendering; otherwise later saves would go unnoticed.
        watch();
        showPreview();
    });
}

QString PreviewForm::chooseFile(const QString& title, const QString& filter, const QLineEdit& box,
                                       const QString& settingType) const
{
    // Starts at the file in the box, else at the document type's own setting.
    const QString start = box.text().isEmpty() ? m_dm.typeValue(settingType).toString() : box.text();
    // An empty selection list yields an empty string, which chooseLayout and chooseCfdi take as
    // "nothing chosen" and leave everything as it was.
    return m_dm.prompts().openFiles(title, filter, false, start).value(0);
}

void PreviewForm::chooseLayout()
{
    const QString f = chooseFile(QStringLiteral("Formato"), QStringLiteral("Formatos (*.rtm);;Todos los archivos (*)"), *m_layout,
                                   QStringLiteral("Formato"));
    if (!f.isEmpty()) {
        setLayout(f);
        showPreview();
    }
}

void PreviewForm::chooseCfdi()
{
    const QString f =
        chooseFile(QStringLiteral("CFDI"), QStringLiteral("CFDI (*.xml);;Todos los archivos (*)"), *m_cfdi, QStringLiteral("Directorio"));
    if (!f.isEmpty()) {
        setCfdi(f);
        showPreview();
    }
}

void PreviewForm::setLayout(const QString& file)
{
    m_layout->setText(file);
    // Setting the text already calls watch through textChanged, but not when the text is the same
    // as before; this call covers that case.
    watch();
}

void PreviewForm::setCfdi(const QString& file)
{
    m_cfdi->setText(file);
}

void PreviewForm::setDocument(const QString& serie, const QString& folio, const QString& conceptCode)
{
    m_series->setText(serie);
    m_folio->setText(folio);
    m_concept->setText(conceptCode);
}

void PreviewForm::watch()
{
    // Old paths go first, so at most one file is watched. The check avoids the warning Qt prints
    // when asked to remove an empty list.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    const QString f = m_layout->text().trimmed();
    if (!f.isEmpty() && QFileInfo::exists(f))
        m_watcher.addPath(f);
}

QString PreviewForm::error() const
{
    // Kept as a property because the label's text also carries the success message; it is empty
    // after a good rendering.
    return m_state->property("error").toString();
}

// A folio or a concept is enough to ask for an AdminPAQ document; a series alone is not.
bool PreviewForm::adminPaqDocument() const
{
    return !m_folio->text().trimmed().isEmpty() || !m_concept->text().trimmed().isEmpty();
}

// Hands the inputs to the data module: first the CFDI file, then the AdminPAQ document, the
// template last. Both documents are loaded when both are given. It may throw after AdminPAQ has
// been opened, so print and showPreview do the closing themselves.
void PreviewForm::load()
{
    if (!m_cfdi->text().trimmed().isEmpty())
        m_dm.loadCfdiTemplate(m_cfdi->text().trimmed());
    if (adminPaqDocument()) {
        if (!m_dm.hasActiveCompany())
            throw Error(QStringLiteral("No hay empresa activa"));
        m_dm.DireccionaODBC(m_dm.companyValue(QStringLiteral("Alias")).toString());
        m_dm.LeeDatosAdminPaqByConcept(m_series->text(), m_folio->text().trimmed(), m_concept->text().trimmed());
    }
    m_dm.loadLayout(m_layout->text().trimmed());
}

void PreviewForm::print()
{
    // The destructor closes AdminPAQ on every way out of print, including an exception from load
    // or from the printing.
    struct Close {
        TDataModuleBrevantInvoice& dm;
        ~Close() { dm.closeAdminPaq(); }
    } close{m_dm};
    load(); // the same document and template as on screen
    m_dm.EnviaImpresora(true);
}

bool PreviewForm::showPreview()
{
    QString fail;
    try {
        load();
        // m_model is replaced only once fillReport has returned, so a failure in either call
        // leaves the previous pages available for paging and zoom.
        m_model = m_dm.fillReport();
    } catch (const Error& e) {
        fail = e.message();
    } catch (const std::exception& e) {
        fail = QString::fromLocal8Bit(e.what());
    }
    // Placed after the catch blocks so that it runs for success and failure alike.
    if (adminPaqDocument())
        m_dm.closeAdminPaq();
    m_state->setProperty("error", fail);
    if (!fail.isEmpty()) {
        m_state->setStyleSheet(QStringLiteral("color: #b00020;"));
        m_state->setText(fail);
        return false;
    }
    ++m_rendered;
    m_state->setStyleSheet(QString());
    m_state->setText(QStringLiteral("Formato %1 — %2")
                          .arg(m_layout->text().trimmed().isEmpty() ? QStringLiteral("integrado")
                                                                     : QFileInfo(m_layout->text()).fileName(),
                               QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    // The new model may have fewer pages: with index 4 and 2 pages left, the page becomes 1. The
    // inner max keeps the upper bound at 0 when there are no pages, as clamp needs bounds in
    // order.
    m_page = std::clamp(m_page, 0, std::max(0, pages() - 1));
    paint();
    emit rendered();
    return true;
}

void PreviewForm::setZoom(double factor)
{
    m_zoom = std::clamp(factor, 0.1, 8.0);
    // A factor that is not in the list, such as 1.1, is applied while the box keeps its old entry.
    const int i = m_zoomBox->findData(m_zoom);
    if (i >= 0 && i != m_zoomBox->currentIndex()) {
        // Blocked so that selecting the entry does not call setZoom again and paint twice.
        const QSignalBlocker b(m_zoomBox);
        m_zoomBox->setCurrentIndex(i);
    }
    paint();
}

void PreviewForm::goToPage(int index)
{
    // Without pages the upper bound would be -1, below the lower one, which clamp does not allow.
    if (pages() == 0)
        return;
    m_page = std::clamp(index, 0, pages() - 1);
    paint();
}

QImage PreviewForm::pageImage() const
{
    // A null image stands for "no page"; paint relies on it to clear the sheet.
    if (m_page < 0 || m_page >= pages())
        return {};
    const report::Page& page = m_model.pages[m_page];
    const double dpm = PointsPerMm * m_zoom;
    // Image size and drawing use the same scale: 210 x 297 mm at zoom 1 gives 794 x 1123 pixels,
    // at zoom 2 about double each way.
    QImage img(QSize(qRound(page.sizeMm.width() * dpm), qRound(page.sizeMm.height() * dpm)), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    report::paintPage(p, page, dpm);
    return img;
}

void PreviewForm::paint()
{
    m_pageLabel->setText(pages() ? QStringLiteral("Página %1 de %2").arg(m_page + 1).arg(pages())
                                     : QStringLiteral("Sin páginas"));
    const QImage img = pageImage();
    if (img.isNull()) {
        m_sheet->setPixmap(QPixmap());
        return;
    }
    // The sheet with a thin shadow, on the dark desk.
    QImage sheet(img.size() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    // The shadow is shifted by 4 and the page then covers all but a strip at the right and bottom;
    // a 794 x 1123 page gives a 798 x 1127 sheet.
    p.fillRect(QRect(QPoint(4, 4), img.size()), QColor(0, 0, 0, 90));
    p.drawImage(0, 0, img);
    // The painter has to finish before the image is converted to a pixmap.
    p.end();
    m_sheet->setPixmap(QPixmap::fromImage(sheet));
}

} // namespace brevant
