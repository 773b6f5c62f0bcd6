/*
 * Runs SQL directly on the ODBC handle of an open Qt connection and turns the results into
 * QVariant values. A statement is either prepared and then executed with parameters, or executed
 * directly; both ways end in describe, which records the column kinds that the reading methods
 * rely on. Rows then come one at a time through fetch and value, or 32 at a time through
 * readBlocks, which reports when a result has to be read the slower way. OdbcReadTogether places
 * the reads made during its lifetime in one transaction.
 */
#include "adminpaq/OdbcStatement.h"

#include "core/Error.h"
#include "core/Platform_odbc.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>

namespace brevant::adminpaq {

namespace {

// Bound buffers of one column for a block of rows.
struct Bound {
    // The C type the driver converts the column to; it must agree with the type blockValue reads
    // from data.
    SQLSMALLINT ctype = SQL_C_CHAR;
    SQLLEN width = 0; // bytes per row
    // Room for kRowset values, each width bytes after the one before.
    std::unique_ptr<char[]> data;
    // One entry per row: the value's length in bytes, or SQL_NULL_DATA.
    std::unique_ptr<SQLLEN[]> ind;
};

} // namespace

struct OdbcStatement::Impl {
    // Parameter buffers live until the next execution.
    std::vector<QByteArray> texts;
    // Each of these vectors gets one slot per parameter, whatever its type, so parameter i uses
    // index i everywhere. ODBC reads the values through the bound addresses during SQLExecute, so
    // the vectors must not be resized between binding and execution.
    std::vector<SQLINTEGER> ints;
    std::vector<SQLBIGINT> bigs;
    std::vector<double> doubles;
    std::vector<SQL_DATE_STRUCT> dates;
    std::vector<SQLLEN> lengths;
    // Receives the pieces in readLongData and is reused from value to value.
    std::vector<char> buffer = std::vector<char>(4096);
    // Bound buffers of one block of rows, column by column, kept between executions.
    std::vector<Bound> bound;
    // The driver writes one status per row here and the number of rows into fetched. Both are
    // bound by address, so the Impl has to stay in place while blocks are bound.
    std::vector<SQLUSMALLINT> status;
    SQLULEN fetched = 0;

    // Buffers for every column; false (and none) when a column cannot be read in blocks.
    bool sizeBlocks(const std::vector<FieldDef>& columns, const std::vector<size_t>& sizes);
    // Binds the buffers to the statement; false (and unbound) when the driver refuses.
    bool bindBlocks(SQLHSTMT s);
};

namespace {

SQLHSTMT stmt(void* h)
{
    return static_cast<SQLHSTMT>(h);
}

bool ok(SQLRETURN r)
{
    // A warning counts as success. SQL_NO_DATA does not, so callers for whom it is a normal
    // outcome test for it separately.
    return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

// The diagnostics of a handle: "[SQLSTATE] text" lines.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, QString* firstState)
{
    QStringList out;
    // Diagnostic records are numbered from 1; at most nine are read, and the loop ends at the
    // first one the driver does not have.
    for (SQLSMALLINT i = 1; i < 10; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[1024] = {};
        SQLSMALLINT len = 0;
        if (!ok(SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &len)))
            break;
        const QString s = QString::fromLocal8Bit(reinterpret_cast<const char*>(state));
        // Keeps the SQLSTATE of the first record, which ODBC ranks as the most important one.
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
    // Exact decimals are handled as double as well, so they carry about 15 significant digits.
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
    // An SQL type not listed here is fetched as characters and left to the driver to convert.
    default:
        return FieldKind::Text;
    }
}

// A null value of a column's kind (and SQL type).
QVariant nullOf(FieldKind kind, SQLSMALLINT type)
{
    switch (kind) {
    // The null carries the same type as integerOf gives a filled cell, so a column does not change
    // its type from row to row.
    case FieldKind::Integer: return QVariant(type == SQL_BIGINT ? QMetaType::fromType<qlonglong>() : QMetaType::fromType<int>());
    case FieldKind::Boolean: return QVariant(QMetaType::fromType<bool>());
    case FieldKind::Float: return QVariant(QMetaType::fromType<double>());
    case FieldKind::Date: return QVariant(QMetaType::fromType<QDate>());
    case FieldKind::DateTime: return QVariant(QMetaType::fromType<QDateTime>());
    case FieldKind::Memo: return QVariant(QMetaType::fromType<QByteArray>());
    default: return QVariant(QMetaType::fromType<QString>());
    }
}

QVariant integerOf(SQLBIGINT v, SQLSMALLINT type)
{
    // Integers of every size are fetched into 64 bits; the column's SQL type then decides between
    // int and qlonglong.
    return type == SQL_BIGINT ? QVariant(qlonglong(v)) : QVariant(int(v));
}

QVariant dateOf(const SQL_DATE_STRUCT& d)
{
    return QVariant(QDate(d.year, d.month, d.day));
}

QVariant dateTimeOf(const SQL_TIMESTAMP_STRUCT& t)
{
    // The fraction counts nanoseconds and QTime takes milliseconds, so 123000000 becomes 123.
    return QVariant(QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, int(t.fraction / 1000000))));
}

