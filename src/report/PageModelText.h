#pragma once
// A stable text form of a filled page model: one line per item, positions rounded to 0.1 mm,
// independent of the locale: what `plantilla --modelo` prints, and two fillings compare by it.
#include "report/PageModel.h"

#include <QString>

namespace brevant::report {

QString pageModelText(const PageModel& model);

} // namespace brevant::report
