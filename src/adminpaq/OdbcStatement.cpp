#include "adminpaq/OdbcStatement.h"

#include "core/Error.h"
#include "core/Platform_odbc.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>

namespace brevant::adminpaq {

struct OdbcStatement::Impl {
    // Parameter buffers live until the next execution.
    std::vector<QByteArray> texts;
    std::vector<SQLINTEGER> ints;
    std::vector<SQLBIGINT> bigs;
    std::vector<double> doubles;
    std::vector<SQL_DATE_STRUCT> dates;
    std::vector<SQLLEN> lengths;
    std::vector<char> buffer = std::vector<char>(4096);
    // Bound buffers of one block of rows, column by column, kept between executions.
    struct Bound {
        SQLSMALLINT ctype = SQL_C_CHAR;
        SQLLEN width = 0; // bytes per row
        std::unique_ptr<char[]> data;
        std::unique_ptr<SQLLEN[]> ind;
    };
    std::vector<Bound> bound;
    std::vector<SQLUSMALLINT> status;
    SQLULEN fetched = 0;
};

namespace {

SQLHSTMT stmt(void* h)
{
    return static_cast<SQLHSTMT>(h);
}

bool ok(SQLRETURN r)
{
    return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

// The diagnostics of a handle: "[SQLSTATE] text" lines.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, QString* firstState)
{
    QStringList out;
    for (SQLSMALLINT i = 1; i < 10; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[1024] = {};
        SQLSMALLINT len = 0;
        if (!ok(SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &len)))
            break;
        const QString s = QString::fromLocal8Bit(reinterpret_cast<const char*>(state));
        if (firstState && firstState->isEmpty())
            *firstState = s;
        out << QStringLiteral("[%1] %2").arg(s, QString::fromLocal8Bit(reinterpret_cast<const char*>(text)).trimmed());
    }
    return out.join(QStringLiteral("; "));
}

FieldKind kindOf(SQLSMALLINT type)
{
    switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
        return FieldKind::Integer;
    case SQL_BIT:
        return FieldKind::Boolean;
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return FieldKind::Float;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return FieldKind::Date;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return FieldKind::DateTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return FieldKind::Memo;
    default:
        return FieldKind::Text;
    }
}

} // namespace

QString odbcConnectDiagnostics(const QString& dataSource, QString* firstState)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return {};
    QString out;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        // the connection string QODBC builds from a data source name
        QByteArray conn = (dataSource.contains(QLatin1Char('=')) ? dataSource : QStringLiteral("DSN=") + dataSource).toLocal8Bit();
        SQLSMALLINT len = 0;
        if (ok(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(conn.data()), SQLSMALLINT(conn.size()), nullptr, 0,
                                &len, SQL_DRIVER_NOPROMPT)))
            SQLDisconnect(dbc);
        else
            out = diagnostics(SQL_HANDLE_DBC, dbc, firstState);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return out;
}

OdbcStatement::OdbcStatement(const QSqlDatabase& db, QString what) : m_what(std::move(what)), m_impl(std::make_unique<Impl>())
{
    const QVariant h = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || (qstrcmp(h.typeName(), "SQLHANDLE") != 0 && qstrcmp(h.typeName(), "void*") != 0))
        throw DbError(m_what + QStringLiteral(": la conexión ODBC no está abierta"));
    m_dbc = *static_cast<SQLHANDLE const*>(h.constData());
    SQLHANDLE s = SQL_NULL_HSTMT;
    if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(m_dbc), &s))) {
        QString state;
        const QString text = diagnostics(SQL_HANDLE_DBC, static_cast<SQLHDBC>(m_dbc), &state);
        throw DbError(m_what + QStringLiteral(": ") + text, state, text);
    }
    m_stmt = s;
}

OdbcStatement::~OdbcStatement()
{
    if (m_stmt)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt(m_stmt));
}

