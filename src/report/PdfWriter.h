#pragma once
// A direct PDF writer for the page model: TrueType fonts embedded as glyph subsets (CIDFontType2,
// Identity-H, with a ToUnicode map so the text can be searched and copied), images, lines, boxes.
// It writes the document properties into the information dictionary itself.
#include "report/PageModel.h"

#include <QByteArray>
#include <optional>

namespace brevant::report {

// The PDF, or nothing when a font of the model is not a TrueType font this writer can subset or
// a character is missing from its font (the caller then uses the platform's PDF writer, which
// substitutes fonts).
std::optional<QByteArray> writePdfDirect(const PageModel& model);

} // namespace brevant::report
