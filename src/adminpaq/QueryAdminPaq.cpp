// One query on the AdminPAQ connection: prepared once, run with its parameters, its rows read
// into a record set with the calculated columns.
#include "adminpaq/AdminPaq.h"
#include "adminpaq/AdminPaq_p.h"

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
    m_split = nullptr;
    m_raw = false;
    m_sql = sql;
    m_parsed = SqlPositional::from(sql);
    m_params.clear();
}

void TQueryAdminPaq::setRawSql(const QString& sql)
{
    close();
    release();
    m_split = nullptr;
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
    m_header.reset();
    m_lines.reset();
    m_prepared.reset();
    m_isPrepared = false;
}

QueryRows& TQueryAdminPaq::rows()
{
    if (m_rows)
        return *m_rows;
    if (!m_closed)
        m_closed = std::make_unique<QueryRows>(std::make_shared<MemoryRecordSet>(m_name, std::vector<FieldDef>{}));
    return *m_closed;
}

namespace {

// Every row of the executed statement into rows: column c into field (*targets)[c] (c itself
// without targets), then onRow. A text longer than its column has the statement run again and
// read value by value.
void readAll(OdbcStatement& st, QueryRows& rows, const std::vector<int>* targets, const std::function<void()>& onRow,
             const std::function<void()>& runAgain)
{
    const OdbcStatement::Blocks read = st.readBlocks(rows, onRow, targets);
    if (read == OdbcStatement::Blocks::Again) {
        rows.clear();
        runAgain();
    }
    if (read != OdbcStatement::Blocks::Read) {
        const int columns = int(st.columns().size());
        while (st.fetch()) {
            rows.appendRow();
            for (int i = 0; i < columns; ++i)
                rows.setValue(targets ? (*targets)[i] : i, st.value(i));
            if (onRow)
                onRow();
        }
    }
    st.closeCursor();
}

// An empty set of these fields, the cached one while they stay the same.
std::shared_ptr<const MemoryRecordSet> cachedShape(std::shared_ptr<const MemoryRecordSet>& cache, const QString& name,
                                                   const std::vector<FieldDef>& defs)
{
    if (!cache || !sameFields(cache->fields(), defs))
        cache = std::make_shared<MemoryRecordSet>(name, defs);
    return cache;
}

bool sameField(const FieldDef& a, int sizeOfA, const FieldDef& b)
{
    return a.name == b.name && a.kind == b.kind && sizeOfA == b.size && a.label == b.label && a.required == b.required &&
           a.calculated == b.calculated && sameFields(a.children, b.children);
}

} // namespace

std::vector<QVariant> TQueryAdminPaq::boundValues() const
{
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
    return values;
}

// The result's fields with their declared sizes, then the calculated ones it lacks; the last
// shape again while they are the same.
std::shared_ptr<const MemoryRecordSet> TQueryAdminPaq::shapeOf(const std::vector<const FieldDef*>& columns,
                                                               bool* anyCalculated)
{
    const auto sizeOf = [&](const FieldDef& d) {
        for (const auto& s : m_sizes)
            if (s.first.compare(d.name, Qt::CaseInsensitive) == 0)
                return s.second;
        return d.size;
    };
    const size_t n = columns.size();
    if (m_shape && m_shape->fields().size() >= n) {
        const std::vector<FieldDef>& last = m_shape->fields();
        bool same = true;
        for (size_t i = 0; same && i < n; ++i)
            same = sameField(*columns[i], sizeOf(*columns[i]), last[i]);
        size_t k = n; // the calculated fields matched so far
        for (auto c = m_calculated.begin(); same && c != m_calculated.end(); ++c) {
            const int i = m_shape->fieldIndex(c->name);
            bool present = i >= 0 && size_t(i) < n;
            for (size_t j = n; !present && j < k; ++j)
                present = last[j].name.compare(c->name, Qt::CaseInsensitive) == 0;
            if (!present)
                same = k < last.size() && sameField(*c, c->size, last[k++]);
        }
        if (same && k == last.size()) {
            *anyCalculated = k > n;
            return m_shape;
        }
    }
    std::vector<FieldDef> defs;
    defs.reserve(n + m_calculated.size());
    for (const FieldDef* d : columns) {
        defs.push_back(*d);
        defs.back().size = sizeOf(*d);
    }
    auto shape = std::make_shared<MemoryRecordSet>(m_name, std::move(defs));
    *anyCalculated = false;
    for (const FieldDef& c : m_calculated) {
        if (shape->fieldIndex(c.name) >= 0)
            continue; // a result column of that name stays the query's own
        shape->addField(c);
        *anyCalculated = true;
    }
    m_shape = shape;
    return m_shape;
}

