#pragma once
// The rows of one query result as they were read: each row holds its own values, and the values
// every row shares (the document's own columns of the standard document text) are held once.
#include "core/RecordSet.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace brevant::adminpaq {

class QueryRows : public RowCursor {
public:
    // shape: an empty set of the result's fields, whose name index these rows borrow (a query
    // that runs again with the same fields hands the same one). shared: fields with one value
    // for every row, and those values.
    explicit QueryRows(std::shared_ptr<const MemoryRecordSet> shape, const std::vector<int>& shared = {},
                       std::vector<QVariant> sharedValues = {});

    QString name() const override { return m_shape->name(); }
    const std::vector<FieldDef>& fields() const override { return m_shape->fields(); }
    int fieldIndex(const QString& name) const override { return m_shape->fieldIndex(name); }
    int recordCount() const override { return int(m_rows.size()); }
    QVariant value(int field) const override;
    // No nested tables in a query result.
    RecordSet* childOfCurrent(int) override { return nullptr; }

    void clear();
    // Appends an empty row and makes it current; returns its own values, slot by slot.
    QVariant* appendRow();
    // The slot of a field in a row's own values; throws Error for a shared field.
    int slotOf(int field) const;
    // Sets a field of the current row (not a shared one).
    void setValue(int field, QVariant v);
    void setValue(const QString& field, QVariant v) { setValue(indexOrThrow(field), std::move(v)); }

private:
    std::shared_ptr<const MemoryRecordSet> m_shape;
    std::vector<int> m_slots; // per field: slot in the row, or -1 - index into m_shared
    std::vector<QVariant> m_shared;
    int m_width = 0;
    std::vector<std::vector<QVariant>> m_rows;
};

// Whether two shapes are the same field for field.
bool sameFields(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b);

} // namespace brevant::adminpaq
