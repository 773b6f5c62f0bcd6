// The AdminPAQ source: the ODBC connection "Paso" and the operations on it.
#include "adminpaq/AdminPaq.h"
#include "adminpaq/AdminPaq_p.h"
#include "adminpaq/OdbcStatement.h"

#include "core/Error.h"
#include "core/RunLog.h"

#include <QSqlDatabase>
#include <QThread>
#include <QSqlError>
#include <QSqlQuery>

namespace brevant::adminpaq {

namespace {
// Counts the connection names handed out in this process and is not lowered when a TAdminPaq goes
// away, so later objects get higher numbers.
int gConnections = 0;
} // namespace

DbError sqlFailure(const QString& what, const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    const QString driver = e.driverText().trimmed();
    // With database text "X" and driver text "Y" the result is "X (Y)"; a driver text already
    // contained in X is not repeated, and an empty X is replaced by Y.
    if (text.isEmpty())
        text = driver;
    else if (!driver.isEmpty() && !text.contains(driver))
        text += QStringLiteral(" (") + driver + QLatin1Char(')');
    return DbError(what + QStringLiteral(": ") + text, e.nativeErrorCode(), driver);
}

int TipoDomDocFromText(const QString& tipodoc)
{
    bool ok = false;
    const int v = tipodoc.trimmed().toInt(&ok, 10);
    // " 4 " gives 4; an empty text, "4a" or a number too large for an int gives 0.
    return ok ? v : 0;
}

int folioFromText(const QString& folio)
{
    bool ok = false;
    const int v = folio.trimmed().toInt(&ok, 10);
    // An empty or overflowing folio throws as well: falling back to 0 would search for a different
    // document.
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' no es un número entero válido").arg(folio));
    return v;
}

// ---- TAdminPaq

TAdminPaq::TAdminPaq(RunLog& log) : m_log(log)
{
    // The counter is raised before the second name is built, so the names run "Paso", "Paso2",
    // "Paso3". The loop below skips names that are already registered with Qt.
    m_connection = gConnections++ == 0 ? QStringLiteral("Paso") : QStringLiteral("Paso%1").arg(gConnections);
    while (QSqlDatabase::contains(m_connection))
        m_connection = QStringLiteral("Paso%1").arg(++gConnections);
    addConnection();
    m_data.setCalculation(&computeDocumentData);
    m_folios.setSql(QueryFoliosText());
    m_folios.setTextSize(QStringLiteral("mgw10008_cseriedo01"), 11);
}

void TAdminPaq::addConnection()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connection);
    db.setUserName(QString());
    db.setPassword(QString());
    db.setDatabaseName(m_alias);
    // Recorded together with the registration, because connection() compares it with the calling
    // thread to decide whether the connection has to be added again.
    m_thread = QThread::currentThread();
}

QSqlDatabase TAdminPaq::connection()
{
    if (m_thread != QThread::currentThread()) {
        // The queries must let go of the connection before removeDatabase, since Qt invalidates
        // queries that still use it. Results that were open on the other thread are lost here.
        for (TQueryAdminPaq* q : {&m_data, &m_folios, &m_querys}) {
            q->close();
            q->release();
        }
        QSqlDatabase::removeDatabase(m_connection);
        addConnection();
    }
    // The false keeps Qt from opening the connection by itself, which leaves opening and its error
    // report to ensureOpen.
    return QSqlDatabase::database(m_connection, false);
}

TAdminPaq::~TAdminPaq()
{
    // Close holds its QSqlDatabase copy in a local variable, so that copy is gone when
    // removeDatabase runs.
    Close();
    QSqlDatabase::removeDatabase(m_connection);
}

void TAdminPaq::Close()
{
    for (TQueryAdminPaq* q : {&m_data, &m_folios, &m_querys}) {
        q->close();
        q->release();
    }
    QSqlDatabase db = connection();
    if (db.isOpen())
        db.close();
}

void TAdminPaq::DireccionaODBC(const QString& alias)
{
    m_log.EscribeLog(QStringLiteral("Inicia direccionamiento ODBC"));
    // A new data source name takes effect when the connection opens, so an open one has to be
    // closed first.
    Close();
    m_alias = alias;
    QSqlDatabase db = connection();
    db.setDatabaseName(alias);
    m_log.EscribeLog(QStringLiteral("Termina direccionamiento ODBC"));
}

QString TAdminPaq::alias() const
{
    return m_alias;
}

