#pragma once
// A stable text form of a filled page model: one line per item, positions rounded to 0.1 mm,
// independent of the locale. Used by the tests' golden files and by `plantilla --modelo`.
#include "report/PageModel.h"

#include <QString>

namespace brevant::report {

QString pageModelText(const PageModel& model);

} // namespace brevant::report
