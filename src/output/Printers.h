#pragma once
// Printing a filled page model on an installed printer, through one backend per system. On Linux
// the CUPS backend is built in: the page model goes to the printer as a PDF (text and the QR code
// stay vectors and sharp pixels; the printer's own filters render it at its resolution) in one job
// with the number of copies as the job's "copies" attribute, on the server libcups finds
// (CUPS_SERVER, the client configuration, the local scheduler). On Windows the program registers
// the Qt Print Support backend (src/app/print), which this layer may not link.
#include "report/PageModel.h"

#include <QString>

#include <memory>
#include <vector>

namespace brevant::output {

struct Printer {
    QString name;
    bool isDefault = false;
    QString info; // the description the system has for it
};

class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    // Every installed printer, the default marked. Error when the system cannot be asked.
    virtual std::vector<Printer> installed() = 0;
    // See Printers::print; `printer` is an installed printer's exact name.
    virtual int print(const report::PageModel& model, const QString& printer, int copies, const QString& title) = 0;
};

class Printers {
public:
    // Replaces the backend (at start-up, before any printing). Null: none, every call is an error.
    static void setBackend(std::unique_ptr<PrinterBackend> backend);

    // The printers (and, with CUPS, classes) installed. Error when the system cannot be asked.
    static std::vector<Printer> installed();
    // The system default printer; empty when there is none.
    static QString defaultPrinter();
    // `name` when a printer of that name is installed (empty name: the default). Error naming the
    // printer and listing the installed ones otherwise, and when there is no default to take.
    static QString resolve(const QString& name);
    // Prints every page of `model` on the installed printer `printer`, `copies` times (1 below 1),
    // as a job titled `title`. Returns the job's number (0 where the system gives none). Error with
    // the system's reason on failure.
    static int print(const report::PageModel& model, const QString& printer, int copies, const QString& title);
};

} // namespace brevant::output
