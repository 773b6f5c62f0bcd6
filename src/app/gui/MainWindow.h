#pragma once
#include <QMainWindow>

namespace brevant {

class TDataModuleBrevantInvoice;

// The main window: holds no processing; each command calls one data-module operation.
class TFormBrevantInvoicePrincipal : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormBrevantInvoicePrincipal(TDataModuleBrevantInvoice& dm, QWidget* parent = nullptr);

private:
    TDataModuleBrevantInvoice& m_dm;
};

} // namespace brevant
