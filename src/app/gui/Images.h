#pragma once
// The pictures of the main window and the splash window, drawn rather than shipped as files.
#include <QPixmap>
#include <QSize>

namespace brevant {

QPixmap mainImage(const QSize& size);
QPixmap splashImage(const QSize& size);

} // namespace brevant
