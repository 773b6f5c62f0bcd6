// The fill's values: fields as the script and the page see them, template expressions (worked
// out natively when they are simple enough), and the report variables with their page, group and
// placed states.
#include "report/Filler_p.h"

#include "core/Decimal.h"
#include "core/Error.h"
#include "core/RecordSet.h"

namespace brevant::report {

// Text is trimmed before parsing: " 12.5 " gives 12.5, while "" and "12 kg" return false. A failed
// parse still writes 0 to *out and other rejected kinds leave it untouched, so read *out only
// after a true result. Logical values and dates are not numbers here.
bool Filler::isNumeric(const QVariant& v, double* out)
{
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        *out = v.toDouble();
        return true;
    case QMetaType::QString: {
        bool ok = false;
        *out = v.toString().trimmed().toDouble(&ok);
        return ok;
    }
    default:
        if (v.metaType() == QMetaType::fromType<Decimal>()) {
            *out = v.value<Decimal>().toDouble();
            return true;
        }
        return false;
    }
}

// The fixed form of a value, also used for group keys and script strings. Invalid and null values
// both become empty text, so the two cannot be told apart afterwards.
QString Filler::plainText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromDouble(v.toDouble()).toString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return v.value<Decimal>().toString();
        return v.toString();
    }
}

// The value's type decides how the format is read: as a Qt date pattern for dates, as a number
// format for whatever isNumeric() accepts, including text such as "12". The rest ignores the
// format. A prepared number format, when given, replaces the format string.
QString Filler::display(const QVariant& v, const QString& format, const NumberFormat* number)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (!format.isEmpty()) {
        if (v.metaType().id() == QMetaType::QDate)
            return v.toDate().toString(format);
        if (v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime().toString(format);
        double d;
        if (isNumeric(v, &d))
            return number ? number->format(d) : FormatFloat(format, d);
    }
    return plainText(v);
}

// Brings the script's field properties up to date before a call. m_jsSet keeps the generation in
// which each ref was last checked, so several expressions reading one field look it up once while
// m_generation stands still.
void Filler::ensure(const std::vector<int>& refs)
{
    for (int ref : refs) {
        if (m_jsSet[size_t(ref)] == m_generation)
            continue;
        const FieldRef& f = m_t.exprRefs[size_t(ref)];
        RecordSet* rs = m_r.pipes[f.pipeline];
        m_jsSet[size_t(ref)] = m_generation;
        // Most fields a document's expressions read hold the same value on every line: the
        // script object keeps it until it changes.
        const QVariant v = rs && f.index >= 0 ? rs->value(f.index) : QVariant();
        QVariant& last = m_jsLast[size_t(ref)];
        // QVariant takes an int 1 and a double 1.0 as equal, so the types are compared too.
        if (last.isValid() && last.metaType() == v.metaType() && last == v)
            continue;
        // Invalid is remembered as empty text because scriptField() gives the same result for
        // both: 0, false or "", by the field's kind.
        last = v.isValid() ? v : QVariant(QString());
        m_js.engine.set(m_js.pipelineObjects[size_t(f.pipeline)], m_js.refKeys[size_t(ref)], scriptField(ref));
    }
}

// A field as the script sees it: numbers (empty = 0), logical values, and every other kind as text.
ScriptValue Filler::scriptField(int ref)
{
    const FieldRef& f = m_t.exprRefs[size_t(ref)];
    RecordSet* rs = m_r.pipes[f.pipeline];
    // A field without a record set or column reads as empty text, whatever kind was expected.
    if (!rs || f.index < 0)
        return ScriptValue::string(QString());
    const QVariant v = rs->value(f.index);
    // The column's declared kind decides, not the type of the value: the text "12" in an integer
    // column reaches the script as the number 12.
    switch (rs->fields()[size_t(f.index)].kind) {
    case FieldKind::Integer:
    case FieldKind::Decimal:
    case FieldKind::Float:
    case FieldKind::Currency: {
        double d = 0;
        if (!isNumeric(v, &d))
            d = 0;
        return ScriptValue::number(d);
    }
    case FieldKind::Boolean:
        return ScriptValue::boolean(v.toBool());
    default:
        return ScriptValue::string(plainText(v));
    }
}