// A text or binary value of the current row, read piece by piece through buf; false when the driver fails.
bool readLongData(SQLHSTMT s, SQLUSMALLINT c, bool binary, std::vector<char>& buf, QVariant& out)
{
    const SQLSMALLINT ctype = binary ? SQL_C_BINARY : SQL_C_CHAR;
    // The driver ends each text piece with a zero byte, which takes one byte of the buffer and
    // must not enter the value; binary pieces have none.
    const SQLLEN terminator = binary ? 0 : 1;
    QByteArray data;
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN r = SQLGetData(s, c, ctype, buf.data(), SQLLEN(buf.size()), &ind);
        if (r == SQL_NO_DATA)
            break;
        if (!ok(r))
            return false;
        // Null is reported by the indicator while the call itself succeeds, so it has to be tested
        // before ind is used as a length.
        if (ind == SQL_NULL_DATA) {
            out = nullOf(binary ? FieldKind::Memo : FieldKind::Text, 0);
            return true;
        }
        const SQLLEN room = SQLLEN(buf.size()) - terminator;
        // ind holds the length that was left before this call. A text of 5000 bytes first gives
        // ind 5000 with 4095 bytes of room, so 4095 are kept and the loop goes on; the second call
        // gives 905, which fits and ends it.
        if (r == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind > room)) {
            data.append(buf.data(), room); // more to come
            continue;
        }
        data.append(buf.data(), ind);
        break;
    }
    // Decoded after all pieces are joined, because a multi-byte character may be split between two
    // of them.
    out = binary ? QVariant(data) : QVariant(QString::fromLocal8Bit(data));
    return true;
}

} // namespace

// Opens a connection of its own and closes it again, leaving the Qt connection untouched. The
// result is empty when the connection succeeds or when no handle can be allocated.
QString odbcConnectDiagnostics(const QString& dataSource, QString* firstState)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return {};
    QString out;
    // ODBC demands the version before a connection handle can be allocated from the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        // the connection string QODBC builds from a data source name
        QByteArray conn = (dataSource.contains(QLatin1Char('=')) ? dataSource : QStringLiteral("DSN=") + dataSource).toLocal8Bit();
        SQLSMALLINT len = 0;
        // SQL_DRIVER_NOPROMPT turns incomplete connection data into an error instead of a dialog
        // window.
        if (ok(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(conn.data()), SQLSMALLINT(conn.size()), nullptr, 0,
                                &len, SQL_DRIVER_NOPROMPT)))
            SQLDisconnect(dbc);
        else
            out = diagnostics(SQL_HANDLE_DBC, dbc, firstState);
        // The messages belong to the connection handle, so it is freed after they have been read,
        // and before the environment that contains it.
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return out;
}

