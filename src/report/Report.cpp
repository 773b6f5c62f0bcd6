// The report's public face: pipelines, parameters, handlers, loading a template and compiling
// its scripts, and filling it.
#include "report/Report_p.h"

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
        if (m_js)
            m_js->pipelineObjects.push_back(m_js->engine.addGlobalObject(userName));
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
        const QByteArray key = ScriptEngine::key(name);
        m_js->engine.set(m_js->parameters, key, value);
        m_js->engine.set(ScriptEngine::Global, key, value);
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
    for (const QString& n : m_pipeNames)
        js->pipelineObjects.push_back(js->engine.addGlobalObject(n));
    js->parameters = js->engine.addGlobalObject(QStringLiteral("Parametros"));
    for (auto it = m_parameters.begin(); it != m_parameters.end(); ++it) {
        const QByteArray key = ScriptEngine::key(it.key());
        js->engine.set(js->parameters, key, it.value());
        js->engine.set(ScriptEngine::Global, key, it.value());
    }
    for (const Variable& v : t->variables) {
        js->variableKeys.push_back(ScriptEngine::key(v.name));
        js->engine.set(ScriptEngine::Global, js->variableKeys.back(), ScriptValue::number(0));
    }
    for (const FieldRef& f : t->exprRefs)
        js->refKeys.push_back(ScriptEngine::key(f.field));
    if (!t->script.isEmpty()) {
        js->engine.setLimits(m_scriptMs, m_scriptMb);
        const ScriptEngine::Result r = js->engine.run(t->script, fileName, t->scriptLine);
        if (!r.limit.isEmpty())
            fail(fileName, t->scriptLine, QStringLiteral("el <script> se detuvo al pasar %1").arg(r.limit));
        if (!r.ok)
            fail(fileName, r.line > 0 ? r.line : t->scriptLine, QStringLiteral("error en el script: %1").arg(r.error));
    }
    for (const Expression& e : t->expressions) {
        QString error;
        const ScriptEngine::Function fn = js->engine.compile(e.source, fileName, e.line, &error);
        if (!fn)
            fail(fileName, e.line, QStringLiteral("error en la expresión \"%1\": %2").arg(e.source, error));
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