void OdbcStatement::fail(const QString& step)
{
    QString state;
    QString text = diagnostics(SQL_HANDLE_STMT, stmt(m_stmt), &state);
    if (text.isEmpty())
        text = step;
    throw DbError(m_what + QStringLiteral(": ") + text, state, text);
}

void OdbcStatement::prepare(const QString& sql)
{
    QByteArray text = sql.toLocal8Bit();
    if (!ok(SQLPrepare(stmt(m_stmt), reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size()))))
        fail(QStringLiteral("SQLPrepare"));
}

void OdbcStatement::execute(const std::vector<QVariant>& params)
{
    closeCursor();
    Impl& b = *m_impl;
    b.texts.assign(params.size(), {});
    b.ints.assign(params.size(), 0);
    b.bigs.assign(params.size(), 0);
    b.doubles.assign(params.size(), 0);
    b.dates.assign(params.size(), {});
    b.lengths.assign(params.size(), 0);
    for (size_t i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        const SQLUSMALLINT n = SQLUSMALLINT(i + 1);
        SQLRETURN r;
        if (v.isNull()) {
            b.lengths[i] = SQL_NULL_DATA;
            r = SQLBindParameter(stmt(m_stmt), n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &b.lengths[i]);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Bool) {
            b.ints[i] = v.toInt();
            r = SQLBindParameter(stmt(m_stmt), n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b.ints[i], 0, nullptr);
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt) {
            b.bigs[i] = v.toLongLong();
            r = SQLBindParameter(stmt(m_stmt), n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.bigs[i], 0, nullptr);
        } else if (v.typeId() == QMetaType::Double) {
            b.doubles[i] = v.toDouble();
            r = SQLBindParameter(stmt(m_stmt), n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.doubles[i], 0, nullptr);
        } else if (v.typeId() == QMetaType::QDate) {
            const QDate d = v.toDate();
            b.dates[i] = SQL_DATE_STRUCT{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day())};
            r = SQLBindParameter(stmt(m_stmt), n, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &b.dates[i], 0, nullptr);
        } else {
            b.texts[i] = v.toString().toLocal8Bit();
            b.lengths[i] = b.texts[i].size();
            r = SQLBindParameter(stmt(m_stmt), n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                 SQLULEN(qMax<qsizetype>(1, b.texts[i].size())), 0, b.texts[i].data(), b.lengths[i],
                                 &b.lengths[i]);
        }
        if (!ok(r))
            fail(QStringLiteral("SQLBindParameter"));
    }
    const SQLRETURN r = SQLExecute(stmt(m_stmt));
    if (!ok(r) && r != SQL_NO_DATA)
        fail(QStringLiteral("SQLExecute"));
    describe();
}

void OdbcStatement::execDirect(const QString& sql)
{
    closeCursor();
    QByteArray text = sql.toLocal8Bit();
    const SQLRETURN r = SQLExecDirect(stmt(m_stmt), reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size()));
    if (!ok(r) && r != SQL_NO_DATA)
        fail(QStringLiteral("SQLExecDirect"));
    describe();
}

void OdbcStatement::describe()
{
    SQLSMALLINT count = 0;
    if (!ok(SQLNumResultCols(stmt(m_stmt), &count)))
        fail(QStringLiteral("SQLNumResultCols"));
    // The shape of a prepared statement does not change between executions.
    if (!m_columns.empty() && m_columns.size() == size_t(count))
        return;
    m_columns.clear();
    m_types.clear();
    m_sizes.clear();
    m_impl->bound.clear();
    m_noBlocks = false;
    for (SQLSMALLINT c = 1; c <= count; ++c) {
        SQLCHAR name[512] = {};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!ok(SQLDescribeCol(stmt(m_stmt), SQLUSMALLINT(c), name, sizeof name, &nameLen, &type, &size, &digits, &nullable)))
            fail(QStringLiteral("SQLDescribeCol"));
        FieldDef d;
        d.name = QString::fromLocal8Bit(reinterpret_cast<const char*>(name));
        d.label = d.name;
        d.kind = kindOf(type);
        m_columns.push_back(std::move(d));
        m_types.push_back(type);
        m_sizes.push_back(size_t(size));
    }
}