OdbcStatement::OdbcStatement(const QSqlDatabase& db, QString what) : m_what(std::move(what)), m_impl(std::make_unique<Impl>())
{
    // A closed connection leaves the variant invalid. The type name is checked as well, because
    // the cast below is correct for an ODBC handle alone and other Qt drivers return handles of
    // other types.
    const QVariant h = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || (qstrcmp(h.typeName(), "SQLHANDLE") != 0 && qstrcmp(h.typeName(), "void*") != 0))
        throw DbError(m_what + QStringLiteral(": la conexión ODBC no está abierta"));
    // The connection handle is borrowed from Qt and not freed here, so the Qt connection has to
    // stay open for as long as this object is used.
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
    // Frees the cursor and the prepared text along with the handle; this has to happen before the
    // connection is closed.
    if (m_stmt)
        SQLFreeHandle(SQL_HANDLE_STMT, stmt(m_stmt));
}

// Always throws, so code after a call to it can rely on the step having succeeded.
void OdbcStatement::fail(const QString& step)
{
    QString state;
    QString text = diagnostics(SQL_HANDLE_STMT, stmt(m_stmt), &state);
    // Some failures come without a message; the name of the ODBC call then stands in for it.
    if (text.isEmpty())
        text = step;
    throw DbError(m_what + QStringLiteral(": ") + text, state, text);
}

void OdbcStatement::prepare(const QString& sql)
{
    QByteArray text = sql.toLocal8Bit();
    // The length is passed explicitly in bytes of the local encoding, which can exceed the number
    // of characters in sql.
    if (!ok(SQLPrepare(stmt(m_stmt), reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size()))))
        fail(QStringLiteral("SQLPrepare"));
}

void OdbcStatement::execute(const std::vector<QVariant>& params)
{
    // Releases the previous result and the old parameter addresses before the buffers behind them
    // are replaced.
    closeCursor();
    Impl& b = *m_impl;
    // All buffers get their full size before the loop; growing one while binding could move values
    // whose addresses the driver already holds.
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
            // A null has no usable type here, so it goes out as a VARCHAR with no data and its
            // indicator set to SQL_NULL_DATA.
            b.lengths[i] = SQL_NULL_DATA;
            r = SQLBindParameter(stmt(m_stmt), n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &b.lengths[i]);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Bool) {
            b.ints[i] = v.toInt();
            r = SQLBindParameter(stmt(m_stmt), n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b.ints[i], 0, nullptr);
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt) {
            // An unsigned int can exceed the range of SQL_INTEGER, so it travels as 64 bits like
            // qlonglong.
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
            // The declared size is at least 1, because drivers may refuse a VARCHAR of size 0; the
            // real length, 0 for an empty text, is given by lengths[i].
            r = SQLBindParameter(stmt(m_stmt), n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                 SQLULEN(qMax<qsizetype>(1, b.texts[i].size())), 0, b.texts[i].data(), b.lengths[i],
                                 &b.lengths[i]);
        }
        if (!ok(r))
            fail(QStringLiteral("SQLBindParameter"));
    }
    const SQLRETURN r = SQLExecute(stmt(m_stmt));
    // SQL_NO_DATA is what an UPDATE or DELETE that touches no row returns, so it does not count as
    // a failure.
    if (!ok(r) && r != SQL_NO_DATA)
        fail(QStringLiteral("SQLExecute"));
    describe();
}

void OdbcStatement::execDirect(const QString& sql)
{
    closeCursor();
    QByteArray text = sql.toLocal8Bit();
    const SQLRETURN r = SQLExecDirect(stmt(m_stmt), reinterpret_cast<SQLCHAR*>(text.data()), SQLINTEGER(text.size()));
    // Accepts SQL_NO_DATA for the same reason as execute.
    if (!ok(r) && r != SQL_NO_DATA)
        fail(QStringLiteral("SQLExecDirect"));
    describe();
}

