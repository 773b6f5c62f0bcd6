#pragma once
// Draws one page of the page model onto any paint device (PDF, image, printer). Coordinates in the
// model are millimetres; dotsPerMm maps them onto the device.
#include "report/PageModel.h"

class QPainter;

namespace brevant::report {

void PintaPagina(QPainter& painter, const Page& page, double dotsPerMm);

} // namespace brevant::report
