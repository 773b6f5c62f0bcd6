#include "app/gui/Pantalla.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace brevant {

void ajustaAPantalla(QWidget& w, QSize deseado)
{
    // Room for a window frame and its title bar around the client area.
    constexpr int MarcoAncho = 16, MarcoAlto = 48;
    QSize tam = deseado;
    if (QScreen* s = w.screen() ? w.screen() : QGuiApplication::primaryScreen()) {
        const QRect libre = s->availableGeometry();
        tam.setWidth(std::min(tam.width(), libre.width() - MarcoAncho));
        tam.setHeight(std::min(tam.height(), libre.height() - MarcoAlto));
    }
    w.resize(tam.expandedTo(w.minimumSizeHint()).boundedTo(deseado));
}

} // namespace brevant
