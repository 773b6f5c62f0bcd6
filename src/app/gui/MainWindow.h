#pragma once
#include <QMainWindow>

#include <functional>

class QAction;
class QListWidget;
class QMenu;

namespace brevant {

class TDataModuleBrevantInvoice;
class ProgressForm;

// The main window: holds no processing; each command calls one data-module operation.
class TFormBrevantInvoicePrincipal : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormBrevantInvoicePrincipal(TDataModuleBrevantInvoice& dm, QWidget* parent = nullptr);
    ~TFormBrevantInvoicePrincipal() override;

    // A command by its name (ActionEmpresas, EnvioAutomatico1, ...); null when there is none.
    QAction* command(const QString& name) const;

    // Runs a command; an error that escapes it is shown in the error box and the window stays usable.
    void execute(const std::function<void()>& command);
    // Runs a manual run or a pass on a worker thread; the window keeps painting meanwhile and the
    // menu waits. Returns when it has ended; throws what it threw.
    void run(const std::function<void()>& run);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QAction* add(QMenu* menu, const QString& caption, const QString& name, const std::function<void()>& run);
    void createMenu();
    // After a pass: the status bar says what it did ("nothing new" included); one asked for from
    // the menu also ends with the message of what happened.
    void reportPass(bool requested);
    // A tick of the automatic process.
    void timerPass();
    void automaticSending1Click(bool checked);
    void DomicilioFiscalDoc1Click(bool checked);
    void ActionLogExecute();
    void ActionEmpresasExecute();
    void ActionQueryExecute();
    void ActionreporteTrakingExecute();
    void ActionVistaPreviaExecute();

    TDataModuleBrevantInvoice& m_dm;
    QListWidget* m_fileList;
    ProgressForm* m_progress;
    bool m_running = false;
};

} // namespace brevant