void TQueryAdminPaq::open(const QString& connection)
{
    close();
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (m_prepared || m_header || m_lines) {
        const QVariant h = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
        const void* dbc = h.isValid() ? *static_cast<void* const*>(h.constData()) : nullptr;
        for (const auto* st : {&m_prepared, &m_header, &m_lines})
            if (*st && (*st)->connection() != dbc)
                release(); // the connection was opened again
    }
    m_readInParts = m_split && m_splitAllowed && !m_raw && openSplit(db, boundValues());
    if (m_readInParts)
        return;
    if (!m_prepared)
        m_prepared = std::make_unique<OdbcStatement>(db, m_name);
    OdbcStatement& st = *m_prepared;
    const auto run = [&] {
        if (m_raw || m_parsed.order.isEmpty())
            st.execDirect(m_parsed.text);
        else
            st.execute(m_lastValues);
    };
    try {
        if (!m_raw && !m_parsed.order.isEmpty()) {
            if (!m_isPrepared) {
                st.prepare(m_parsed.text);
                m_isPrepared = true;
            }
            m_lastValues = boundValues();
        }
        run();
    } catch (const DbError&) {
        release();
        throw;
    }

    bool anyCalculated = false;
    std::vector<const FieldDef*> columns;
    for (const FieldDef& d : st.columns())
        columns.push_back(&d);
    auto rows = std::make_unique<QueryRows>(shapeOf(columns, &anyCalculated));
    if (!st.columns().empty()) {
        const std::function<void(QueryRows&)> calc = anyCalculated && m_calc ? m_calc(*rows) : nullptr;
        readAll(st, *rows, nullptr, calc ? std::function<void()>([&] { calc(*rows); }) : nullptr, run);
    } else {
        st.closeCursor();
    }
    rows->first();
    m_rows = std::move(rows);
}

// The document's own columns once, then its lines beside them; false when that is not the whole
// result (no document, several matching addresses, a statement that failed): the text then runs
// as one query.
bool TQueryAdminPaq::openSplit(const QSqlDatabase& db, const std::vector<QVariant>& values)
{
    const StandardSplit& split = *m_split;
    if (split.header.order != m_parsed.order || split.lines.order != m_parsed.order)
        return false; // the values are bound in the order of the whole text
    try {
        if (!m_header) {
            auto st = std::make_unique<OdbcStatement>(db, m_name);
            st->prepare(split.header.text);
            m_header = std::move(st);
        }
        if (!m_lines) {
            auto st = std::make_unique<OdbcStatement>(db, m_name);
            st->prepare(split.lines.text);
            m_lines = std::move(st);
        }
        OdbcStatement& header = *m_header;
        OdbcStatement& lines = *m_lines;
        // Both parts from one state of the database: a document saved meanwhile cannot give the
        // lines of one version beside the document row of another.
        const OdbcReadTogether together(header.connection());
        // The document row first, read whole before the lines run.
        header.execute(values);
        const std::vector<FieldDef>& headerDefs = header.columns();
        if (headerDefs.size() != split.headerColumns.size()) {
            header.closeCursor();
            return false;
        }
        QueryRows document(cachedShape(m_headerShape, m_name, headerDefs));
        readAll(header, document, nullptr, nullptr, [&] { header.execute(values); });
        if (document.recordCount() != 1)
            return false;
        document.first();
        std::vector<QVariant> shared(headerDefs.size());
        for (size_t i = 0; i < shared.size(); ++i)
            shared[i] = document.value(int(i));

        if (m_afterDocumentRow)
            m_afterDocumentRow();
        lines.execute(values);
        const std::vector<FieldDef>& lineDefs = lines.columns();
        if (lineDefs.size() != split.lineColumns.size()) {
            lines.closeCursor();
            return false;
        }
        std::vector<const FieldDef*> columns(headerDefs.size() + lineDefs.size());
        for (size_t i = 0; i < headerDefs.size(); ++i)
            columns[split.headerColumns[i]] = &headerDefs[i];
        for (size_t i = 0; i < lineDefs.size(); ++i)
            columns[split.lineColumns[i]] = &lineDefs[i];
        bool anyCalculated = false;
        // Converted once, held once for every row.
        auto rows = std::make_unique<QueryRows>(shapeOf(columns, &anyCalculated), split.headerColumns,
                                                std::move(shared));
        const std::function<void(QueryRows&)> calc = anyCalculated && m_calc ? m_calc(*rows) : nullptr;
        readAll(lines, *rows, &split.lineColumns, calc ? std::function<void()>([&] { calc(*rows); }) : nullptr,
                [&] { lines.execute(values); });
        rows->first();
        m_rows = std::move(rows);
        return true;
    } catch (const DbError&) {
        // The whole text says what is wrong, if anything.
        m_header.reset();
        m_lines.reset();
        return false;
    }
}

} // namespace brevant::adminpaq