QString TAdminPaq::ensureOpen()
{
    QSqlDatabase db = connection();
    // An invalid connection means that Qt could not load the QODBC driver plugin.
    if (!db.isValid())
        throw DbError(QStringLiteral("No está disponible el controlador ODBC (QODBC)"));
    if (!db.isOpen() && !db.open(QString(), QString())) {
        const QString what = QStringLiteral("No se pudo conectar con el origen de datos ODBC '%1'").arg(db.databaseName());
        QString state;
        // Connects a second time, outside Qt, to collect the driver's full messages. If that
        // attempt yields no text, Qt's own last error is reported instead.
        const QString diag = odbcConnectDiagnostics(db.databaseName(), &state);
        if (diag.isEmpty())
            throw sqlFailure(what, db.lastError());
        throw DbError(what + QStringLiteral(": ") + diag, state, diag);
    }
    return m_connection;
}

TQueryAdminPaq& TAdminPaq::LeeDatosAdminPaq(const QString& serie, const QString& folio, const QString& conceptCode,
                                            const QString& query, int tipoDomDoc)
{
    return LeeDatosAdminPaq(serie, folio, conceptCode, query, std::function<int()>([tipoDomDoc] { return tipoDomDoc; }));
}

TQueryAdminPaq& TAdminPaq::LeeDatosAdminPaq(const QString& serie, const QString& folio, const QString& conceptCode,
                                            const QString& query, const std::function<int()>& tipoDomDoc)
{
    m_log.EscribeLog(QStringLiteral("Inicia Lectura Datos AdminPAQ"));
    m_data.close();
    // A replacement text of nothing but blanks also selects the standard text. The split goes with
    // the standard text alone, because its column positions describe that text.
    const bool standard = query.trimmed().isEmpty();
    m_data.setSql(standard ? QueryDatosDocumentosText() : query);
    m_data.setSplit(standard ? &standardSplit() : nullptr);
    m_data.setParam(QStringLiteral("cserie"), serie);
    // Stands outside the try blocks, so a folio that is not a number reaches the caller before any
    // query is opened.
    m_data.setParam(QStringLiteral("cfolio"), folioFromText(folio));
    m_data.setParam(QStringLiteral("CCODIGOC01"), conceptCode);
    if (m_data.hasParam(QStringLiteral("TipoDomDoc"))) {
        try {
            m_data.setParam(QStringLiteral("TipoDomDoc"), tipoDomDoc ? tipoDomDoc() : 0);
        } catch (const Error&) {
            // A setting that cannot be read counts as an empty one.
            m_log.EscribeLog(QStringLiteral("No existe parametro TipoDomDoc"));
            m_data.setParam(QStringLiteral("TipoDomDoc"), 0);
        }
    } else {
        m_log.EscribeLog(QStringLiteral("No existe parametro TipoDomDoc"));
    }

    // AgregaCampo ignores a name that is already present, so the list is emptied to define the
    // five columns afresh. Their names must match kFilledNames, by which DocumentData finds the
    // columns to fill.
    m_data.clearCalculated();
    AgregaCampo(m_data, QStringLiteral("DescripcionLargaProducto"), 255, FieldKind::Text, m_log);
    AgregaCampo(m_data, QStringLiteral("NombreLargoCliente"), 255, FieldKind::Text, m_log);
    AgregaCampo(m_data, QStringLiteral("facturacsubtotal"), 0, FieldKind::Float, m_log);
    AgregaCampo(m_data, QStringLiteral("ImporteconLetra"), 255, FieldKind::Text, m_log);
    AgregaCampo(m_data, QStringLiteral("ImporteconLetraIngles"), 255, FieldKind::Text, m_log);
    try {
        // A first failure is logged and the whole step, connecting included, is tried once more; a
        // second failure goes to the caller.
        m_data.open(ensureOpen());
    } catch (const Error& e) {
        m_log.EscribeLog(e.message());
        m_data.open(ensureOpen());
    }
    m_log.EscribeLog(QStringLiteral("Termina Lectura Datos AdminPAQ"));
    return m_data;
}

TQueryAdminPaq& TAdminPaq::readFolios(const QString& conceptCode, const QDate& from)
{
    m_folios.close();
    m_folios.setParam(QStringLiteral("CCODIGOC01"), conceptCode);
    m_folios.setParam(QStringLiteral("cFecha"), from);
    m_folios.open(ensureOpen());
    return m_folios;
}

TQueryAdminPaq& TAdminPaq::Consulta(const QString& sql)
{
    m_querys.close();
    const QString connection = ensureOpen();
    // Free SQL goes to the connection as typed: no parameters.
    m_querys.setRawSql(sql);
    m_querys.open(connection);
    return m_querys;
}

void TAdminPaq::execute(const QString& sql)
{
    m_querys.close();
    // Runs in a query object of its own; m_querys serves here for its name in the error message,
    // after its result has been closed.
    QSqlQuery q(QSqlDatabase::database(ensureOpen(), false));
    if (!q.exec(sql))
        throw sqlFailure(m_querys.name(), q.lastError());
}

} // namespace brevant::adminpaq
