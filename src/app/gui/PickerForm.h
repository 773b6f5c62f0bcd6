#pragma once
// The picker window of TComboSeleccion: two lookups over the same choices, placed and sized by the
// picker's rules (labels, lookup widths, the "+" button), F12 accepts and Esc cancels anywhere.
#include "core/Prompts.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

namespace brevant {

class RecordSet;

class PickerForm : public QDialog {
    Q_OBJECT
public:
    PickerForm(const PickerSpec& picker, RecordSet* choices, QWidget* parent = nullptr);

    // Key of the chosen record once accepted; empty after cancel or any other close.
    QString MaestroKey;
    // The key the lookups show now (the scratch record's key).
    QString currentKey() const;

    QComboBox* combo1() const { return m_combo1; }
    QComboBox* combo2() const { return m_combo2; }
    QLabel* etiqueta1() const { return m_label1; }
    QLabel* etiqueta2() const { return m_label2; }
    QPushButton* button() const { return m_button; }
    QPushButton* acceptButton() const { return m_acceptButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void acceptChoice();
    void cancel();
    void fitWidth();
    void sync(int index);

    PickerSpec m_picker;
    QStringList m_keys; // key of each entry, the same order in both lookups
    QLabel* m_label1;
    QLabel* m_label2;
    QComboBox* m_combo1;
    QComboBox* m_combo2;
    QPushButton* m_button;
    QPushButton* m_acceptButton;
    QPushButton* m_cancelButton;
    bool m_fitted = false;
};

} // namespace brevant
