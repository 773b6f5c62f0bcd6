#pragma once
// The AdminPAQ source: the ODBC connection "Paso" to a company's AdminPAQ database, the document
// query with its calculated columns, the folio query and free SQL. The database is only read.
#include "adminpaq/QueryRows.h"
#include "core/RecordSet.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace brevant {
class RunLog;
}

class QSqlDatabase;
class QThread;

namespace brevant::adminpaq {

class OdbcStatement;
struct StandardSplit;

// SQL text with its ":name" parameters turned into positional "?" markers (ODBC binds by position).
// Quoted texts, quoted names and comments are left alone.
struct SqlPositional {
    QString text;
    QStringList order;   // parameter name of each marker, in order (repeated names repeat)
    bool has(const QString& name) const;
    static SqlPositional from(const QString& sql);
};

// One query on the AdminPAQ connection: its text, typed parameter values, calculated columns and,
// once open, the fetched rows (forward only). It is itself the record set of its current rows, so a
// pipeline bound to it sees every new run; closed, it has no fields and no rows.
class TQueryAdminPaq : public RecordSet {
public:
    // Binds the calculated columns to the fields of one result (looked up once); the function it
    // returns fills them in the current row from its other columns.
    using Calculo = std::function<void(QueryRows& rows)> (*)(const RecordSet& shape);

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
    void setCalculation(Calculo c) { m_calc = c; }
    // The text set is the standard document text, read in its two parts when it can be.
    void setSplit(const StandardSplit* split) { m_split = split; }
    // Whether the last open read it in its two parts.
    bool readInParts() const { return m_readInParts; }
    // Declared size of result text columns by name (fixed-width columns of the folio query).
    void setTextSize(const QString& column, int size) { m_sizes.push_back({column, size}); }

    bool isOpen() const { return m_rows != nullptr; }
    void close();
    // Also forgets the prepared statement (before its connection closes).
    void release();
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
    Calculo m_calc = nullptr;
    std::unique_ptr<QueryRows> m_rows;
    std::unique_ptr<QueryRows> m_closed;
    // The last shapes read, kept for their name index while the fields stay the same.
    std::shared_ptr<const MemoryRecordSet> m_shape, m_headerShape;
    // The statement stays prepared while the text and the connection stay the same.
    std::unique_ptr<OdbcStatement> m_prepared;
    bool m_isPrepared = false;
    const StandardSplit* m_split = nullptr;
    bool m_readInParts = false;
    std::unique_ptr<OdbcStatement> m_header, m_lines; // of the split text, prepared on first use
};

// Adds a calculated column to the query unless it has one of that name. Kinds: Text (size
// characters), Integer, Boolean, Float. Failures are logged, never passed on.
void AgregaCampo(TQueryAdminPaq& query, const QString& name, int size, FieldKind kind, RunLog& log);

// The registry value "Tipodoc" as the TipoDomDoc parameter: a whole number, 0 otherwise.
int TipoDomDocDeTexto(const QString& tipodoc);

// The folio as the cfolio parameter; throws ConversionError when it is not a whole number.
int FolioDeTexto(const QString& folio);

class TAdminPaq {
public:
    explicit TAdminPaq(RunLog& log);
    ~TAdminPaq();
    TAdminPaq(const TAdminPaq&) = delete;
    TAdminPaq& operator=(const TAdminPaq&) = delete;

    // Points the connection at the ODBC data source `alias`; it opens again with the next query.
    void DireccionaODBC(const QString& alias);
    QString alias() const;
    // The name of the connection ("Paso" for the first one of the process).
    const QString& connectionName() const { return m_connection; }
    // Closes the queries and the connection.
    void Cierra();

    // The rows of one document, open on the first row (empty when there is no such document).
    // consulta: the document type's replacement text (empty: the standard text).
    TQueryAdminPaq& LeeDatosAdminPaq(const QString& serie, const QString& folio, const QString& concepto,
                                     const QString& consulta = {}, int tipoDomDoc = 0);
    // The same, with TipoDomDoc read while the parameter is set: a failure to read it is logged like a
    // text without the parameter, and the query still runs.
    TQueryAdminPaq& LeeDatosAdminPaq(const QString& serie, const QString& folio, const QString& concepto,
                                     const QString& consulta, const std::function<int()>& tipoDomDoc);
    TQueryAdminPaq& QueryDatosDocumentos() { return m_datos; }

    // Series and folio of every document of a concept dated `desde` or later, by folio.
    TQueryAdminPaq& LeeFolios(const QString& concepto, const QDate& desde);
    TQueryAdminPaq& QueryFolios() { return m_folios; }

    // Free SQL as typed, no parameters: with a result set, or executed as a statement.
    TQueryAdminPaq& Consulta(const QString& sql);
    void Ejecuta(const QString& sql);

    static const QString& TextoQueryDatosDocumentos();
    static const QString& TextoQueryFolios();
    // The 228 selected columns of the standard text, in select order.
    static const QStringList& ColumnasQueryDatosDocumentos();

private:
    QString ensureOpen();
    // The connection as the calling thread may use it: Qt ties a connection to the thread that added
    // it, so one added on another thread is dropped and added again here, on the same data source.
    QSqlDatabase conexion();
    void agregaConexion();

    RunLog& m_log;
    QString m_connection;
    QString m_alias;
    QThread* m_hilo = nullptr;
    TQueryAdminPaq m_datos{QStringLiteral("QueryDatosDocumentos")};
    TQueryAdminPaq m_folios{QStringLiteral("QueryFolios")};
    TQueryAdminPaq m_querys{QStringLiteral("QueryQuerys")};
};

} // namespace brevant::adminpaq
