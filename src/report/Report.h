#pragma once
// The banded report: pipelines by user name, print-event handlers by name, parameters, one
// parsed template and its compiled scripts. Load a template once, fill it for every document.
#include "report/PageModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace brevant {
class RecordSet;
}

namespace brevant::report {

// Called each time an image naming the handler prints; it may replace the picture.
using PrintHandler = std::function<void(const QString& componentName, QImage& picture)>;

class Report {
public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // A pipeline by its user name; the record set is not owned and may be replaced at any time.
    // Register pipelines and handlers before loading: the template is checked against them.
    void setPipeline(const QString& userName, RecordSet* records);
    // A pipeline that follows a data source: *source is read again before every fill, so a
    // source re-pointed at the next document's tables needs no new binding.
    void bindPipeline(const QString& userName, RecordSet* const* source);
    RecordSet* pipeline(const QString& userName) const;
    QStringList pipelineNames() const;
    // The pipeline walked by the detail band when the template does not name one.
    void setMasterPipeline(const QString& userName);
    QString masterPipeline() const;

    void registerHandler(const QString& name, PrintHandler handler);
    bool hasHandler(const QString& name) const;

    // Report parameters, seen by scripts as Parametros.NAME (and NAME).
    void setParameter(const QString& name, const QVariant& value);
    QVariant parameter(const QString& name) const;

    // Loads and checks a template file, replacing the layout. Throws XmlError (with the line)
    // for a malformed template or one naming an unknown pipeline, field or handler; Error for
    // a missing or unreadable file. A failed load leaves the previous layout in place.
    void load(const QString& fileName);
    void loadFromData(const QByteArray& xml, const QString& fileName);
    // The layout shipped with the program ("factura", "remision", "notacredito").
    void loadBuiltIn(const QString& name = QStringLiteral("factura"));
    static QString builtInPath(const QString& name);
    bool loaded() const;
    QString fileName() const;
    // The name the loaded layout gives itself (empty when it gives none or none is loaded).
    QString layoutName() const;
    // The printer the loaded layout names (its "printer" attribute); empty for the system default.
    QString layoutPrinter() const;

    // Fixes the date and time that system values print; invalid (the default) = the current time.
    void setClock(const QDateTime& now);

    // Bounds of a template's scripts: the time they may take together in one load or one fill, and the
    // memory their heap may hold; past either the run fails naming what was running.
    void setScriptLimits(int milliseconds, int memoryMb);

    // Fills the loaded template (the built-in one when none is loaded) with the pipelines' data.
    PageModel fill();

    struct Impl; // the pipelines, handlers, parameters and the loaded template; the engine's own (Report_p.h)

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace brevant::report
