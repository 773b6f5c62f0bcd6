#pragma once
// The progress window of a manual run or a pass of the automatic process: company and document type,
// document n of m, the current file, and "Cancelar", which stops the run before the next document.
// The window system keeps working between documents.
#include "batch/Progress.h"

#include <QDialog>

#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brevant {

class ProgressForm : public QDialog, public Progress {
    Q_OBJECT
public:
    explicit ProgressForm(QWidget* parent = nullptr);

    void inProgress(bool running) override;
    void checking(const QString& company, const QString& type) override;
    void document(const DocumentProgress& documentProgress) override;
    void documentResult(const DocumentProgress& documentProgress, const QString& pdf) override;
    bool cancelRequested() override;
    bool cancelled() const override { return m_cancelled; }
    void finish(const PassSummary& summary) override;

    QString documentText() const;
    QString fileText() const;
    QPushButton* cancelButton() const { return m_cancelButton; }

signals:
    void running(bool inProgress);
    // The run ended, with its counts.
    void isFinished(const brevant::PassSummary& summary);

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void serve();

    QLabel* m_checking;
    QLabel* m_document;
    QLabel* m_file;
    QProgressBar* m_bar;
    QPushButton* m_cancelButton;
    std::atomic<bool> m_cancelled = false;
};

} // namespace brevant
