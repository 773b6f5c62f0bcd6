#include "cfdi/CfdiDataSet.h"

#include "core/Error.h"
#include "cfdi/CfdiModel.h"

namespace brevant::cfdi {

void CalcFields::setText(const QString& field, const QString& value)
{
    const int i = m_record.fieldIndex(field);
    if (i < 0 || !m_record.fields()[i].calculated)
        throw Error(QStringLiteral("ClientDataSetXML: Campo calculado '%1' no encontrado").arg(field));
    // Kept whole even past the field's size: an original string cut or blanked would print a wrong document.
    for (auto& v : m_values)
        if (v.first == i) {
            v.second = value;
            return;
        }
    m_values.emplace_back(i, value);
}

QString CalcFields::text(const QString& field) const
{
    const int i = m_record.fieldIndex(field);
    for (const auto& v : m_values)
        if (v.first == i)
            return v.second;
    return {};
}

CfdiDataSet::CfdiDataSet()
    : m_rows(std::make_unique<MemoryRecordSet>(QStringLiteral("ClientDataSetXML"), headerFields()))
{
}

CfdiDataSet::~CfdiDataSet() = default;

QVariant CfdiDataSet::value(int field) const
{
    const auto& f = fields();
    if (field < 0 || size_t(field) >= f.size() || !f[field].calculated)
        return m_rows->value(field);
    if (eof())
        return {};
    // Calculated values start empty on every calculation.
    CalcFields calc(*this);
    if (m_onCalc)
        m_onCalc(calc);
    for (const auto& v : calc.m_values)
        if (v.first == field)
            return v.second.isEmpty() ? QVariant() : QVariant(v.second);
    return {};
}

namespace {

bool sameShape(const FieldDef& a, const FieldDef& b)
{
    if (a.name != b.name || a.kind != b.kind || a.size != b.size || a.label != b.label || a.required != b.required
        || a.calculated != b.calculated || a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.children.size(); ++i)
        if (!sameShape(a.children[i], b.children[i]))
            return false;
    return true;
}

} // namespace

void CfdiDataSet::load(std::unique_ptr<MemoryRecordSet> rows)
{
    // A nested table whose shape stays keeps its follower (and every pointer handed out to it):
    // most tables are fixed by the record, and making them again on every load costs more than the
    // comparison.
    const auto& before = m_rows->fields();
    const auto& now = rows->fields();
    if (&before == &now) { // one shape shared: nothing to compare
        m_rows = std::move(rows);
        m_rows->first();
        return;
    }
    if (before.size() != now.size())
        m_followers.clear();
    for (size_t i = 0; i < m_followers.size(); ++i)
        if (m_followers[i] && !sameShape(before[i], now[i]))
            m_followers[i].reset();
    m_rows = std::move(rows);
    m_rows->first();
}

} // namespace brevant::cfdi
