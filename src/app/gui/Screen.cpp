#include "app/gui/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace brevant {

void fitToScreen(QWidget& w, QSize wanted)
{
    // Room for a window frame and its title bar around the client area.
    constexpr int FrameWidth = 16, FrameHeight = 48;
    QSize tam = wanted;
    if (QScreen* s = w.screen() ? w.screen() : QGuiApplication::primaryScreen()) {
        const QRect free = s->availableGeometry();
        tam.setWidth(std::min(tam.width(), free.width() - FrameWidth));
        tam.setHeight(std::min(tam.height(), free.height() - FrameHeight));
    }
    w.resize(tam.expandedTo(w.minimumSizeHint()).boundedTo(wanted));
}

} // namespace brevant
