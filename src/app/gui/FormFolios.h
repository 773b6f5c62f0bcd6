#pragma once
// "Folios": the series and folio range of a manual run over a non-fiscal document type.
// Created anew for every use, so it always starts with an empty series and two zeros.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace brevant {

class TFormFolios : public QDialog {
    Q_OBJECT
public:
    explicit TFormFolios(QWidget* parent = nullptr);

    // Shows the dialog modally; gives back gAceptar.
    bool DameFolios();
    bool gAceptar = false;

    QString serie() const;
    // The numbers as typed (any sign, not necessarily whole); 0 when the box holds no number.
    double folioFrom() const;
    double folioTo() const;

    QLineEdit* editSeries() const { return m_series; }
    QLineEdit* editFrom() const { return m_from; }
    QLineEdit* editTo() const { return m_to; }
    QPushButton* acceptButton() const { return m_acceptButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

private:
    QLineEdit* m_series;
    QLineEdit* m_from;
    QLineEdit* m_to;
    QPushButton* m_acceptButton;
    QPushButton* m_cancelButton;
};

} // namespace brevant