// Tries the native form first; it reads its fields through scriptField(), so the script's
// properties need no update. Without a native form, or when that gives no result, the script
// engine is called.
QVariant Filler::evaluate(int expr, int line)
{
    if (const std::optional<NativeExpression>& native = m_js.native[size_t(expr)]) {
        if (const auto v = native->evaluate([this](int ref) { return scriptField(ref); })) {
            switch (v->kind) {
            case ScriptValue::Number: return v->n;
            case ScriptValue::Boolean: return v->b;
            case ScriptValue::String: return v->s;
            }
        }
    }
    const Expression& e = m_t.expressions[size_t(expr)];
    // Both sets of refs must be current before the call, since the script reads the properties as
    // they were last set.
    ensure(e.refs);
    ensure(m_t.scriptRefs);
    const ScriptEngine::Result r = m_js.engine.call(m_js.functions[size_t(expr)]);
    if (!r.limit.isEmpty())
        throw XmlError(QStringLiteral("Formato %1: el script se detuvo al pasar %2 al evaluar \"%3\"")
                           .arg(where(m_t.fileName, line), r.limit, e.source),
                       m_t.fileName, line);
    if (!r.ok)
        throw XmlError(QStringLiteral("Formato %1: error al evaluar \"%2\": %3").arg(where(m_t.fileName, line), e.source, r.error),
                       m_t.fileName, line);
    return r.value;
}

QVariant Filler::fieldValue(const FieldRef& f)
{
    RecordSet* rs = m_r.pipes[f.pipeline];
    return rs && f.index >= 0 ? rs->value(f.index) : QVariant();
}

QString Filler::fieldText(const FieldRef& f, const QString& format, const NumberFormat* number)
{
    RecordSet* rs = m_r.pipes[f.pipeline];
    if (!rs || f.index < 0)
        return {};
    // Without a format the record set supplies its own text; plainText() is not involved.
    if (format.isEmpty())
        return rs->text(f.index);
    return display(rs->value(f.index), format, number);
}

// A variable goes before a field's source; a memo tries its source, then its expression, then its
// fixed text. Page tokens in a system text are not resolved here.
QString Filler::componentText(const Component& c)
{
    switch (c.kind) {
    case CompKind::Label: return c.text;
    case CompKind::Field:
        if (c.variable >= 0)
            return display(variableValue(c.variable), c.format, c.number.get());
        return fieldText(c.source, c.format, c.number.get());
    case CompKind::Expr: return display(evaluate(c.expression, c.line), c.format, c.number.get());
    case CompKind::Memo:
        if (c.source.valid())
            return fieldText(c.source, c.format, c.number.get());
        if (c.expression >= 0)
            return display(evaluate(c.expression, c.line), c.format, c.number.get());
        return c.text;
    case CompKind::System: return c.text;
    default: return {};
    }
}

// Without a valid break field the group must have a break expression, as its index is used
// unchecked. Null and empty text give the same key.
QString Filler::groupKey(const Group& g)
{
    if (g.breakField.valid())
        return plainText(fieldValue(g.breakField));
    return plainText(evaluate(g.breakExpression, g.line));
}

bool Filler::printable(int printWhen, int line)
{
    if (printWhen < 0)
        return true;
    // Text is judged here because QVariant::toBool() would take "0" as false: here "0" prints, and
    // only empty text, "False" and "false" do not.
    const QVariant v = evaluate(printWhen, line);
    if (v.metaType().id() == QMetaType::QString)
        return !v.toString().isEmpty() && v.toString() != QLatin1String("False") && v.toString() != QLatin1String("false");
    return v.toBool();
}

// Copies a variable's live state to its script global. It has to follow each change of m_vars, or
// expressions go on reading the old value. A sum, minimum or maximum with nothing taken shows 0.
void Filler::publish(int v)
{
    const VarState& s = m_vars[size_t(v)];
    const Variable& def = m_t.variables[size_t(v)];
    const QByteArray& key = m_js.variableKeys[size_t(v)];
    switch (def.calc) {
    case CalcKind::Count: m_js.engine.set(ScriptEngine::Global, key, ScriptValue::number(double(s.count))); break;
    case CalcKind::Value: m_js.engine.set(ScriptEngine::Global, key, s.value); break;
    default: m_js.engine.set(ScriptEngine::Global, key, ScriptValue::number(s.has ? s.num : 0.0)); break;
    }
}

QVariant Filler::variableValue(int v) const
{
    const VarState& s = m_vars[size_t(v)];
    switch (m_t.variables[size_t(v)].calc) {
    case CalcKind::Count: return double(s.count);
    case CalcKind::Value: return s.value;
    default: return s.has ? QVariant(s.num) : QVariant(0.0);
    }
}

