// The CUPS backend: the page model goes as a PDF in one job, the copies as the job's attribute.
#include "output/Printers_p.h"

#ifndef _WIN32

#include "core/Error.h"
#include "report/PdfExporter.h"

#include <cups/cups.h>

#include <cmath>

namespace brevant::output {

namespace {

QString cupsReason() { return QString::fromUtf8(cupsLastErrorString()); }

// Owns the destination array for one query and frees it with the count it came with. Copying is
// disabled because two copies would free the same array.
struct Dests {
    cups_dest_t* list = nullptr;
    int count = 0;
    Dests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list); }
    ~Dests() { cupsFreeDests(count, list); }
    Dests(const Dests&) = delete;
    Dests& operator=(const Dests&) = delete;
};

class CupsBackend : public PrinterBackend {
public:
    std::vector<Printer> installed() override
    {
        Dests d;
        // An empty list is not a failure by itself. Statuses up to IPP_STATUS_OK_EVENTS_COMPLETE
        // are successes, and "not found" is taken as a system without printers; any other status
        // means the server could not answer.
        if (d.count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
            throw Error(QStringLiteral("No se pudo consultar las impresoras en el servidor CUPS %1: %2")
                            .arg(QString::fromUtf8(cupsServer()), cupsReason()));
        std::vector<Printer> all;
        for (int i = 0; i < d.count; ++i) {
            const cups_dest_t& dest = d.list[i];
            if (dest.instance)
                continue; // lpoptions instances are settings of a printer, not printers
            Printer p;
            p.name = QString::fromUtf8(dest.name);
            p.isDefault = dest.is_default != 0;
            if (const char* info = cupsGetOption("printer-info", dest.num_options, dest.options))
                p.info = QString::fromUtf8(info);
            all.push_back(p);
        }
        return all;
    }

    int print(const report::PageModel& model, const QString& printer, int copies, const QString& title) override
    {
        // Rendered before the job exists, so an exception here leaves no empty job in the queue.
        const QByteArray pdf = report::PdfExporter::render(model);
        const QByteArray dest = printer.toUtf8();
        const QByteArray jobTitle = (title.isEmpty() ? QStringLiteral("BrevantInvoice") : title).toUtf8();
        const QByteArray copiesText = QByteArray::number(copies);
        cups_option_t* options = nullptr;
        // cupsAddOption may move the array and returns the new count, so both the pointer and n
        // are carried from call to call.
        int n = cupsAddOption("copies", copiesText.constData(), 0, &options);
        // The paper of the document, or the queue's default (A4 on many) would crop or shift it.
        const QByteArray media = cupsMediaFor(model.pages.empty() ? QSizeF() : model.pages.front().sizeMm);
        if (!media.isEmpty())
            n = cupsAddOption("media", media.constData(), n, &options);
        const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, dest.constData(), jobTitle.constData(), n, options);
        cupsFreeOptions(n, options);
        // Reads the CUPS error text at the moment it is called, so it has to run before a further
        // CUPS request replaces that text.
        auto fail = [&](const QString& what) {
            return Error(QStringLiteral("No se pudo imprimir en \"%1\" (%2): %3").arg(printer, what, cupsReason()));
        };
        if (job <= 0)
            throw fail(QStringLiteral("crear el trabajo"));
        // The final 1 marks this as the job's last document; CUPS answers "continue" when it is
        // ready for the data.
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest.constData(), job, jobTitle.constData(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE) {
            // The error is built before the cancel, whose own result would otherwise be reported
            // as the reason.
            const Error e = fail(QStringLiteral("enviar el documento"));
            cupsCancelJob2(CUPS_HTTP_DEFAULT, dest.constData(), job, 0);
            throw e;
        }
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE) {
            // Closes the open request first; the reason is read after that and before the job is
            // cancelled.
            cupsFinishDocument(CUPS_HTTP_DEFAULT, dest.constData());
            const Error e = fail(QStringLiteral("enviar el documento"));
            cupsCancelJob2(CUPS_HTTP_DEFAULT, dest.constData(), job, 0);
            throw e;
        }
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, dest.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
            throw fail(QStringLiteral("terminar el trabajo"));
        return job;
    }
};

} // namespace

QByteArray cupsMediaFor(const QSizeF& mm)
{
    if (mm.isEmpty())
        return {};
    struct Named {
        const char* name;
        double w, h;
    };
    static const Named known[] = {{"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}, {"A4", 210, 297}, {"A5", 148, 210}};
    // Less than 1 mm of difference per side still counts as the named size: 216 x 279 is Letter.
    // Width and height are compared in that order, so 297 x 210 is not A4 and becomes
    // "Custom.297.0x210.0mm".
    for (const Named& k : known)
        if (std::abs(mm.width() - k.w) < 1 && std::abs(mm.height() - k.h) < 1)
            return k.name;
    return QStringLiteral("Custom.%1x%2mm").arg(mm.width(), 0, 'f', 1).arg(mm.height(), 0, 'f', 1).toLatin1();
}

std::unique_ptr<PrinterBackend> createCupsBackend() { return std::make_unique<CupsBackend>(); }

} // namespace brevant::output

#endif
