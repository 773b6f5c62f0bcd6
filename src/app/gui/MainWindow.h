#pragma once
#include <QMainWindow>

#include <functional>

class QAction;
class QListWidget;
class QMenu;

namespace brevant {

class TDataModuleBrevantInvoice;
class TFormProgreso;

// The main window: holds no processing; each command calls one data-module operation.
class TFormBrevantInvoicePrincipal : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormBrevantInvoicePrincipal(TDataModuleBrevantInvoice& dm, QWidget* parent = nullptr);
    ~TFormBrevantInvoicePrincipal() override;

    // A command by its name (ActionEmpresas, EnvioAutomatico1, ...); null when there is none.
    QAction* comando(const QString& name) const;

    // Runs a command; an error that escapes it is shown in the error box and the window stays usable.
    void ejecuta(const std::function<void()>& command);

private:
    QAction* agrega(QMenu* menu, const QString& caption, const QString& name, const std::function<void()>& run);
    void creaMenu();
    void EnvioAutomatico1Click(bool checked);
    void DomicilioFiscalDoc1Click(bool checked);
    void ActionLogExecute();
    void ActionEmpresasExecute();
    void ActionQueryExecute();
    void ActionreporteTrakingExecute();
    void ActionVistaPreviaExecute();

    TDataModuleBrevantInvoice& m_dm;
    QListWidget* m_fileList;
    TFormProgreso* m_progreso;
};

} // namespace brevant
