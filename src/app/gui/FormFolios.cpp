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

double aNumero(const QString& t)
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
    m_serie = new QLineEdit(this);
    m_serie->setFixedWidth(110);
    m_desde = numero(this);
    m_hasta = numero(this);
    m_aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    m_cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    m_aceptar->setDefault(true); // Enter
    m_aceptar->setAutoDefault(true);
    m_cancelar->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->addWidget(new QLabel(QStringLiteral("Serie"), this), 0, 0);
    grid->addWidget(m_serie, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("folios del:"), this), 1, 0);
    grid->addWidget(m_desde, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Al"), this), 1, 2);
    grid->addWidget(m_hasta, 1, 3);
    grid->setColumnStretch(4, 1);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(m_aceptar);
    botones->addWidget(m_cancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(botones);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_aceptar, &QPushButton::clicked, this, [this] {
        gAceptar = true;
        accept();
    });
    // Escape and closing the window reject like "Cancelar".
    connect(m_cancelar, &QPushButton::clicked, this, [this] {
        gAceptar = false;
        reject();
    });
}

bool TFormFolios::DameFolios()
{
    gAceptar = false;
    exec();
    return gAceptar;
}

QString TFormFolios::serie() const
{
    return m_serie->text();
}

double TFormFolios::folioDesde() const
{
    return aNumero(m_desde->text());
}

double TFormFolios::folioHasta() const
{
    return aNumero(m_hasta->text());
}

} // namespace brevant
