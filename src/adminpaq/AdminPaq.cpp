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
int gConnections = 0;
} // namespace

DbError sqlFailure(const QString& what, const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    const QString driver = e.driverText().trimmed();
    if (text.isEmpty())
        text = driver;
    else if (!driver.isEmpty() && !text.contains(driver))
        text += QStringLiteral(" (") + driver + QLatin1Char(')');
    return DbError(what + QStringLiteral(": ") + text, e.nativeErrorCode(), driver);
}

int TipoDomDocDeTexto(const QString& tipodoc)
{
    bool ok = false;
    const int v = tipodoc.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

int FolioDeTexto(const QString& folio)
{
    bool ok = false;
    const int v = folio.trimmed().toInt(&ok, 10);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' no es un número entero válido").arg(folio));
    return v;
}

// ---- TAdminPaq

TAdminPaq::TAdminPaq(RunLog& log) : m_log(log)
{
    m_connection = gConnections++ == 0 ? QStringLiteral("Paso") : QStringLiteral("Paso%1").arg(gConnections);
    while (QSqlDatabase::contains(m_connection))
        m_connection = QStringLiteral("Paso%1").arg(++gConnections);
    agregaConexion();
    m_datos.setCalculation(&calculaDatosDocumentos);
    m_folios.setSql(TextoQueryFolios());
    m_folios.setTextSize(QStringLiteral("mgw10008_cseriedo01"), 11);
}

void TAdminPaq::agregaConexion()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connection);
    db.setUserName(QString());
    db.setPassword(QString());
    db.setDatabaseName(m_alias);
    m_hilo = QThread::currentThread();
}

QSqlDatabase TAdminPaq::conexion()
{
    if (m_hilo != QThread::currentThread()) {
        for (TQueryAdminPaq* q : {&m_datos, &m_folios, &m_querys}) {
            q->close();
            q->release();
        }
        QSqlDatabase::removeDatabase(m_connection);
        agregaConexion();
    }
    return QSqlDatabase::database(m_connection, false);
}

TAdminPaq::~TAdminPaq()
{
    Cierra();
    QSqlDatabase::removeDatabase(m_connection);
}

void TAdminPaq::Cierra()
{
    for (TQueryAdminPaq* q : {&m_datos, &m_folios, &m_querys}) {
        q->close();
        q->release();
    }
    QSqlDatabase db = conexion();
    if (db.isOpen())
        db.close();
}

void TAdminPaq::DireccionaODBC(const QString& alias)
{
    m_log.EscribeLog(QStringLiteral("Inicia direccionamiento ODBC"));
    Cierra();
    m_alias = alias;
    QSqlDatabase db = conexion();
    db.setDatabaseName(alias);
    m_log.EscribeLog(QStringLiteral("Termina direccionamiento ODBC"));
}

QString TAdminPaq::alias() const
{
    return m_alias;
}

QString TAdminPaq::ensureOpen()
{
    QSqlDatabase db = conexion();
    if (!db.isValid())
        throw DbError(QStringLiteral("No está disponible el controlador ODBC (QODBC)"));
    if (!db.isOpen() && !db.open(QString(), QString())) {
        const QString what = QStringLiteral("No se pudo conectar con el origen de datos ODBC '%1'").arg(db.databaseName());
        QString state;
        const QString diag = odbcConnectDiagnostics(db.databaseName(), &state);
        if (diag.isEmpty())
            throw sqlFailure(what, db.lastError());
        throw DbError(what + QStringLiteral(": ") + diag, state, diag);
    }
    return m_connection;
}

TQueryAdminPaq& TAdminPaq::LeeDatosAdminPaq(const QString& serie, const QString& folio, const QString& concepto,
                                            const QString& consulta, int tipoDomDoc)
{
    return LeeDatosAdminPaq(serie, folio, concepto, consulta, std::function<int()>([tipoDomDoc] { return tipoDomDoc; }));
}

TQueryAdminPaq& TAdminPaq::LeeDatosAdminPaq(const QString& serie, const QString& folio, const QString& concepto,
                                            const QString& consulta, const std::function<int()>& tipoDomDoc)
{
    m_log.EscribeLog(QStringLiteral("Inicia Lectura Datos AdminPAQ"));
    m_datos.close();
    const bool standard = consulta.trimmed().isEmpty();
    m_datos.setSql(standard ? TextoQueryDatosDocumentos() : consulta);
    m_datos.setSplit(standard ? &standardSplit() : nullptr);
    m_datos.setParam(QStringLiteral("cserie"), serie);
    m_datos.setParam(QStringLiteral("cfolio"), FolioDeTexto(folio));
    m_datos.setParam(QStringLiteral("CCODIGOC01"), concepto);
    if (m_datos.hasParam(QStringLiteral("TipoDomDoc"))) {
        try {
            m_datos.setParam(QStringLiteral("TipoDomDoc"), tipoDomDoc ? tipoDomDoc() : 0);
        } catch (const Error&) {
            // A setting that cannot be read counts as an empty one.
            m_log.EscribeLog(QStringLiteral("No existe parametro TipoDomDoc"));
            m_datos.setParam(QStringLiteral("TipoDomDoc"), 0);
        }
    } else {
        m_log.EscribeLog(QStringLiteral("No existe parametro TipoDomDoc"));
    }

    m_datos.clearCalculated();
    AgregaCampo(m_datos, QStringLiteral("DescripcionLargaProducto"), 255, FieldKind::Text, m_log);
    AgregaCampo(m_datos, QStringLiteral("NombreLargoCliente"), 255, FieldKind::Text, m_log);
    AgregaCampo(m_datos, QStringLiteral("facturacsubtotal"), 0, FieldKind::Float, m_log);
    AgregaCampo(m_datos, QStringLiteral("ImporteconLetra"), 255, FieldKind::Text, m_log);
    AgregaCampo(m_datos, QStringLiteral("ImporteconLetraIngles"), 255, FieldKind::Text, m_log);
    try {
        m_datos.open(ensureOpen());
    } catch (const Error& e) {
        m_log.EscribeLog(e.message());
        m_datos.open(ensureOpen());
    }
    m_log.EscribeLog(QStringLiteral("Termina Lectura Datos AdminPAQ"));
    return m_datos;
}

TQueryAdminPaq& TAdminPaq::LeeFolios(const QString& concepto, const QDate& desde)
{
    m_folios.close();
    m_folios.setParam(QStringLiteral("CCODIGOC01"), concepto);
    m_folios.setParam(QStringLiteral("cFecha"), desde);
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

void TAdminPaq::Ejecuta(const QString& sql)
{
    m_querys.close();
    QSqlQuery q(QSqlDatabase::database(ensureOpen(), false));
    if (!q.exec(sql))
        throw sqlFailure(m_querys.name(), q.lastError());
}

} // namespace brevant::adminpaq