void Filler::add(VarState& st, const Variable& v, const QVariant& val)
{
    double d = 0;
    const bool num = isNumeric(val, &d);
    switch (v.calc) {
    case CalcKind::Value: st.value = val; break;
    // A count with neither expression nor source counts records; otherwise only filled values
    // count. For "A", "", null and "B" the first gives 4, the second 2.
    case CalcKind::Count:
        if (v.expression < 0 && !v.source.valid())
            ++st.count;
        else if (val.isValid() && !val.isNull() && !(val.metaType().id() == QMetaType::QString && val.toString().isEmpty()))
            ++st.count;
        break;
    case CalcKind::Sum:
        if (num)
            st.num += d;
        st.has = true;
        break;
    case CalcKind::Min:
        // has marks whether a first value was taken: without it the initial 0 would win over a
        // first value of 5.
        if (num && (!st.has || d < st.num)) {
            st.num = d;
            st.has = true;
        }
        break;
    case CalcKind::Max:
        if (num && (!st.has || d > st.num)) {
            st.num = d;
            st.has = true;
        }
        break;
    }
}

void Filler::accumulate(const Section& s, int each)
{
    for (int vi : s.variables) {
        const Variable& v = m_t.variables[size_t(vi)];
        if (v.each != each)
            continue;
        QVariant val;
        if (v.expression >= 0)
            val = evaluate(v.expression, v.line);
        else if (v.source.valid())
            val = fieldValue(v.source);
        if (placedVariable(v))
            m_unplaced.push_back({m_serial, vi, val}); // belongs to the next band laid out
        add(m_vars[size_t(vi)], v, val);
        // Published inside the loop, so a later variable's expression sees the new value of an
        // earlier one.
        publish(vi);
    }
}

// The block reached the page: what was taken for it and the bands before it counts here.
void Filler::placed(const Block& b)
{
    // Page headers and footers carry -1 and must not drain the queue. So does the rest of a split
    // block: its values count on the page that gets the first part.
    if (b.serial < 0)
        return;
    // Serials only grow, so checking the front is enough. A block joined from bands 4 and 5
    // carries 5: it takes the entries up to 5 and leaves those of 6.
    while (!m_unplaced.empty() && m_unplaced.front().serial <= b.serial) {
        const Taken& t = m_unplaced.front();
        if (t.reset)
            m_placed[size_t(t.variable)] = VarState();
        else
            add(m_placed[size_t(t.variable)], m_t.variables[size_t(t.variable)], t.value);
        m_unplaced.pop_front();
    }
}

// The page footer shows the report's variables as they stand for what is on the pages; the page
// variables then start again with what has been taken but is not placed yet.
void Filler::withPlacedPageVariables(const std::function<void()>& f)
{
    for (size_t i = 0; i < m_t.variables.size(); ++i)
        if (placedVariable(m_t.variables[i])) {
            // The swap lets both variableValue() and the scripts see the placed state while f
            // runs. With a live sum of 60, of which 10 is not placed, the footer prints 50.
            std::swap(m_vars[i], m_placed[i]);
            publish(int(i));
        }
    f();
    for (size_t i = 0; i < m_t.variables.size(); ++i) {
        if (!placedVariable(m_t.variables[i]))
            continue;
        // In that example a page sum is cleared and restarts at 10 from the queue below, while a
        // report sum gets its live 60 back and keeps 50 as placed.
        if (pageVariable(m_t.variables[i])) {
            m_vars[i] = VarState();
            m_placed[i] = VarState();
        } else {
            std::swap(m_vars[i], m_placed[i]);
        }
    }
    // The entries stay queued: they are added to the live state here and to m_placed once their
    // block lands.
    for (const Taken& t : m_unplaced)
        if (!t.reset && pageVariable(m_t.variables[size_t(t.variable)]))
            add(m_vars[size_t(t.variable)], m_t.variables[size_t(t.variable)], t.value);
    // The script globals still hold the footer's values, so the live ones are published again.
    for (size_t i = 0; i < m_t.variables.size(); ++i)
        if (placedVariable(m_t.variables[i]))
            publish(int(i));
}

void Filler::resetVariables(ResetKind kind, int section, int group)
{
    for (size_t i = 0; i < m_t.variables.size(); ++i) {
        const Variable& v = m_t.variables[i];
        if (v.reset == kind && v.section == section && (kind != ResetKind::Group || v.group == group)) {
            // The live state restarts at once, but the group's last band may still be waiting for
            // its page. Queued under the next block's serial, the reset reaches m_placed only when
            // that block lands, ahead of values queued after it, so a footer printed before then
            // still shows the finished group.
            if (kind == ResetKind::Group && placedVariable(v))
                m_unplaced.push_back({m_serial, int(i), QVariant(), true});
            m_vars[i] = VarState();
            publish(int(i));
        }
    }
}

// Restarts the section's variables whatever their reset kind, and queues nothing for m_placed.
void Filler::resetSection(int section)
{
    for (size_t i = 0; i < m_t.variables.size(); ++i)
        if (m_t.variables[i].section == section) {
            m_vars[i] = VarState();
            publish(int(i));
        }
}

} // namespace brevant::report
