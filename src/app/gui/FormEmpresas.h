#pragma once
// "Configuracion Empresas": the companies and, below, the document types of the company selected above.
#include <QDialog>

namespace brevant {

class CardGrid;
class TDataModuleBrevantInvoice;

class TFormEmpresas : public QDialog {
    Q_OBJECT
public:
    explicit TFormEmpresas(TDataModuleBrevantInvoice& dm, QWidget* parent = nullptr);

    CardGrid* empresas() const { return m_empresas; }
    CardGrid* documentos() const { return m_documentos; }

private:
    CardGrid* m_empresas;
    CardGrid* m_documentos;
};

} // namespace brevant
