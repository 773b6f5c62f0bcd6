#pragma once
// One ODBC statement on the connection handle of a QODBC database: prepared once, executed with
// bound parameters, rows read column by column into QVariants. The document query reads a few
// thousand values per document; this path keeps that well under the per-value cost of QSqlQuery.
#include "adminpaq/QueryRows.h"
#include "core/RecordSet.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QSqlDatabase;

namespace brevant::adminpaq {

class OdbcStatement {
public:
    // Throws DbError when the database is not an open QODBC connection.
    OdbcStatement(const QSqlDatabase& db, QString what);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;

    // The connection handle this statement belongs to, and its own handle.
    void* connection() const { return m_dbc; }
    void* handle() const { return m_stmt; }

    void prepare(const QString& sql);
    // Binds the values in marker order (text, whole numbers, floating point, dates, null) and runs.
    void execute(const std::vector<QVariant>& params);
    void execDirect(const QString& sql);

    // Result columns of the last execution (none for a statement without a result set).
    const std::vector<FieldDef>& columns() const { return m_columns; }
    bool fetch();
    // Values of the current row, left to right, each read once.
    QVariant value(int column);
    void closeCursor();

    // Every row of the result appended to rows, a block of rows at a time into bound buffers:
    // column c into field (*targets)[c], or into its first fields without targets; onRow runs
    // after each row. Unsupported: nothing was read, read value by value. Again: a text was
    // longer than its column says; discard what was appended, run the statement again and read
    // it value by value. The statement then keeps to that.
    enum class Blocks { Read, Unsupported, Again };
    Blocks readBlocks(QueryRows& rows, const std::function<void()>& onRow, const std::vector<int>* targets = nullptr);

private:
    struct Impl;
    void describe();
    [[noreturn]] void fail(const QString& step);

    QString m_what;
    void* m_dbc = nullptr;
    void* m_stmt = nullptr;
    std::vector<FieldDef> m_columns;
    std::vector<short> m_types; // SQL data type per column
    std::vector<size_t> m_sizes; // declared size per column
    bool m_noBlocks = false;
    std::unique_ptr<Impl> m_impl;
};

// One read transaction on a connection while it lives, so that several statements read the same
// state of the database; nothing when the connection is already in a transaction or the driver
// cannot. Ends with a commit (a rollback when that fails) and autocommit on again.
class OdbcReadTogether {
public:
    explicit OdbcReadTogether(void* connection);
    ~OdbcReadTogether();
    OdbcReadTogether(const OdbcReadTogether&) = delete;
    OdbcReadTogether& operator=(const OdbcReadTogether&) = delete;

private:
    void* m_dbc;
    bool m_on = false;
};

// Why connecting to an ODBC data source fails, asked of the driver manager again (QODBC keeps the
// text of its diagnostics, not their SQLSTATE): "[STATE] text" records, the first state in
// *firstState; empty when the connection succeeds.
QString odbcConnectDiagnostics(const QString& dataSource, QString* firstState);

} // namespace brevant::adminpaq
