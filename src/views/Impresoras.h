#pragma once
// Printing a filled page model on a CUPS printer: the page model goes to the printer as a PDF
// (text and the QR code stay vectors and sharp pixels; the printer's own filters render it at its
// resolution) in one job with the number of copies as the job's "copies" attribute. The server is
// the one libcups finds (CUPS_SERVER, the client configuration, the local scheduler).
#include "report/PageModel.h"

#include <QString>

#include <vector>

namespace brevant::views {

struct Impresora {
    QString name;
    bool isDefault = false;
    QString info; // the description CUPS has for it
};

class Impresoras {
public:
    // The printers and classes CUPS knows. Error when the scheduler cannot be reached.
    static std::vector<Impresora> instaladas();
    // The system default printer; empty when there is none.
    static QString predeterminada();
    // `name` when a printer of that name is installed (empty name: the default). Error naming the
    // printer and listing the installed ones otherwise, and when there is no default to take.
    static QString resuelve(const QString& name);
    // Prints every page of `model` on the installed printer `printer`, `copies` times (1 below 1),
    // as a job titled `title`. Returns the job's number. Error with the scheduler's reason on failure.
    static int imprime(const report::PageModel& model, const QString& printer, int copies, const QString& title);
};

} // namespace brevant::views
