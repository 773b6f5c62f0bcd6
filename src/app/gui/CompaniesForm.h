#pragma once
// "Configuracion Empresas": the companies and, below, the document types of the company selected above.
#include <QDialog>

namespace brevant {

class CardGrid;
class TDataModuleBrevantInvoice;

class CompaniesForm : public QDialog {
    Q_OBJECT
public:
    explicit CompaniesForm(TDataModuleBrevantInvoice& dm, QWidget* parent = nullptr);

    CardGrid* companies() const { return m_companies; }
    CardGrid* documents() const { return m_documents; }

private:
    CardGrid* m_companies;
    CardGrid* m_documents;
};

} // namespace brevant
