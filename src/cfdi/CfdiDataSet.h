#pragma once
// The header record `ClientDataSetXML`: one row holding the whole comprobante, its nested tables
// following it, and the calculated fields filled by a handler every time they are read.
#include "core/RecordSet.h"

#include <functional>
#include <memory>

namespace brevant::cfdi {

// What the calculate-fields handler sees: the calculated fields of the current record.
class CalcFields {
public:
    explicit CalcFields(const RecordSet& record) : m_record(record) {}
    // Throws Error when the field is not calculated or the text does not fit its width.
    void setText(const QString& field, const QString& value);
    QString text(const QString& field) const; // the calculated value set so far
    const RecordSet& record() const { return m_record; }

private:
    friend class CfdiDataSet;
    const RecordSet& m_record;
    std::vector<std::pair<int, QString>> m_values;
};

class CfdiDataSet : public RecordSet {
public:
    using CalcHandler = std::function<void(CalcFields&)>;

    CfdiDataSet();
    ~CfdiDataSet() override;

    QString name() const override { return QStringLiteral("ClientDataSetXML"); }
    const std::vector<FieldDef>& fields() const override { return m_rows->fields(); }
    int fieldIndex(const QString& n) const override { return m_rows->fieldIndex(n); }
    int recordCount() const override { return m_rows->recordCount(); }
    int recNo() const override { return m_rows->recNo(); }
    bool first() override { return m_rows->first(); }
    bool next() override { return m_rows->next(); }
    bool seek(int row) override { return m_rows->seek(row); }
    QVariant value(int field) const override;
    RecordSet* childOfCurrent(int field) override { return m_rows->childOfCurrent(field); }

    // The calculate-fields event.
    void setOnCalcFields(CalcHandler h) { m_onCalc = std::move(h); }

    // Replaces the whole contents (and the shapes of the nested tables). Followers handed out
    // before are gone afterwards; callers re-point their handles.
    void load(std::unique_ptr<MemoryRecordSet> rows);
    bool loaded() const { return m_rows->recordCount() > 0; }

private:
    std::unique_ptr<MemoryRecordSet> m_rows;
    CalcHandler m_onCalc;
};

} // namespace brevant::cfdi
