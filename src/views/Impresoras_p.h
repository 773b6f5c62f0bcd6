#pragma once
#include "views/Impresoras.h"

namespace brevant::views {

// The CUPS backend (Impresoras_cups.cpp); not built on Windows.
std::unique_ptr<PrinterBackend> createCupsBackend();

} // namespace brevant::views
