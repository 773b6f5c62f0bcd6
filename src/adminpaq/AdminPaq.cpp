#include "adminpaq/AdminPaq.h"

#include "adminpaq/OdbcStatement.h"

#include "core/Error.h"
#include "core/RunLog.h"
#include "numwords/CantidadConLetra.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlDriver>
#include <QSqlQuery>

namespace brevant {
namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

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

// The selected columns of the standard document query: source, then its columns in select order.
struct Fuente {
    const char* source;
    const char* columns;
};

const Fuente kColumnas[] = {
    {"MGW10008", "cseriedo01 cfolio cfecha crazonso01 crfc cfechave01 cfechapr01 cfechaen01 cfechaul01 ctipocam01 "
                 "creferen01 cobserva01 cnatural01 cplantilla cafectado ccancelado cdevuelto cneto cimpuesto1 "
                 "cimpuesto2 cimpuesto3 cretenci01 cretenci02 cdescuen01 cdescuen02 cdescuen03 cgasto1 cgasto2 "
                 "cgasto3 ctotal cpendiente ctotalun01 cdescuen04 cporcent01 cporcent02 ctextoex01 ctextoex02 "
                 "ctextoex03 cfechaex01 cimporte01 cimporte02 cimporte03 cimporte04 cdestina01 cnumerog01 "
                 "cmensaje01 ccuentam01 cnumeroc01 cpeso cunidade01 ctipocamca cescfd ctienecfd"},
    {"MGW10002", "ccodigoc01 crazonso01 cfechaalta crfc ccurp cdencome01 creplegal cdescuen01 cdescuen02 climitec01 "
                 "cdiascre01 cdescuen03 cdiaspro01 cinteres01 climitec02 cdiascre02 ctiempoe01 ctextoex01 "
                 "ctextoex02 ctextoex03 cfechaex01 cimporte01 cimporte02 cimporte03 cimporte04 cemail1 cemail2 "
                 "cemail3 ctextoex04"},
    {"MGW10010", "cnumerom01 cunidades cunidade01 cunidade02 cprecio cprecioc01 ccostoca01 ccostoes01 cneto "
                 "cimpuesto1 cporcent01 cimpuesto2 cporcent02 cimpuesto3 cporcent03 cretenci01 cporcent04 "
                 "cporcent05 cporcent06 cporcent07 cporcent08 cporcent09 cporcent10 cretenci02 cdescuen01 "
                 "cdescuen02 cdescuen03 cdescuen04 ctotal cporcent11 creferen01 cobserva01 cfecha cmovtooc01 "
                 "cunidade03 cunidade04 ctipotra01 ctextoex01 ctextoex02 ctextoex03 cfechaex01 cimporte01 "
                 "cimporte02 cimporte03 cimporte04 cgtomovto ccomventa cnumconsol"},
    {"MGW10005", "ccodigop01 cnombrep01 CDESCRIP01 CTEXTOEX01 CTEXTOEX02 CTEXTOEX03"},
    {"MGW10034", "CNOMBREM01 CPLURAL CDESCRIP01"},
    {"MGW10001", "CCODIGOA01 CNOMBREA01"},
    {"MGW10011", "CNOMBREC01 CNUMEROE01 CNUMEROI01 CCOLONIA CCODIGOP01 CEMAIL CPAIS CESTADO CCIUDAD CTEXTOEX01 "
                 "CMUNICIPIO CSUCURSAL"},
    {"DomEntrega", "CNOMBREC01 CNUMEROE01 CNUMEROI01 CCOLONIA CCODIGOP01 CEMAIL CPAIS CESTADO CCIUDAD CTEXTOEX01 "
                   "CMUNICIPIO CSUCURSAL"},
    {"DomDocumento", "CNOMBREC01 CNUMEROE01 CNUMEROI01 CCOLONIA CCODIGOP01 CEMAIL CPAIS CESTADO CCIUDAD "
                     "CTEXTOEX01 CMUNICIPIO CSUCURSAL"},
    {"MGW10032", "CNUMEROS01 CNUMEROL01 CFECHACA01 CFECHAFA01 CPEDIMENTO CADUANA CFECHAPE01 CNUMADUANA"},
    {"MGW10026", "CIDUNIDAD CNOMBREU01"},
    {"MGW10003", "CCODIGOA01 CNOMBREA01"},
    {"MGW10026", "CABREVIA01"},
    {"MGW10010", "CIDMOVIM01"},
    {"MGW10015", "CCANTIDA01"},
    {"MGW10025", "CNUMEROL01 CFECHACA01 CFECHAFA01 CPEDIMENTO CADUANA CFECHAPE01 CNUMADUANA"},
    {"MGW10005", "cimpuesto1 cprecio1 cprecio2 cprecio3 cprecio4 cprecio5 cprecio6 cprecio7 cprecio8 cprecio9 "
                 "cprecio10"},
    {"Mgw10005Paquetes", "ccodigop01 cnombrep01 CDESCRIP01 CTEXTOEX01 CTEXTOEX02 CTEXTOEX03"},
    {"MGW10011", "CTELEFONO1"},
    {"DomEntrega", "CTELEFONO1"},
    {"DomDocumento", "CTELEFONO1"},
    {"Mgw1002001", "CVALORCL01"},
    {"Mgw1002002", "CVALORCL01"},
    {"Mgw1002003", "CVALORCL01"},
    {"Mgw1002004", "CVALORCL01"},
    {"MGW10003", "CIDVALOR01 CIDVALOR02 CIDVALOR03"},
    {"MGW10005", "CCODALTERN CNOMALTERN"},
};

QString buildStandardText(QStringList* names)
{
    QStringList select;
    for (const Fuente& f : kColumnas) {
        const QString source = QLatin1String(f.source);
        for (const QString& c : QString::fromLatin1(f.columns).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString alias = source + QLatin1Char('_') + c;
            select << QStringLiteral("       %1.%2 %3").arg(source, c, alias);
            if (names)
                *names << alias;
        }
    }
    QString t = QStringLiteral("SELECT distinct\n") + select.join(QStringLiteral(",\n")) + QLatin1Char('\n');
    t += QStringLiteral(
        "FROM MGW10008\n"
        "     INNER JOIN MGW10006 ON MGW10006.cidconce01 = MGW10008.cidconce01\n"
        "     INNER JOIN MGW10002 ON MGW10008.cidclien01 = MGW10002.cidclien01\n"
        "     INNER JOIN MGW10001 ON MGW10008.cidagente = MGW10001.cidagente\n"
        "     INNER JOIN MGW10034 ON MGW10034.cidmoneda = MGW10008.cidmoneda\n"
        "     INNER JOIN MGW10010 ON MGW10008.ciddocum01 = MGW10010.ciddocum01\n"
        "     INNER JOIN MGW10005 ON MGW10005.cidprodu01 = MGW10010.cidprodu01\n"
        "     INNER JOIN MGW10020 Mgw1002001 ON MGW10005.CIDVALOR01 = Mgw1002001.CIDVALOR01\n"
        "     INNER JOIN MGW10020 Mgw1002002 ON MGW10005.CIDVALOR02 = Mgw1002002.CIDVALOR01\n"
        "     INNER JOIN MGW10020 Mgw1002003 ON MGW10005.CIDVALOR03 = Mgw1002003.CIDVALOR01\n"
        "     INNER JOIN MGW10020 Mgw1002004 ON MGW10005.CIDVALOR04 = Mgw1002004.CIDVALOR01\n"
        "     INNER JOIN MGW10003 ON MGW10010.cidalmacen = MGW10003.cidalmacen\n"
        "     INNER JOIN MGW10026 ON MGW10010.cidunidad = MGW10026.cidunidad\n"
        "     LEFT OUTER JOIN MGW10036 mgw10036 ON MGW10010.cidmovim01 = mgw10036.cidmovim01\n"
        "     LEFT OUTER JOIN MGW10032 mgw10032 ON mgw10036.cidserie = mgw10032.cidserie\n"
        "     LEFT OUTER JOIN MGW10028 mgw10028 ON MGW10010.cidmovim01 = mgw10028.cidmovim01\n"
        "     LEFT OUTER JOIN MGW10025 mgw10025 ON mgw10028.cidcapa = mgw10025.cidcapa\n"
        "     LEFT OUTER JOIN MGW10015 mgw10015 ON MGW10010.cidprodu01 = mgw10015.cidpaquete\n"
        "     LEFT OUTER JOIN MGW10005 Mgw10005Paquetes ON mgw10015.cidprodu01 = Mgw10005Paquetes.cidprodu01\n"
        "     LEFT OUTER JOIN MGW10011 MGW10011 ON MGW10011.cidcatal01 = MGW10002.cidclien01\n"
        "                                      and MGW10011.ctipodir01 = 0\n"
        "                                      and MGW10011.ctipocat01 = MGW10002.ctipocli01\n"
        "     LEFT OUTER JOIN MGW10011 DomEntrega ON DomEntrega.cidcatal01 = MGW10002.cidclien01\n"
        "                                      and DomEntrega.ctipodir01 = 1\n"
        "                                      and DomEntrega.ctipocat01 = MGW10002.ctipocli01\n"
        "     LEFT OUTER JOIN MGW10011 DomDocumento ON DomDocumento.cidcatal01 = MGW10008.ciddocum01\n"
        "                                      and DomDocumento.ctipodir01 = :TipoDomDoc\n"
        "                                      and DomDocumento.ctipocat01 = 3\n"
        "WHERE MGW10006.CCODIGOC01 = :CCODIGOC01\n"
        "  and MGW10008.cfolio     = :cfolio\n"
        "  and MGW10008.cseriedo01 = :cserie\n"
        "ORDER BY MGW10010.CIDMOVIM01");
    return t;
}

QString textOf(const MemoryRecordSet& rows, const char* field)
{
    return rows.text(rows.indexOrThrow(QLatin1String(field)));
}

double numberOf(const MemoryRecordSet& rows, const char* field)
{
    const QVariant v = rows.value(rows.indexOrThrow(QLatin1String(field)));
    return v.isNull() ? 0.0 : v.toDouble();
}

void setCalculated(MemoryRecordSet& rows, const char* field, const QVariant& v)
{
    const int i = rows.fieldIndex(QLatin1String(field));
    if (i >= 0 && rows.fields()[i].calculated)
        rows.setValue(i, v);
}

// The five calculated columns of the document query, from the row's own columns.
void calculaDatosDocumentos(MemoryRecordSet& rows)
{
    setCalculated(rows, "DescripcionLargaProducto",
                  textOf(rows, "mgw10005_cnombrep01") + textOf(rows, "mgw10008_cobserva01"));
    setCalculated(rows, "NombreLargoCliente", textOf(rows, "mgw10002_crazonso01") + textOf(rows, "mgw10002_ctextoex01"));
    setCalculated(rows, "facturacsubtotal", numberOf(rows, "mgw10008_cneto") - numberOf(rows, "mgw10008_cdescuen01"));
    // The amount in words depends only on the document: every row of one document has the same.
    struct EnLetra {
        double total = 0;
        QString plural, descripcion;
        QVariant espanol, ingles;
    };
    static thread_local EnLetra last;
    const double total = numberOf(rows, "mgw10008_ctotal");
    const QString plural = textOf(rows, "mgw10034_cplural");
    const QString descripcion = textOf(rows, "mgw10034_cdescrip01");
    if (!last.espanol.isValid() || last.total != total || last.plural != plural || last.descripcion != descripcion) {
        last.total = total;
        last.plural = plural;
        last.descripcion = descripcion;
        last.espanol = CantidadConLetra(10, plural, plural, total, descripcion, descripcion);
        last.ingles = CantidadConLetra(9, plural, plural, total, descripcion, descripcion);
    }
    setCalculated(rows, "ImporteconLetra", last.espanol);
    setCalculated(rows, "ImporteconLetraIngles", last.ingles);
}

int gConnections = 0;

} // namespace