void OdbcStatement::describe()
{
    SQLSMALLINT count = 0;
    // A statement without a result set reports 0 columns, which leaves the column lists empty.
    if (!ok(SQLNumResultCols(stmt(m_stmt), &count)))
        fail(QStringLiteral("SQLNumResultCols"));
    // The shape of a prepared statement does not change between executions.
    if (!m_columns.empty() && m_columns.size() == size_t(count))
        return;
    // The three lists run in parallel, one entry per column. The block buffers were sized for the
    // old columns and go with them, and m_noBlocks is reset so that the new shape gets its own
    // attempt at block reading.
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
        // The size declared by the driver; sizeBlocks derives the buffer width of texts from it.
        m_sizes.push_back(size_t(size));
    }
}

bool OdbcStatement::fetch()
{
    // Moves to the next row without transferring values, since no columns are bound in this mode;
    // value() then collects them one by one.
    const SQLRETURN r = SQLFetch(stmt(m_stmt));
    if (r == SQL_NO_DATA)
        return false;
    if (!ok(r))
        fail(QStringLiteral("SQLFetch"));
    return true;
}

QVariant OdbcStatement::value(int column)
{
    const SQLHSTMT s = stmt(m_stmt);
    // Columns count from 0 here and from 1 in ODBC. By the ODBC rules a driver may insist that the
    // cells of a row are read from left to right and once each, so callers should keep to that
    // order.
    const SQLUSMALLINT c = SQLUSMALLINT(column + 1);
    const FieldKind kind = m_columns[column].kind;
    const SQLSMALLINT type = m_types[column];
    // Fetches a fixed-size value and returns false for null. The buffer length of 0 is allowed
    // because ODBC ignores it for these types.
    const auto get = [&](SQLSMALLINT ctype, void* v) {
        SQLLEN ind = 0;
        if (!ok(SQLGetData(s, c, ctype, v, 0, &ind)))
            fail(QStringLiteral("SQLGetData"));
        return ind != SQL_NULL_DATA;
    };
    switch (kind) {
    case FieldKind::Integer: {
        SQLBIGINT v = 0;
        return get(SQL_C_SBIGINT, &v) ? integerOf(v, type) : nullOf(kind, type);
    }
    case FieldKind::Boolean: {
        unsigned char v = 0;
        return get(SQL_C_BIT, &v) ? QVariant(v != 0) : nullOf(kind, type);
    }
    case FieldKind::Float: {
        double v = 0;
        return get(SQL_C_DOUBLE, &v) ? QVariant(v) : nullOf(kind, type);
    }
    case FieldKind::Date: {
        SQL_DATE_STRUCT v{};
        return get(SQL_C_TYPE_DATE, &v) ? dateOf(v) : nullOf(kind, type);
    }
    case FieldKind::DateTime: {
        SQL_TIMESTAMP_STRUCT v{};
        return get(SQL_C_TYPE_TIMESTAMP, &v) ? dateTimeOf(v) : nullOf(kind, type);
    }
    default: {
        // Text and binary values have no fixed size, so they are read in pieces through the shared
        // buffer.
        QVariant out;
        if (!readLongData(s, c, kind == FieldKind::Memo, m_impl->buffer, out))
            fail(QStringLiteral("SQLGetData"));
        return out;
    }
    }
}

namespace {

// Rows asked for in one SQLFetch; the value, indicator and status buffers are all sized by it.
constexpr SQLULEN kRowset = 32;
// Wider texts are read value by value: a block of them would take too much room.
constexpr SQLULEN kWidestBound = 1024;

} // namespace

