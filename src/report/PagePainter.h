#pragma once
// Draws one page of the page model onto any paint device (PDF, image, printer). Coordinates in the
// model are millimetres; dotsPerMm maps them onto the device.
#include "report/PageModel.h"

#include <QRectF>

class QPainter;

namespace brevant::report {

void paintPage(QPainter& painter, const Page& page, double dotsPerMm);

// Where an image item lands on the device: its box, or the image fitted and centred in it.
QRectF imageRect(const PageItem& item, double dotsPerMm);

} // namespace brevant::report
