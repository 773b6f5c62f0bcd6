/*
 * Asks for a series and a range of two numbers. DameFolios shows the dialog and returns whether it
 * was accepted; the caller then reads the values through the getters, which take them from the
 * boxes at that moment.
 */
#include "app/gui/FormFolios.h"

#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevant {

namespace {
// The validator uses the C locale, so the decimal sign is a point whatever the system language,
// and exponents cannot be typed. It belongs to the box and is deleted with it.
QLineEdit* numero(QWidget* parent)
{
    auto* e = new QLineEdit(QStringLiteral("0"), parent);
    auto* v = new QDoubleValidator(e);
    v->setLocale(QLocale::c());
    v->setNotation(QDoubleValidator::StandardNotation);
    e->setValidator(v);
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(110);
    return e;
}

// A comma is read as a decimal point: "12,5" gives 12.5, while "1,234.5" becomes "1.234.5", which
// is no number and gives 0. Empty text or a lone "-" gives 0 too.
double toNumber(const QString& t)
{
    bool ok = false;
    QString s = t.trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = QLocale::c().toDouble(s, &ok);
    return ok ? v : 0;
}
} // namespace

TFormFolios::TFormFolios(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Folios"));
    m_series = new QLineEdit(this);
    m_series->setFixedWidth(110);
    m_from = numero(this);
    m_to = numero(this);
    m_acceptButton = new QPushButton(QStringLiteral("&Aceptar"), this);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancelar"), this);
    m_acceptButton->setDefault(true); // Enter
    m_acceptButton->setAutoDefault(true);
    m_cancelButton->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->addWidget(new QLabel(QStringLiteral("Serie"), this), 0, 0);
    grid->addWidget(m_series, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("folios del:"), this), 1, 0);
    grid->addWidget(m_from, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Al"), this), 1, 2);
    grid->addWidget(m_to, 1, 3);
    grid->setColumnStretch(4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_acceptButton);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The window keeps the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The flag is set before accept() ends exec(), because DameFolios returns it right after.
    connect(m_acceptButton, &QPushButton::clicked, this, [this] {
        gAceptar = true;
        accept();
    });
    // Escape and closing the window reject like "Cancelar".
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        gAceptar = false;
        reject();
    });
}

bool TFormFolios::DameFolios()
{
    // Escape and the close button do not touch the flag, so a true left from an earlier acceptance
    // has to be cleared first.
    gAceptar = false;
    exec();
    return gAceptar;
}

// Returned as typed, surrounding spaces included.
QString TFormFolios::serie() const
{
    return m_series->text();
}

double TFormFolios::folioFrom() const
{
    return toNumber(m_from->text());
}

double TFormFolios::folioTo() const
{
    return toNumber(m_to->text());
}

} // namespace brevant