// ---- SqlPositional

bool SqlPositional::has(const QString& name) const
{
    for (const QString& n : order)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

SqlPositional SqlPositional::from(const QString& sql)
{
    SqlPositional r;
    r.text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype j = i + 1;
            while (j < n && sql[j] != close)
                ++j;
            r.text += sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            r.text += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            r.text += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql[i + 1]) &&
                   (i == 0 || (!isNameChar(sql[i - 1]) && sql[i - 1] != QLatin1Char(':')))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            r.order << sql.mid(i + 1, j - i - 1);
            r.text += QLatin1Char('?');
            i = j;
        } else {
            r.text += c;
            ++i;
        }
    }
    return r;
}

// ---- TQueryAdminPaq

TQueryAdminPaq::TQueryAdminPaq(QString name) : m_name(std::move(name)) {}

TQueryAdminPaq::~TQueryAdminPaq() = default;

void TQueryAdminPaq::setSql(const QString& sql)
{
    close();
    m_params.clear();
    if (sql == m_sql && !m_raw)
        return;
    release();
    m_raw = false;
    m_sql = sql;
    m_parsed = SqlPositional::from(sql);
    m_params.clear();
}

void TQueryAdminPaq::setRawSql(const QString& sql)
{
    close();
    release();
    m_raw = true;
    m_sql = sql;
    m_parsed = SqlPositional{sql, {}};
    m_params.clear();
}

