#pragma once
// One query on a company's AdminPAQ connection and its rows.
#include "adminpaq/QueryRows.h"
#include "adminpaq/SqlPositional.h"
#include "core/RecordSet.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace brevant {
class RunLog;
}

class QSqlDatabase;

namespace brevant::adminpaq {

class OdbcStatement;
class TAdminPaq;
struct StandardSplit;

// One query on the AdminPAQ connection: its text, typed parameter values, calculated columns and,
// once open, the fetched rows (forward only). It is itself the record set of its current rows, so a
// pipeline bound to it sees every new run; closed, it has no fields and no rows.
class TQueryAdminPaq : public RecordSet {
public:
    // Binds the calculated columns to the fields of one result (looked up once); the function it
    // returns fills them in the current row from its other columns.
    using Calculation = std::function<void(QueryRows& rows)> (*)(const RecordSet& shape);

    explicit TQueryAdminPaq(QString name);
    ~TQueryAdminPaq() override;

    QString name() const override { return m_name; }
    void setSql(const QString& sql);
    // The text goes to the connection as typed, without parameters.
    void setRawSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    bool hasParam(const QString& param) const { return m_parsed.has(param); }
    // Throws Error when the text has no such parameter.
    void setParam(const QString& param, const QVariant& value);

    // Calculated columns (added by AgregaCampo), computed per fetched row by the calculation.
    void clearCalculated() { m_calculated.clear(); }
    const std::vector<FieldDef>& calculated() const { return m_calculated; }
    void addCalculated(const FieldDef& def) { m_calculated.push_back(def); }

    bool isOpen() const { return m_rows != nullptr; }
    void close();
    // Runs the text on the connection; throws DbError (connection or SQL) or Error (calculation).
    void open(const QString& connection);
    // The rows; empty and closed before the first open.
    QueryRows& rows();
    const QueryRows& rows() const { return const_cast<TQueryAdminPaq*>(this)->rows(); }

    const std::vector<FieldDef>& fields() const override { return rows().fields(); }
    int fieldIndex(const QString& name) const override { return rows().fieldIndex(name); }
    int recordCount() const override { return rows().recordCount(); }
    int recNo() const override { return rows().recNo(); }
    bool first() override { return rows().first(); }
    bool next() override { return rows().next(); }
    bool seek(int row) override { return rows().seek(row); }
    QVariant value(int field) const override { return rows().value(field); }
    using RecordSet::value;
    RecordSet* childOfCurrent(int field) override { return rows().childOfCurrent(field); }

private:
    // The connection sets these up; the folder's private header reads them.
    friend class TAdminPaq;
    friend struct QueryAdminPaqAccess;

    void setCalculation(Calculation c) { m_calc = c; }
    // The text set is the standard document text, read in its two parts when it can be.
    void setSplit(const StandardSplit* split) { m_split = split; }
    // Declared size of result text columns by name (fixed-width columns of the folio query).
    void setTextSize(const QString& column, int size) { m_sizes.push_back({column, size}); }
    // Also forgets the prepared statement (before its connection closes).
    void release();

    std::vector<QVariant> boundValues() const;
    bool openSplit(const QSqlDatabase& db, const std::vector<QVariant>& values);
    std::shared_ptr<const MemoryRecordSet> shapeOf(const std::vector<const FieldDef*>& columns, bool* anyCalculated);

    QString m_name, m_sql;
    bool m_raw = false;
    SqlPositional m_parsed;
    std::vector<std::pair<QString, QVariant>> m_params;
    std::vector<QVariant> m_lastValues; // of the last execution, to run it again
    std::vector<FieldDef> m_calculated;
    std::vector<std::pair<QString, int>> m_sizes;
    Calculation m_calc = nullptr;
    std::unique_ptr<QueryRows> m_rows;
    std::unique_ptr<QueryRows> m_closed;
    // The last shapes read, kept for their name index while the fields stay the same.
    std::shared_ptr<const MemoryRecordSet> m_shape, m_headerShape;
    // The statement stays prepared while the text and the connection stay the same.
    std::unique_ptr<OdbcStatement> m_prepared;
    bool m_isPrepared = false;
    const StandardSplit* m_split = nullptr;
    bool m_splitAllowed = true;
    bool m_readInParts = false;
    std::function<void()> m_afterDocumentRow;
    std::unique_ptr<OdbcStatement> m_header, m_lines; // of the split text, prepared on first use
};

// Adds a calculated column to the query unless it has one of that name. Kinds: Text (size
// characters), Integer, Boolean, Float. Failures are logged, never passed on.
void AgregaCampo(TQueryAdminPaq& query, const QString& name, int size, FieldKind kind, RunLog& log);

} // namespace brevant::adminpaq
