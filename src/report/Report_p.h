#pragma once
// Internals shared by the three parts of the report engine: the template reader, the filler and
// the public API. Not for use outside src/report.
#include "report/Report.h"
#include "report/NativeExpression_p.h"
#include "report/ScriptEngine_p.h"
#include "report/Template_p.h"

#include <QImage>

namespace brevant::report {

struct Report::Compiled {
    ScriptEngine engine;
    std::vector<ScriptEngine::Function> functions; // one per template expression
    std::vector<ScriptEngine::Object> pipelineObjects; // per pipeline slot
    ScriptEngine::Object parameters = nullptr; // Parametros
    std::vector<QByteArray> refKeys; // per field an expression reads, its name as the engine keeps it
    std::vector<QByteArray> variableKeys;
    QHash<QString, QImage> imageCache; // pictures named by a field
    // Per template expression, worked out without the engine when it is simple enough; set by the
    // first fill.
    std::vector<std::optional<NativeExpression>> native;
    bool nativeReady = false;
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
