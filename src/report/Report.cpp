// The report's public face: pipelines, parameters, handlers, loading a template and compiling
// its scripts, and filling it.
#include "report/Report_p.h"
#include "report/ScriptWatchdog_p.h"

#include "core/Error.h"

#include <QFile>

namespace brevant::report {

Report::Report() = default;
Report::~Report() = default;

void Report::bindPipeline(const QString& userName, RecordSet* const* source)
{
    setPipeline(userName, source ? *source : nullptr);
    m_sources[size_t(m_pipeIndex.value(userName))] = source;
}

void Report::setPipeline(const QString& userName, RecordSet* records)
{
    auto it = m_pipeIndex.find(userName);
    if (it == m_pipeIndex.end()) {
        m_pipeIndex.insert(userName, int(m_pipes.size()));
        m_pipeNames.push_back(userName);
        m_pipes.push_back(records);
        m_sources.push_back(nullptr);
        if (m_js) {
            QJSValue o = m_js->engine.newObject();
            m_js->global.setProperty(userName, o);
            m_js->pipelineObjects.push_back(o);
        }
    } else {
        m_pipes[*it] = records;
        m_sources[size_t(*it)] = nullptr;
    }
}

RecordSet* Report::pipeline(const QString& userName) const
{
    auto it = m_pipeIndex.find(userName);
    return it == m_pipeIndex.end() ? nullptr : m_pipes[*it];
}

QStringList Report::pipelineNames() const
{
    return QStringList(m_pipeNames.begin(), m_pipeNames.end());
}

void Report::registerHandler(const QString& name, PrintHandler handler)
{
    m_handlers.insert(name, std::move(handler));
}

void Report::setParameter(const QString& name, const QVariant& value)
{
    m_parameters.insert(name, value);
    if (m_js) {
        QJSValue v = m_js->engine.toScriptValue(value);
        m_js->global.property(QStringLiteral("Parametros")).setProperty(name, v);
        m_js->global.setProperty(name, v);
    }
}

QString Report::fileName() const
{
    return m_tpl ? m_tpl->fileName : QString();
}

QString Report::layoutName() const
{
    return m_tpl ? m_tpl->name : QString();
}

QString Report::layoutPrinter() const
{
    return m_tpl ? m_tpl->printer : QString();
}

QString Report::builtInPath(const QString& name)
{
    return QStringLiteral(":/templates/%1.rtm").arg(name);
}

void Report::loadBuiltIn(const QString& name)
{
    load(builtInPath(name));
}

void Report::load(const QString& fileName)
{
    QFile f(fileName);
    if (!f.exists())
        throw Error(QStringLiteral("No existe el formato %1").arg(fileName));
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se pudo leer el formato %1: %2").arg(fileName, f.errorString()));
    loadFromData(f.readAll(), fileName);
}

void Report::loadFromData(const QByteArray& xml, const QString& fileName)
{
    for (size_t i = 0; i < m_pipes.size(); ++i)
        if (m_sources[i])
            m_pipes[i] = *m_sources[i];
    std::unique_ptr<Template> t = readTemplate(xml, fileName, m_pipeIndex, m_pipes, m_handlers, m_defaultMaster);

    auto js = std::make_unique<Compiled>();
    js->global = js->engine.globalObject();
    js->global.setProperty(QStringLiteral("__brevant"), js->engine.newQObject(&js->helpers));
    js->engine.evaluate(QStringLiteral("function FormatFloat(f, v) { return __brevant.formatFloat(String(f), Number(v)); }"));
    for (const QString& n : m_pipeNames) {
        QJSValue o = js->engine.newObject();
        js->global.setProperty(n, o);
        js->pipelineObjects.push_back(o);
    }
    QJSValue params = js->engine.newObject();
    js->global.setProperty(QStringLiteral("Parametros"), params);
    for (auto it = m_parameters.begin(); it != m_parameters.end(); ++it) {
        QJSValue v = js->engine.toScriptValue(it.value());
        params.setProperty(it.key(), v);
        js->global.setProperty(it.key(), v);
    }
    for (const Variable& v : t->variables)
        js->global.setProperty(v.name, 0);
    if (!t->script.isEmpty()) {
        ScriptWatchdog watchdog(js->engine, m_scriptMs, m_scriptMb);
        QJSValue r;
        {
            ScriptWatchdog::Running running(watchdog);
            r = js->engine.evaluate(t->script, fileName, t->scriptLine);
        }
        if (!watchdog.exceeded().isEmpty())
            fail(fileName, t->scriptLine, QStringLiteral("el <script> se detuvo al pasar %1").arg(watchdog.exceeded()));
        if (r.isError())
            fail(fileName, r.property(QStringLiteral("lineNumber")).toInt(), QStringLiteral("error en el script: %1").arg(r.toString()));
    }
    for (const Expression& e : t->expressions) {
        QJSValue fn = js->engine.evaluate(QStringLiteral("(function(){ return (%1\n); })").arg(e.source), fileName, e.line);
        if (fn.isError() || !fn.isCallable())
            fail(fileName, e.line, QStringLiteral("error en la expresión \"%1\": %2").arg(e.source, fn.toString()));
        js->functions.push_back(fn);
    }
    m_tpl = std::move(t);
    m_js = std::move(js);
}

PageModel Report::fill()
{
    if (!m_tpl)
        loadBuiltIn();
    return fillReport(*this);
}

} // namespace brevant::report
