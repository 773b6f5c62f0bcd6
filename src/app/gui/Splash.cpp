/*
 * Builds a fixed-size black window with a picture above a read-only text area, whose last line
 * comes from the installation settings. The constructor does all the work, and the text can be
 * read back afterwards.
 */
#include "app/gui/Splash.h"

#include "app/gui/Images.h"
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

    auto* image = new QLabel(this);
    image->setGeometry(0, 0, 379, 165);
    image->setPixmap(splashImage(QSize(379, 165)));
    image->setScaledContents(true);

    m_text = new QTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setFrameStyle(QFrame::NoFrame);
    m_text->setPalette(pal);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Leaves 8 pixels at each side and 6 below: 363 wide by 78 high.
    m_text->setGeometry(8, 172, 379 - 16, 256 - 172 - 6);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    const QStringList lines{QStringLiteral("Sistema Administrativo BrevantInvoice"), QStringLiteral("BrevantSys"),
                             inst.value(QStringLiteral("Splash/Contacto"))};
    for (const QString& l : lines) {
        m_text->append(l);
        // Alignment applies to the current paragraph only, so it is set again after each appended
        // line.
        m_text->setAlignment(Qt::AlignHCenter);
    }
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

QString TFormSplash::text() const
{
    return m_text->toPlainText();
}

} // namespace brevant
