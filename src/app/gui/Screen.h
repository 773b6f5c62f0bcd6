#pragma once
// Window sizes that fit the screen the window opens on.
#include <QSize>

class QWidget;

namespace brevant {

// Resizes w to the size it wants, but no larger than the screen's free area leaves room for,
// frame and title bar included (a 1366 by 768 screen with a panel is the smallest one in use).
void fitToScreen(QWidget& w, QSize wanted);

} // namespace brevant
