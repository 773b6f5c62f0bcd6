#pragma once
// Internals shared by the parts of the report engine: the template reader, the filler and the
// public API. Not for use outside src/report.
#include "report/Report.h"
#include "report/NativeExpression_p.h"
#include "report/ScriptEngine_p.h"
#include "report/Template_p.h"

#include <QDateTime>
#include <QHash>
#include <QImage>

#include <memory>
#include <vector>

namespace brevant::report {

// A loaded template's scripts, compiled once and run by every fill.
struct Compiled {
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

struct Report::Impl {
    QHash<QString, int> pipeIndex;
    std::vector<QString> pipeNames;
    std::vector<RecordSet*> pipes;
    std::vector<RecordSet* const*> sources; // per slot; null for a fixed record set
    QHash<QString, PrintHandler> handlers;
    QHash<QString, QVariant> parameters;
    QString defaultMaster = QStringLiteral("DatosCompaqW");
    QDateTime clock;
    int scriptMs = 10000;
    int scriptMb = 512;
    std::unique_ptr<Template> tpl;
    std::unique_ptr<Compiled> js;

    // A pipeline that follows a data source takes the record set the source points at now.
    void followSources()
    {
        for (size_t i = 0; i < pipes.size(); ++i)
            if (sources[i])
                pipes[i] = *sources[i];
    }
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
PageModel fillReport(Report::Impl& report);

} // namespace brevant::report
