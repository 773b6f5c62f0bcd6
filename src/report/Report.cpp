// The report's public face: pipelines, parameters, handlers, loading a template and compiling
// its scripts, and filling it.
#include "report/Report_p.h"

#include "core/Error.h"

#include <QFile>

namespace brevant::report {

// Keeps pipelines, handlers and parameters by name and turns a template's text into a checked
// layout with compiled scripts, which fill hands to fillReport. A pipeline name has one slot
// number, found in pipeIndex and shared by pipeNames, pipes, sources and the engine's
// pipelineObjects. Registrations outlive a load and are copied into the fresh engine it builds;
// while a layout is loaded, new pipelines and parameters reach its engine at once.
Report::Report() : m_impl(std::make_unique<Impl>()) {}
Report::~Report() = default;

void Report::bindPipeline(const QString& userName, RecordSet* const* source)
{
    // setPipeline clears the slot's source, so the source is stored after it; by then the name is
    // sure to have a slot.
    setPipeline(userName, source ? *source : nullptr);
    m_impl->sources[size_t(m_impl->pipeIndex.value(userName))] = source;
}

void Report::setPipeline(const QString& userName, RecordSet* records)
{
    auto it = m_impl->pipeIndex.find(userName);
    if (it == m_impl->pipeIndex.end()) {
        m_impl->pipeIndex.insert(userName, int(m_impl->pipes.size()));
        m_impl->pipeNames.push_back(userName);
        m_impl->pipes.push_back(records);
        m_impl->sources.push_back(nullptr);
        // With a layout loaded, its engine gets an object for the new slot too; otherwise
        // pipelineObjects would fall out of step with pipes.
        if (m_impl->js)
            m_impl->js->pipelineObjects.push_back(m_impl->js->engine.addGlobalObject(userName));
    } else {
        // The slot number stays as it was; only the record set changes, and the slot stops
        // following a source.
        m_impl->pipes[*it] = records;
        m_impl->sources[size_t(*it)] = nullptr;
    }
}

RecordSet* Report::pipeline(const QString& userName) const
{
    // Null means an unknown name or a slot without records. A bound pipeline gives what its source
    // pointed at when last read.
    auto it = m_impl->pipeIndex.find(userName);
    return it == m_impl->pipeIndex.end() ? nullptr : m_impl->pipes[*it];
}

void Report::setMasterPipeline(const QString& userName)
{
    m_impl->defaultMaster = userName;
}

QString Report::masterPipeline() const
{
    return m_impl->defaultMaster;
}

QStringList Report::pipelineNames() const
{
    return QStringList(m_impl->pipeNames.begin(), m_impl->pipeNames.end());
}

void Report::registerHandler(const QString& name, PrintHandler handler)
{
    m_impl->handlers.insert(name, std::move(handler));
}

bool Report::hasHandler(const QString& name) const
{
    return m_impl->handlers.contains(name);
}

QVariant Report::parameter(const QString& name) const
{
    return m_impl->parameters.value(name);
}

void Report::setParameter(const QString& name, const QVariant& value)
{
    m_impl->parameters.insert(name, value);
    if (m_impl->js) {
        const QByteArray key = ScriptEngine::key(name);
        m_impl->js->engine.set(m_impl->js->parameters, key, value);
        m_impl->js->engine.set(ScriptEngine::Global, key, value);
    }
}

bool Report::loaded() const
{
    return m_impl->tpl != nullptr;
}

void Report::setClock(const QDateTime& now)
{
    m_impl->clock = now;
}

void Report::setScriptLimits(int milliseconds, int memoryMb)
{
    m_impl->scriptMs = milliseconds;
    m_impl->scriptMb = memoryMb;
}

QString Report::fileName() const
{
    return m_impl->tpl ? m_impl->tpl->fileName : QString();
}

QString Report::layoutName() const
{
    return m_impl->tpl ? m_impl->tpl->name : QString();
}

QString Report::layoutPrinter() const
{
    return m_impl->tpl ? m_impl->tpl->printer : QString();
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
    // Bound pipelines are read again first, so the template is checked against the record sets in
    // use now.
    m_impl->followSources();
    std::unique_ptr<Template> t = readTemplate(xml, fileName, m_impl->pipeIndex, m_impl->pipes, m_impl->handlers, m_impl->defaultMaster);

    // Everything is built in locals with a fresh engine and the members change only at the end, so
    // a throw before that keeps the old layout whole, and no global of an old script carries over.
    auto js = std::make_unique<Compiled>();
    for (const QString& n : m_impl->pipeNames)
        js->pipelineObjects.push_back(js->engine.addGlobalObject(n));
    js->parameters = js->engine.addGlobalObject(QStringLiteral("Parametros"));
    for (auto it = m_impl->parameters.begin(); it != m_impl->parameters.end(); ++it) {
        const QByteArray key = ScriptEngine::key(it.key());
        js->engine.set(js->parameters, key, it.value());
        js->engine.set(ScriptEngine::Global, key, it.value());
    }
    // Written after the pipelines and parameters: a variable sharing a name with one of them
    // starts as 0 all the same.
    for (const Variable& v : t->variables) {
        js->variableKeys.push_back(ScriptEngine::key(v.name));
        js->engine.set(ScriptEngine::Global, js->variableKeys.back(), ScriptValue::number(0));
    }
    for (const FieldRef& f : t->exprRefs)
        js->refKeys.push_back(ScriptEngine::key(f.field));
    if (!t->script.isEmpty()) {
        js->engine.setLimits(m_impl->scriptMs, m_impl->scriptMb);
        const ScriptEngine::Result r = js->engine.run(t->script, fileName, t->scriptLine);
        // The limit is tested before ok, because a script that caught the engine's error can end
        // well and still have passed a bound.
        if (!r.limit.isEmpty())
            fail(fileName, t->scriptLine, QStringLiteral("el <script> se detuvo al pasar %1").arg(r.limit));
        if (!r.ok)
            fail(fileName, r.line > 0 ? r.line : t->scriptLine, QStringLiteral("error en el script: %1").arg(r.error));
    }
    // Compiled once the script has run, in the template's order, so a function has the same index
    // as its expression.
    for (const Expression& e : t->expressions) {
        QString error;
        const ScriptEngine::Function fn = js->engine.compile(e.source, fileName, e.line, &error);
        if (!fn)
            fail(fileName, e.line, QStringLiteral("error en la expresión \"%1\": %2").arg(e.source, error));
        js->functions.push_back(fn);
    }
    m_impl->tpl = std::move(t);
    m_impl->js = std::move(js);
}

PageModel Report::fill()
{
    if (!m_impl->tpl)
        loadBuiltIn();
    return fillReport(*m_impl);
}

} // namespace brevant::report