void TQueryAdminPaq::setParam(const QString& param, const QVariant& value)
{
    if (!m_parsed.has(param))
        throw Error(QStringLiteral("%1: Parámetro '%2' no encontrado").arg(m_name, param));
    for (auto& p : m_params)
        if (p.first.compare(param, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    m_params.emplace_back(param, value);
}

void TQueryAdminPaq::close()
{
    m_rows.reset();
}

void TQueryAdminPaq::release()
{
    m_prepared.reset();
    m_isPrepared = false;
}

MemoryRecordSet& TQueryAdminPaq::rows()
{
    if (m_rows)
        return *m_rows;
    if (!m_closed)
        m_closed = std::make_unique<MemoryRecordSet>(m_name, std::vector<FieldDef>{});
    return *m_closed;
}

void TQueryAdminPaq::open(const QString& connection)
{
    close();
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (m_prepared) {
        const QVariant h = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
        if (!h.isValid() || *static_cast<void* const*>(h.constData()) != m_prepared->connection())
            release(); // the connection was opened again
    }
    if (!m_prepared)
        m_prepared = std::make_unique<OdbcStatement>(db, m_name);
    OdbcStatement& st = *m_prepared;
    try {
        if (m_raw || m_parsed.order.isEmpty()) {
            st.execDirect(m_parsed.text);
        } else {
            if (!m_isPrepared) {
                st.prepare(m_parsed.text);
                m_isPrepared = true;
            }
            std::vector<QVariant> values;
            values.reserve(m_parsed.order.size());
            for (const QString& name : m_parsed.order) {
                const QVariant* v = nullptr;
                for (const auto& p : m_params)
                    if (p.first.compare(name, Qt::CaseInsensitive) == 0)
                        v = &p.second;
                if (!v)
                    throw Error(QStringLiteral("%1: el parámetro '%2' no tiene valor").arg(m_name, name));
                values.push_back(*v);
            }
            st.execute(values);
            m_lastValues = std::move(values);
        }
    } catch (const DbError&) {
        release();
        throw;
    }

    std::vector<FieldDef> defs = st.columns();
    for (FieldDef& d : defs)
        for (const auto& s : m_sizes)
            if (s.first.compare(d.name, Qt::CaseInsensitive) == 0)
                d.size = s.second;
    const int columns = int(defs.size());
    auto rows = std::make_unique<MemoryRecordSet>(m_name, std::move(defs));
    bool anyCalculated = false;
    for (const FieldDef& c : m_calculated) {
        if (rows->fieldIndex(c.name) >= 0)
            continue; // a result column of that name stays the query's own
        rows->addField(c);
        anyCalculated = true;
    }
    if (columns > 0) {
        const auto calculate = [&] {
            if (anyCalculated && m_calc)
                m_calc(*rows);
        };
        const OdbcStatement::Blocks read = st.readBlocks(*rows, calculate);
        if (read == OdbcStatement::Blocks::Again) {
            // Value by value, from the start: the statement runs again.
            rows->clear();
            if (m_raw || m_parsed.order.isEmpty())
                st.execDirect(m_parsed.text);
            else
                st.execute(m_lastValues);
        }
        if (read != OdbcStatement::Blocks::Read) {
            while (st.fetch()) {
                rows->appendRow();
                for (int i = 0; i < columns; ++i)
                    rows->setValue(i, st.value(i));
                calculate();
            }
        }
    }
    st.closeCursor();
    rows->first();
    m_rows = std::move(rows);
}

void AgregaCampo(TQueryAdminPaq& query, const QString& name, int size, FieldKind kind, RunLog& log)
{
    try {
        for (const FieldDef& d : query.calculated())
            if (d.name.compare(name, Qt::CaseInsensitive) == 0)
                return;
        FieldDef d;
        switch (kind) {
        case FieldKind::Text:
            d.size = size;
            break;
        case FieldKind::Integer:
        case FieldKind::Boolean:
        case FieldKind::Float:
            break;
        default:
            log.EscribeLog(QStringLiteral("Tipo de campo no contemplado: "));
            return;
        }
        d.kind = kind;
        d.name = name;
        d.label = name;
        d.calculated = true;
        query.addCalculated(d);
    } catch (const Error& e) {
        log.EscribeLog(e.message());
    } catch (const std::exception& e) {
        log.EscribeLog(QString::fromLocal8Bit(e.what()));
    }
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
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connection);
    db.setUserName(QString());
    db.setPassword(QString());
    m_datos.setCalculation(&calculaDatosDocumentos);
    m_folios.setSql(TextoQueryFolios());
    m_folios.setTextSize(QStringLiteral("mgw10008_cseriedo01"), 11);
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
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (db.isOpen())
        db.close();
}

void TAdminPaq::DireccionaODBC(const QString& alias)
{
    m_log.EscribeLog(QStringLiteral("Inicia direccionamiento ODBC"));
    Cierra();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    db.setDatabaseName(alias);
    m_log.EscribeLog(QStringLiteral("Termina direccionamiento ODBC"));
}

QString TAdminPaq::alias() const
{
    return QSqlDatabase::database(m_connection, false).databaseName();
}

QString TAdminPaq::ensureOpen()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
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
    m_datos.setSql(consulta.trimmed().isEmpty() ? TextoQueryDatosDocumentos() : consulta);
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

const QString& TAdminPaq::TextoQueryDatosDocumentos()
{
    static const QString text = buildStandardText(nullptr);
    return text;
}

const QStringList& TAdminPaq::ColumnasQueryDatosDocumentos()
{
    static const QStringList names = [] {
        QStringList n;
        buildStandardText(&n);
        return n;
    }();
    return names;
}

const QString& TAdminPaq::TextoQueryFolios()
{
    static const QString text = QStringLiteral("SELECT MGW10008.cseriedo01 MGW10008_cseriedo01,\n"
                                               "       MGW10008.cfolio MGW10008_cfolio\n"
                                               "FROM mgw10008,\n"
                                               "     MGW10006\n"
                                               "WHERE MGW10006.CIDCONCE01 = MGW10008.cidconce01\n"
                                               "  and MGW10006.CCODIGOC01 = :CCODIGOC01\n"
                                               "  and MGW10008.cfecha     >= :cFecha\n"
                                               "Order by MGW10008.cfolio");
    return text;
}

} // namespace brevant
