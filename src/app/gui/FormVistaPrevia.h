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

class TFormVistaPrevia : public QDialog {
    Q_OBJECT
public:
    explicit TFormVistaPrevia(TDataModuleBrevantInvoice& dm, QWidget* parent = nullptr);

    void setFormato(const QString& file);
    void setCfdi(const QString& file);
    void setDocumento(const QString& serie, const QString& folio, const QString& concepto);
    // Fills the template with the chosen document and shows the current page. False when it failed
    // (the reason is shown in the window, the last good pages stay).
    bool muestra();
    // Prints that document with the print dialog. Throws Error.
    void imprime();

    void setZoom(double factor);
    double zoom() const { return m_zoom; }
    void irAPagina(int index);
    int pagina() const { return m_pagina; }
    int paginas() const { return int(m_modelo.pages.size()); }
    int renderizados() const { return m_renderizados; }
    QString error() const;
    // The current page as drawn on screen.
    QImage imagenPagina() const;

signals:
    void renderizado();

private:
    QLayout* creaDatos();
    QLayout* creaBarra();
    QWidget* creaHoja();
    void vigilaCambios();
    void eligeFormato();
    void eligeCfdi();
    QString eligeArchivo(const QString& titulo, const QString& filtro, const QLineEdit& caja, const QString& ajusteTipo) const;
    void pinta();
    void vigila();
    void carga();
    bool documentoAdminPaq() const;

    TDataModuleBrevantInvoice& m_dm;
    report::PageModel m_modelo;
    int m_pagina = 0;
    double m_zoom = 1.0;
    int m_renderizados = 0;
    QFileSystemWatcher m_watcher;
    QTimer m_espera;
    QLineEdit* m_formato;
    QLineEdit* m_cfdi;
    QLineEdit* m_serie;
    QLineEdit* m_folio;
    QLineEdit* m_concepto;
    QComboBox* m_zoomBox;
    QLabel* m_paginaLabel;
    QLabel* m_estado;
    QLabel* m_hoja;
    QScrollArea* m_scroll;
};

} // namespace brevant
