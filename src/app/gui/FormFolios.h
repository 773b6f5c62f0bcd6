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
    double folioDesde() const;
    double folioHasta() const;

    QLineEdit* editSerie() const { return m_serie; }
    QLineEdit* editDesde() const { return m_desde; }
    QLineEdit* editHasta() const { return m_hasta; }
    QPushButton* aceptar() const { return m_aceptar; }
    QPushButton* cancelar() const { return m_cancelar; }

private:
    QLineEdit* m_serie;
    QLineEdit* m_desde;
    QLineEdit* m_hasta;
    QPushButton* m_aceptar;
    QPushButton* m_cancelar;
};

} // namespace brevant
