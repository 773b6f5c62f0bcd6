#pragma once
#include "output/Printers.h"

#include <QByteArray>
#include <QSizeF>

namespace brevant::output {

// The CUPS backend (Printers_cups.cpp); not built on Windows.
std::unique_ptr<PrinterBackend> createCupsBackend();

// The media name CUPS and the printers' PPDs know for a page size in millimetres ("A4", "Letter"),
// "Custom.WxHmm" for any other size, empty for none.
QByteArray cupsMediaFor(const QSizeF& mm);

} // namespace brevant::output
