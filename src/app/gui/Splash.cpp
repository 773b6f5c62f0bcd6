#include "app/gui/Splash.h"

#include "app/gui/Imagenes.h"
#include "core/Settings.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextEdit>

namespace brevant {

TFormSplash::TFormSplash(const InstallationSettings& inst, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormSplash"));
    setFixedSize(379, 256);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* imagen = new QLabel(this);
    imagen->setGeometry(0, 0, 379, 165);
    imagen->setPixmap(imagenSplash(QSize(379, 165)));
    imagen->setScaledContents(true);

    m_texto = new QTextEdit(this);
    m_texto->setReadOnly(true);
    m_texto->setFrameStyle(QFrame::NoFrame);
    m_texto->setPalette(pal);
    m_texto->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_texto->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_texto->setGeometry(8, 172, 379 - 16, 256 - 172 - 6);
    m_texto->setTextInteractionFlags(Qt::NoTextInteraction);
    const QStringList lineas{QStringLiteral("Sistema Administrativo BrevantInvoice"), QStringLiteral("BrevantSys"),
                             inst.value(QStringLiteral("Splash/Contacto"))};
    for (const QString& l : lineas) {
        m_texto->append(l);
        m_texto->setAlignment(Qt::AlignHCenter);
    }
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

QString TFormSplash::texto() const
{
    return m_texto->toPlainText();
}

} // namespace brevant