bool OdbcStatement::Impl::sizeBlocks(const std::vector<FieldDef>& columns, const std::vector<size_t>& sizes)
{
    bound.clear();
    bound.resize(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        Bound& b = bound[c];
        switch (columns[c].kind) {
        case FieldKind::Integer: b.ctype = SQL_C_SBIGINT; b.width = sizeof(SQLBIGINT); break;
        case FieldKind::Boolean: b.ctype = SQL_C_BIT; b.width = 1; break;
        case FieldKind::Float: b.ctype = SQL_C_DOUBLE; b.width = sizeof(double); break;
        case FieldKind::Date: b.ctype = SQL_C_TYPE_DATE; b.width = sizeof(SQL_DATE_STRUCT); break;
        case FieldKind::DateTime: b.ctype = SQL_C_TYPE_TIMESTAMP; b.width = sizeof(SQL_TIMESTAMP_STRUCT); break;
        // Leaves the width at 0, which rules out blocks for the whole result.
        case FieldKind::Memo: break;
        default:
            // the declared characters; a longer (or multi-byte) text is caught and read again
            if (sizes[c] > 0 && sizes[c] <= kWidestBound) {
                // One byte more than the declared size, for the terminating zero.
                b.ctype = SQL_C_CHAR;
                b.width = SQLLEN(sizes[c]) + 1;
            }
        }
        // One unsuitable column is enough to give up: a text of declared size 0 or 2000 sends the
        // whole result to value-by-value reading.
        if (b.width == 0) {
            bound.clear();
            return false;
        }
        // An array from new char[] is aligned for the basic types and each width is the size of
        // its type, so blockValue can read the numbers and dates in place.
        b.data.reset(new char[size_t(b.width) * kRowset]);
        b.ind.reset(new SQLLEN[kRowset]);
    }
    status.assign(kRowset, 0);
    return true;
}

namespace {

void unbindBlocks(SQLHSTMT s)
{
    // Returns the statement to one row per fetch, as fetch and value expect, and removes the
    // driver's pointers into the Impl so that a later fetch does not write there.
    SQLFreeStmt(s, SQL_UNBIND);
    SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
    SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(s, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
}

// The value of row i of a column's block; false when a text is longer than its column says.
bool blockValue(const Bound& b, SQLULEN i, FieldKind kind, SQLSMALLINT type, QVariant& v)
{
    const SQLLEN ind = b.ind[i];
    // Values lie one after another: a text column of size 30 has a width of 31, so row 2 starts at
    // byte 62.
    const char* at = b.data.get() + size_t(b.width) * i;
    if (ind == SQL_NULL_DATA) {
        v = nullOf(kind, type);
        return true;
    }
    switch (kind) {
    case FieldKind::Integer: v = integerOf(*reinterpret_cast<const SQLBIGINT*>(at), type); break;
    case FieldKind::Boolean: v = QVariant(*at != 0); break;
    case FieldKind::Float: v = QVariant(*reinterpret_cast<const double*>(at)); break;
    case FieldKind::Date: v = dateOf(*reinterpret_cast<const SQL_DATE_STRUCT*>(at)); break;
    case FieldKind::DateTime: v = dateTimeOf(*reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(at)); break;
    default:
        // ind gives the full length even when the driver had to cut the text. With a width of 31,
        // a text of 30 bytes is complete and one of 31 has lost its end to the terminator.
        if (ind == SQL_NO_TOTAL || ind >= b.width)
            return false;
        v = QVariant(QString::fromLocal8Bit(at, qsizetype(ind)));
    }
    return true;
}

} // namespace

bool OdbcStatement::Impl::bindBlocks(SQLHSTMT s)
{
    // Stops at the first setting the driver refuses; whatever was set until then is undone below.
    bool done = ok(SQLSetStmtAttr(s, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_BIND_BY_COLUMN)), 0)) &&
                ok(SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRowset), 0)) &&
                ok(SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) &&
                ok(SQLSetStmtAttr(s, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0));
    for (size_t c = 0; done && c < bound.size(); ++c)
        done = ok(SQLBindCol(s, SQLUSMALLINT(c + 1), bound[c].ctype, bound[c].data.get(), bound[c].width, bound[c].ind.get()));
    if (!done)
        unbindBlocks(s);
    return done;
}

