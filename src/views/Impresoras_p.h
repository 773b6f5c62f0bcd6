#pragma once
#include "views/Impresoras.h"

#include <QByteArray>
#include <QSizeF>

namespace brevant::views {

// The CUPS backend (Impresoras_cups.cpp); not built on Windows.
std::unique_ptr<PrinterBackend> createCupsBackend();

// The media name CUPS and the printers' PPDs know for a page size in millimetres ("A4", "Letter"),
// "Custom.WxHmm" for any other size, empty for none.
QByteArray cupsMediaFor(const QSizeF& mm);

} // namespace brevant::views
