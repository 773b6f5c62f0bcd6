#pragma once
// "Vista previa de formato": a template filled with one document (a CFDI file, or series, folio and
// concept read from AdminPAQ), its pages drawn as on paper from the same page model the PDF and the
// printer get; zoom, paging, and a new rendering whenever the template file changes on disk.
#include "report/PageModel.h"

#include <QDialog>
#include <QFileSystemWatcher>
#include <QTimer>

class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace brevant {

class TDataModuleBrevantInvoice;

class PreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit PreviewForm(TDataModuleBrevantInvoice& dm, QWidget* parent = nullptr);

    void setLayout(const QString& file);
    void setCfdi(const QString& file);
    void setDocument(const QString& serie, const QString& folio, const QString& conceptCode);
    // Fills the template with the chosen document and shows the current page. False when it failed
    // (the reason is shown in the window, the last good pages stay).
    bool showPreview();
    // Prints that document with the print dialog. Throws Error.
    void print();

    void setZoom(double factor);
    double zoom() const { return m_zoom; }
    void goToPage(int index);
    int page() const { return m_page; }
    int pages() const { return int(m_model.pages.size()); }
    int renderedCount() const { return m_rendered; }
    QString error() const;
    // The current page as drawn on screen.
    QImage pageImage() const;

signals:
    void rendered();

private:
    QLayout* createData();
    QLayout* createBar();
    QWidget* createSheet();
    void watchChanges();
    void chooseLayout();
    void chooseCfdi();
    QString chooseFile(const QString& title, const QString& filter, const QLineEdit& box, const QString& settingType) const;
    void paint();
    void watch();
    void load();
    bool adminPaqDocument() const;

    TDataModuleBrevantInvoice& m_dm;
    report::PageModel m_model;
    int m_page = 0;
    double m_zoom = 1.0;
    int m_rendered = 0;
    QFileSystemWatcher m_watcher;
    QTimer m_wait;
    QLineEdit* m_layout;
    QLineEdit* m_cfdi;
    QLineEdit* m_series;
    QLineEdit* m_folio;
    QLineEdit* m_concept;
    QComboBox* m_zoomBox;
    QLabel* m_pageLabel;
    QLabel* m_state;
    QLabel* m_sheet;
    QScrollArea* m_scroll;
};

} // namespace brevant