// Expects an executed statement whose rows have not been fetched. Unsupported comes back before
// any fetch, so the cursor and rows are as they were. Again comes back after fetching has begun:
// rows then holds what was appended so far, with the last row incomplete, and the cursor has moved
// on.
OdbcStatement::Blocks OdbcStatement::readBlocks(QueryRows& rows, const std::function<void()>& onRow,
                                                const std::vector<int>* targets)
{
    if (m_noBlocks)
        return Blocks::Unsupported;
    Impl& im = *m_impl;
    const SQLHSTMT s = stmt(m_stmt);
    const size_t n = m_columns.size();
    // Buffers that match the column count are kept from the previous execution; describe clears
    // them when the shape changes.
    if (im.bound.size() != n && !im.sizeBlocks(m_columns, m_sizes)) {
        m_noBlocks = true;
        return Blocks::Unsupported;
    }
    // The place of each result column within a row, worked out once instead of for each row. With
    // the lineColumns of StandardSplit as targets, result column 0 goes to field 82.
    std::vector<int> slot(n);
    for (size_t c = 0; c < n; ++c)
        slot[c] = rows.slotOf(targets ? (*targets)[c] : int(c));
    if (!im.bindBlocks(s)) {
        m_noBlocks = true;
        return Blocks::Unsupported;
    }
    for (;;) {
        im.fetched = 0;
        const SQLRETURN r = SQLFetch(s);
        if (r == SQL_NO_DATA)
            break;
        if (!ok(r)) {
            QString state;
            // Read before unbindBlocks, because the next call on the same handle discards its
            // diagnostics.
            const QString text = diagnostics(SQL_HANDLE_STMT, s, &state);
            unbindBlocks(s);
            throw DbError(m_what + QStringLiteral(": ") + (text.isEmpty() ? QStringLiteral("SQLFetch") : text), state, text);
        }
        // The last block may be partly filled: 70 rows arrive as 32, 32 and 6.
        for (SQLULEN i = 0; i < im.fetched; ++i) {
            if (im.status[i] == SQL_ROW_NOROW)
                continue;
            if (im.status[i] == SQL_ROW_ERROR) {
                unbindBlocks(s);
                fail(QStringLiteral("SQLFetch"));
            }
            QVariant* row = rows.appendRow();
            for (size_t c = 0; c < n; ++c)
                if (!blockValue(im.bound[c], i, m_columns[c].kind, m_types[c], row[slot[c]])) {
                    unbindBlocks(s); // longer than its column says: read again value by value
                    m_noBlocks = true;
                    return Blocks::Again;
                }
            // Called once all columns of the row are filled, so the callback can calculate from
            // them.
            if (onRow)
                onRow();
        }
    }
    unbindBlocks(s);
    return Blocks::Read;
}

OdbcReadTogether::OdbcReadTogether(void* connection) : m_dbc(connection)
{
    const auto dbc = static_cast<SQLHDBC>(m_dbc);
    // Starts as off, so a driver that cannot report its mode is left alone.
    SQLULEN autocommit = SQL_AUTOCOMMIT_OFF;
    // With autocommit off, the statements that follow share one transaction until the destructor
    // ends it. m_on is set when this object made the switch, so a transaction that someone else
    // had already begun is not ended here.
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
    // Restores the mode the constructor found, after the transaction has been ended explicitly.
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_ON)), 0);
}

void OdbcStatement::closeCursor()
{
    // SQL_CLOSE is harmless when no cursor is open and keeps the prepared text, so execute can run
    // again without another prepare. SQL_RESET_PARAMS drops the addresses of the parameter
    // buffers.
    SQLFreeStmt(stmt(m_stmt), SQL_CLOSE);
    SQLFreeStmt(stmt(m_stmt), SQL_RESET_PARAMS);
}

} // namespace brevant::adminpaq
