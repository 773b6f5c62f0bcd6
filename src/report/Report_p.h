#pragma once
// Internals shared by the three parts of the report engine: the template reader, the filler and
// the public API. Not for use outside src/report.
#include "report/Report.h"
#include "report/NativeExpression_p.h"
#include "report/ScriptWatchdog_p.h"
#include "report/Template_p.h"

#include "core/NumberFormat.h"

#include <QJSEngine>
#include <QJSValue>
#include <QObject>

namespace brevant::report {

// Gives scripts the system's number formatter.
class ScriptHelpers : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString formatFloat(const QString& format, double value) const { return FormatFloat(format, value); }
};

struct Report::Compiled {
    QJSEngine engine;
    ScriptHelpers helpers;
    std::vector<QJSValue> functions; // one per template expression
    std::vector<QJSValue> pipelineObjects; // per pipeline slot
    QJSValue global;
    QHash<QString, QImage> imageCache; // pictures named by a field
    // Per template expression, worked out without the engine when it is simple enough; set by the
    // first fill.
    std::vector<std::optional<NativeExpression>> native;
    bool nativeReady = false;
    // Bounds the scripts of each fill; one thread for every fill of the template.
    std::unique_ptr<ScriptWatchdog> watchdog;
};

// "file, línea N" for messages.
QString where(const QString& file, int line);
// Throws XmlError naming the template file and line.
[[noreturn]] void fail(const QString& file, int line, const QString& what);

// Reads and checks a template file's text against the registered pipelines and handlers.
std::unique_ptr<Template> readTemplate(const QByteArray& xml, const QString& file, const QHash<QString, int>& pipes,
                                       const std::vector<RecordSet*>& records,
                                       const QHash<QString, PrintHandler>& handlers, const QString& defaultMaster);

// Fills the loaded template with the pipelines' data.
PageModel fillReport(Report& report);

} // namespace brevant::report
