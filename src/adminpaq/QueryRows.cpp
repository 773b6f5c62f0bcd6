/*
 * Maps each field to a slot so that values common to all rows are stored once. The constructor
 * assigns the slots, appendRow makes room for a row's own values, and value reads either store.
 * Reads and writes go through the current row, which appendRow moves to the new one.
 */
#include "adminpaq/QueryRows.h"

#include "core/Error.h"

namespace brevant::adminpaq {

bool sameFields(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const FieldDef &x = a[i], &y = b[i];
        if (x.name != y.name || x.kind != y.kind || x.size != y.size || x.label != y.label || x.required != y.required ||
            x.calculated != y.calculated || !sameFields(x.children, y.children))
            return false;
    }
    return true;
}

QueryRows::QueryRows(std::shared_ptr<const MemoryRecordSet> shape, const std::vector<int>& shared,
                     std::vector<QVariant> sharedValues)
    : m_shape(std::move(shape)), m_slots(m_shape->fields().size(), 0), m_shared(std::move(sharedValues))
{
    m_shared.resize(shared.size());
    // Shared fields get negative slots and the rest count up from 0. With four fields and shared
    // {1, 3}, the slots become 0, -1, 1, -2 and m_width ends at 2.
    for (size_t k = 0; k < shared.size(); ++k)
        m_slots[shared[k]] = -1 - int(k);
    for (int& s : m_slots)
        if (s == 0)
            s = m_width++;
}

QVariant QueryRows::value(int field) const
{
    // With no current row or a field out of range the result is an invalid QVariant, whereas
    // setValue throws.
    if (m_cursor < 0 || m_cursor >= int(m_rows.size()) || field < 0 || size_t(field) >= m_slots.size())
        return {};
    const int s = m_slots[field];
    return s >= 0 ? m_rows[m_cursor][s] : m_shared[-1 - s];
}

void QueryRows::clear()
{
    m_rows.clear();
    m_cursor = -1;
}

QVariant* QueryRows::appendRow()
{
    m_rows.emplace_back(size_t(m_width));
    m_cursor = int(m_rows.size() - 1);
    return m_rows.back().data();
}

int QueryRows::slotOf(int field) const
{
    if (field < 0 || size_t(field) >= m_slots.size() || m_slots[field] < 0)
        throw Error(QStringLiteral("%1: campo fuera de rango").arg(name()));
    return m_slots[field];
}

void QueryRows::setValue(int field, QVariant v)
{
    if (m_cursor < 0 || m_cursor >= int(m_rows.size()))
        throw Error(QStringLiteral("%1: no hay registro actual").arg(name()));
    m_rows[m_cursor][slotOf(field)] = std::move(v);
}

} // namespace brevant::adminpaq
