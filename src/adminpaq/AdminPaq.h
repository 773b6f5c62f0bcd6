#pragma once
// The AdminPAQ source: the ODBC connection "Paso" to a company's AdminPAQ database, the document
// query with its calculated columns, the folio query and free SQL. The database is only read.
#include "adminpaq/QueryAdminPaq.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace brevant {
class RunLog;
}

class QSqlDatabase;
class QThread;

namespace brevant::adminpaq {

// The registry value "Tipodoc" as the TipoDomDoc parameter: a whole number, 0 otherwise.
int TipoDomDocFromText(const QString& tipodoc);

// The folio as the cfolio parameter; throws ConversionError when it is not a whole number.
int folioFromText(const QString& folio);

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
    void Close();

    // The rows of one document, open on the first row (empty when there is no such document).
    // query: the document type's replacement text (empty: the standard text).
    TQueryAdminPaq& LeeDatosAdminPaq(const QString& serie, const QString& folio, const QString& conceptCode,
                                     const QString& query = {}, int tipoDomDoc = 0);
    // The same, with TipoDomDoc read while the parameter is set: a failure to read it is logged like a
    // text without the parameter, and the query still runs.
    TQueryAdminPaq& LeeDatosAdminPaq(const QString& serie, const QString& folio, const QString& conceptCode,
                                     const QString& query, const std::function<int()>& tipoDomDoc);
    TQueryAdminPaq& QueryDatosDocumentos() { return m_data; }

    // Series and folio of every document of a concept dated `from` or later, by folio.
    TQueryAdminPaq& readFolios(const QString& conceptCode, const QDate& from);
    TQueryAdminPaq& QueryFolios() { return m_folios; }

    // Free SQL as typed, no parameters: with a result set, or executed as a statement.
    TQueryAdminPaq& Consulta(const QString& sql);
    void execute(const QString& sql);

    static const QString& QueryDatosDocumentosText();
    static const QString& QueryFoliosText();
    // The 228 selected columns of the standard text, in select order.
    static const QStringList& QueryDatosDocumentosColumns();

private:
    QString ensureOpen();
    // The connection as the calling thread may use it: Qt ties a connection to the thread that added
    // it, so one added on another thread is dropped and added again here, on the same data source.
    QSqlDatabase connection();
    void addConnection();

    RunLog& m_log;
    QString m_connection;
    QString m_alias;
    QThread* m_thread = nullptr;
    TQueryAdminPaq m_data{QStringLiteral("QueryDatosDocumentos")};
    TQueryAdminPaq m_folios{QStringLiteral("QueryFolios")};
    TQueryAdminPaq m_querys{QStringLiteral("QueryQuerys")};
};

} // namespace brevant::adminpaq