bool OdbcStatement::fetch()
{
    const SQLRETURN r = SQLFetch(stmt(m_stmt));
    if (r == SQL_NO_DATA)
        return false;
    if (!ok(r))
        fail(QStringLiteral("SQLFetch"));
    return true;
}

QVariant OdbcStatement::value(int column)
{
    const SQLUSMALLINT c = SQLUSMALLINT(column + 1);
    SQLLEN ind = 0;
    SQLRETURN r;
    switch (m_columns[column].kind) {
    case FieldKind::Integer: {
        SQLBIGINT v = 0;
        r = SQLGetData(stmt(m_stmt), c, SQL_C_SBIGINT, &v, 0, &ind);
        if (!ok(r))
            fail(QStringLiteral("SQLGetData"));
        if (ind == SQL_NULL_DATA)
            return QVariant(m_types[column] == SQL_BIGINT ? QMetaType::fromType<qlonglong>() : QMetaType::fromType<int>());
        if (m_types[column] == SQL_BIGINT)
            return QVariant(qlonglong(v));
        return QVariant(int(v));
    }
    case FieldKind::Boolean: {
        unsigned char v = 0;
        r = SQLGetData(stmt(m_stmt), c, SQL_C_BIT, &v, 0, &ind);
        if (!ok(r))
            fail(QStringLiteral("SQLGetData"));
        return ind == SQL_NULL_DATA ? QVariant(QMetaType::fromType<bool>()) : QVariant(v != 0);
    }
    case FieldKind::Float: {
        double v = 0;
        r = SQLGetData(stmt(m_stmt), c, SQL_C_DOUBLE, &v, 0, &ind);
        if (!ok(r))
            fail(QStringLiteral("SQLGetData"));
        return ind == SQL_NULL_DATA ? QVariant(QMetaType::fromType<double>()) : QVariant(v);
    }
    case FieldKind::Date: {
        SQL_DATE_STRUCT v{};
        r = SQLGetData(stmt(m_stmt), c, SQL_C_TYPE_DATE, &v, 0, &ind);
        if (!ok(r))
            fail(QStringLiteral("SQLGetData"));
        return ind == SQL_NULL_DATA ? QVariant(QMetaType::fromType<QDate>()) : QVariant(QDate(v.year, v.month, v.day));
    }
    case FieldKind::DateTime: {
        SQL_TIMESTAMP_STRUCT v{};
        r = SQLGetData(stmt(m_stmt), c, SQL_C_TYPE_TIMESTAMP, &v, 0, &ind);
        if (!ok(r))
            fail(QStringLiteral("SQLGetData"));
        if (ind == SQL_NULL_DATA)
            return QVariant(QMetaType::fromType<QDateTime>());
        return QVariant(QDateTime(QDate(v.year, v.month, v.day),
                                  QTime(v.hour, v.minute, v.second, int(v.fraction / 1000000))));
    }
    default: {
        const bool binary = m_columns[column].kind == FieldKind::Memo;
        const SQLSMALLINT ctype = binary ? SQL_C_BINARY : SQL_C_CHAR;
        const SQLLEN terminator = binary ? 0 : 1;
        std::vector<char>& buf = m_impl->buffer;
        QByteArray data;
        for (;;) {
            r = SQLGetData(stmt(m_stmt), c, ctype, buf.data(), SQLLEN(buf.size()), &ind);
            if (r == SQL_NO_DATA)
                break;
            if (!ok(r))
                fail(QStringLiteral("SQLGetData"));
            if (ind == SQL_NULL_DATA)
                return QVariant(binary ? QMetaType::fromType<QByteArray>() : QMetaType::fromType<QString>());
            const SQLLEN room = SQLLEN(buf.size()) - terminator;
            if (r == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind > room)) {
                data.append(buf.data(), room); // more to come
                continue;
            }
            data.append(buf.data(), ind);
            break;
        }
        if (binary)
            return QVariant(data);
        return QVariant(QString::fromLocal8Bit(data));
    }
    }
}

