#pragma once
// Printing through Qt Print Support, the backend of the Windows program: a QPrinter by the
// printer's name, the document's paper, the copies left to the driver (repeated here when it cannot
// make them), and every page drawn by the page painter at the printer's own resolution. It lives in
// the program's layer because only the program may link Qt Print Support.
#include "output/Printers.h"

#include <memory>

namespace brevant {

// pdfFile empty: real printers. Otherwise every job is drawn into that PDF file instead, at the
// resolution a high-resolution printer has, which shows what a printer would get.
std::unique_ptr<output::PrinterBackend> createQtPrinterBackend(const QString& pdfFile = {});

} // namespace brevant
