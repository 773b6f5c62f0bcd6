// One query on the AdminPAQ connection: prepared once, run with its parameters, its rows read
// into a record set with the calculated columns.
#include "adminpaq/AdminPaq.h"

#include "adminpaq/OdbcStatement.h"

#include "core/Error.h"

#include <QSqlDatabase>
#include <QSqlDriver>

namespace brevant::adminpaq {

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

} // namespace brevant::adminpaq