namespace {

constexpr SQLULEN kRowset = 32;
// Wider texts are read value by value: a block of them would take too much room.
constexpr SQLULEN kWidestBound = 1024;

} // namespace

OdbcStatement::Blocks OdbcStatement::readBlocks(QueryRows& rows, const std::function<void()>& onRow,
                                                const std::vector<int>* targets)
{
    if (m_noBlocks)
        return Blocks::Unsupported;
    Impl& im = *m_impl;
    const size_t n = m_columns.size();
    if (im.bound.size() != n) {
        im.bound.clear();
        im.bound.resize(n);
        for (size_t c = 0; c < n; ++c) {
            Impl::Bound& b = im.bound[c];
            switch (m_columns[c].kind) {
            case FieldKind::Integer: b.ctype = SQL_C_SBIGINT; b.width = sizeof(SQLBIGINT); break;
            case FieldKind::Boolean: b.ctype = SQL_C_BIT; b.width = 1; break;
            case FieldKind::Float: b.ctype = SQL_C_DOUBLE; b.width = sizeof(double); break;
            case FieldKind::Date: b.ctype = SQL_C_TYPE_DATE; b.width = sizeof(SQL_DATE_STRUCT); break;
            case FieldKind::DateTime: b.ctype = SQL_C_TYPE_TIMESTAMP; b.width = sizeof(SQL_TIMESTAMP_STRUCT); break;
            case FieldKind::Memo: break;
            default:
                // the declared characters; a longer (or multi-byte) text is caught and read again
                if (m_sizes[c] > 0 && m_sizes[c] <= kWidestBound) {
                    b.ctype = SQL_C_CHAR;
                    b.width = SQLLEN(m_sizes[c]) + 1;
                }
            }
            if (b.width == 0) {
                im.bound.clear();
                m_noBlocks = true;
                return Blocks::Unsupported;
            }
            b.data.reset(new char[size_t(b.width) * kRowset]);
            b.ind.reset(new SQLLEN[kRowset]);
        }
        im.status.assign(kRowset, 0);
    }
    std::vector<int> slot(n);
    for (size_t c = 0; c < n; ++c)
        slot[c] = rows.slotOf(targets ? (*targets)[c] : int(c));
    SQLULEN& fetched = im.fetched;
    auto unbind = [&] {
        SQLFreeStmt(stmt(m_stmt), SQL_UNBIND);
        SQLSetStmtAttr(stmt(m_stmt), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
        SQLSetStmtAttr(stmt(m_stmt), SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(stmt(m_stmt), SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    };
    bool bound = ok(SQLSetStmtAttr(stmt(m_stmt), SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_BIND_BY_COLUMN)), 0)) &&
                 ok(SQLSetStmtAttr(stmt(m_stmt), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRowset), 0)) &&
                 ok(SQLSetStmtAttr(stmt(m_stmt), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) &&
                 ok(SQLSetStmtAttr(stmt(m_stmt), SQL_ATTR_ROW_STATUS_PTR, im.status.data(), 0));
    for (size_t c = 0; bound && c < n; ++c)
        bound = ok(SQLBindCol(stmt(m_stmt), SQLUSMALLINT(c + 1), im.bound[c].ctype, im.bound[c].data.get(),
                              im.bound[c].width, im.bound[c].ind.get()));
    if (!bound) {
        unbind();
        m_noBlocks = true;
        return Blocks::Unsupported;
    }
    std::vector<SQLUSMALLINT>& status = im.status;
    const std::vector<Impl::Bound>& cols = im.bound;
    for (;;) {
        fetched = 0;
        const SQLRETURN r = SQLFetch(stmt(m_stmt));
        if (r == SQL_NO_DATA)
            break;
        if (!ok(r)) {
            QString state;
            const QString text = diagnostics(SQL_HANDLE_STMT, stmt(m_stmt), &state);
            unbind();
            throw DbError(m_what + QStringLiteral(": ") + (text.isEmpty() ? QStringLiteral("SQLFetch") : text), state, text);
        }
        for (SQLULEN i = 0; i < fetched; ++i) {
            if (status[i] == SQL_ROW_NOROW)
                continue;
            if (status[i] == SQL_ROW_ERROR) {
                unbind();
                fail(QStringLiteral("SQLFetch"));
            }
            QVariant* row = rows.appendRow();
            for (size_t c = 0; c < n; ++c) {
                const Impl::Bound& b = cols[c];
                const SQLLEN ind = b.ind[i];
                const char* at = b.data.get() + size_t(b.width) * i;
                QVariant& v = row[slot[c]];
                switch (m_columns[c].kind) {
                case FieldKind::Integer: {
                    const bool big = m_types[c] == SQL_BIGINT;
                    if (ind == SQL_NULL_DATA)
                        v = QVariant(big ? QMetaType::fromType<qlonglong>() : QMetaType::fromType<int>());
                    else if (big)
                        v = QVariant(qlonglong(*reinterpret_cast<const SQLBIGINT*>(at)));
                    else
                        v = QVariant(int(*reinterpret_cast<const SQLBIGINT*>(at)));
                    break;
                }
                case FieldKind::Boolean:
                    v = ind == SQL_NULL_DATA ? QVariant(QMetaType::fromType<bool>()) : QVariant(*at != 0);
                    break;
                case FieldKind::Float:
                    v = ind == SQL_NULL_DATA ? QVariant(QMetaType::fromType<double>()) : QVariant(*reinterpret_cast<const double*>(at));
                    break;
                case FieldKind::Date: {
                    const auto& d = *reinterpret_cast<const SQL_DATE_STRUCT*>(at);
                    v = ind == SQL_NULL_DATA ? QVariant(QMetaType::fromType<QDate>()) : QVariant(QDate(d.year, d.month, d.day));
                    break;
                }
                case FieldKind::DateTime: {
                    const auto& t = *reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(at);
                    if (ind == SQL_NULL_DATA)
                        v = QVariant(QMetaType::fromType<QDateTime>());
                    else
                        v = QVariant(QDateTime(QDate(t.year, t.month, t.day),
                                               QTime(t.hour, t.minute, t.second, int(t.fraction / 1000000))));
                    break;
                }
                default:
                    if (ind == SQL_NULL_DATA) {
                        v = QVariant(QMetaType::fromType<QString>());
                    } else if (ind == SQL_NO_TOTAL || ind >= b.width) {
                        unbind(); // longer than its column says: read again value by value
                        m_noBlocks = true;
                        return Blocks::Again;
                    } else {
                        v = QVariant(QString::fromLocal8Bit(at, qsizetype(ind)));
                    }
                }
            }
            if (onRow)
                onRow();
        }
    }
    unbind();
    return Blocks::Read;
}

OdbcReadTogether::OdbcReadTogether(void* connection) : m_dbc(connection)
{
    const auto dbc = static_cast<SQLHDBC>(m_dbc);
    SQLULEN autocommit = SQL_AUTOCOMMIT_OFF;
    if (ok(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr)) && autocommit == SQL_AUTOCOMMIT_ON)
        m_on = ok(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_OFF)), 0));
}

OdbcReadTogether::~OdbcReadTogether()
{
    if (!m_on)
        return;
    const auto dbc = static_cast<SQLHDBC>(m_dbc);
    // A statement left open keeps the commit from ending the transaction; the rollback does.
    if (!ok(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)))
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_ON)), 0);
}

void OdbcStatement::closeCursor()
{
    SQLFreeStmt(stmt(m_stmt), SQL_CLOSE);
    SQLFreeStmt(stmt(m_stmt), SQL_RESET_PARAMS);
}

} // namespace brevant::adminpaq
