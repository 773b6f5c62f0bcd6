#pragma once
// The progress window of a manual run or a pass of the automatic process: company and document type,
// document n of m, the current file, and "Cancelar", which stops the run before the next document.
// The window system keeps working between documents.
#include "batch/Progreso.h"

#include <QDialog>

#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brevant {

class TFormProgreso : public QDialog, public Progreso {
    Q_OBJECT
public:
    explicit TFormProgreso(QWidget* parent = nullptr);

    void enCurso(bool corriendo) override;
    void revisando(const QString& empresa, const QString& tipo) override;
    void documento(const AvanceDocumento& avance) override;
    void resultado(const AvanceDocumento& avance, const QString& pdf) override;
    bool cancelar() override;
    bool cancelado() const override { return m_cancelado; }
    void termina(const ResumenProceso& resumen) override;

    QString textoDocumento() const;
    QString textoArchivo() const;
    QPushButton* botonCancelar() const { return m_cancelar; }

signals:
    void corriendo(bool enCurso);
    // The run ended, with its counts.
    void terminado(const brevant::ResumenProceso& resumen);

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void atiende();

    QLabel* m_revisando;
    QLabel* m_documento;
    QLabel* m_archivo;
    QProgressBar* m_barra;
    QPushButton* m_cancelar;
    std::atomic<bool> m_cancelado = false;
};

} // namespace brevant
