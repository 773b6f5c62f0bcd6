/*
 * Holds tables of rows in memory, walks them with a cursor and exposes the tables nested in each
 * row. A writer calls appendRow(), then setValue() and childTable(), which act on the current row.
 * A reader moves with first(), next() or seek() and takes nested tables from child(), whose
 * Follower looks up the parent's current row again at each access to rows. Field definitions live
 * in shared shapes that are replaced, not edited, so adding a field to one set leaves the others
 * as they were.
 */
#include "core/RecordSet.h"

#include "core/Decimal.h"
#include "core/Error.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <iterator>

namespace brevant {
namespace {

// Shows the nested table of its parent's current record; resets to the first child when the
// parent moves to another record.
class Follower : public RecordSet {
public:
    // The empty set is built from the field's own child definitions, so names and field indexes
    // can be answered even while the parent has no current record.
    Follower(RecordSet* parent, int field)
        : m_parent(parent), m_field(field), m_empty(parent->fields()[field].name, parent->fields()[field].children) {}

    QString name() const override { return m_empty.name(); }
    const std::vector<FieldDef>& fields() const override { return m_empty.fields(); }
    int fieldIndex(const QString& n) const override { return m_empty.fieldIndex(n); }
    int recordCount() const override { return target()->recordCount(); }
    int recNo() const override { return target()->recNo(); }
    bool first() override { return target()->first(); }
    bool next() override { return target()->next(); }
    bool seek(int row) override { return target()->seek(row); }
    QVariant value(int f) const override { return target()->value(f); }
    // Forwarding this lets a follower be a parent in turn, so tables nested several levels deep
    // follow each level above them.
    RecordSet* childOfCurrent(int f) override { return target()->childOfCurrent(f); }

private:
    // Finds the table to show at the time of the call, as the parent may have moved since the last
    // one. The cursor used is the nested table's own, so code that moves it through childTable()
    // moves this view too. It is rewound only when the table differs from the last one seen;
    // rewinding on every call would keep next() from ever getting past the second row.
    RecordSet* target() const
    {
        RecordSet* t = m_parent->childOfCurrent(m_field);
        if (!t)
            t = &m_empty;
        if (t != m_last) {
            m_last = t;
            t->first();
        }
        return t;
    }
    RecordSet* m_parent;
    int m_field;
    mutable MemoryRecordSet m_empty;
    mutable RecordSet* m_last = nullptr;
};

// Lower-case key of a field name; names are nearly always ASCII, which needs no Unicode tables.
QString foldKey(const QString& name)
{
    QString key(name.size(), Qt::Uninitialized);
    QChar* out = key.data();
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // One character outside ASCII sends the whole name through toLower(), dropping the partly
        // filled key. Otherwise 'A' to 'Z' become lower case by adding 32: 'A' is 65 and 'a' is
        // 97.
        if (u >= 0x80)
            return name.toLower();
        *out++ = QChar(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u);
    }
    return key;
}

// Small tables (child rows, made by the thousand) are searched in place instead of hashed.
constexpr size_t HashedFrom = 16;

} // namespace

int RecordSet::fieldIndex(const QString& name) const
{
    const auto& f = fields();
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int RecordSet::indexOrThrow(const QString& field) const
{
    const int i = fieldIndex(field);
    if (i < 0)
        throw Error(QStringLiteral("%1: Campo '%2' no encontrado").arg(name(), field));
    return i;
}

QVariant RecordSet::value(const QString& field) const
{
    return value(indexOrThrow(field));
}

QString RecordSet::text(int field, QChar sep) const
{
    const QVariant v = value(field);
    // Leaving here on null keeps a missing value from being printed as 0 or False by the
    // conversions below.
    if (v.isNull() || !v.isValid())
        return {};
    switch (fields()[field].kind) {
    case FieldKind::Decimal:
        // Only a value stored as Decimal itself is printed directly; a number or string put in a
        // Decimal field goes through double first.
        if (v.canConvert<Decimal>() && v.metaType() == QMetaType::fromType<Decimal>())
            return v.value<Decimal>().toString(sep);
        return Decimal::fromDouble(v.toDouble()).toString(sep);
    case FieldKind::Float:
    case FieldKind::Currency: {
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives 0.3. The
        // separator is swapped afterwards because number() writes a point in every locale.
        QString s = QString::number(v.toDouble(), 'g', 15);
        return sep == QLatin1Char('.') ? s : s.replace(QLatin1Char('.'), sep);
    }
    case FieldKind::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::Date:
        return v.toDate().toString(Qt::ISODate);
    case FieldKind::DateTime:
        return v.toDateTime().toString(Qt::ISODate);
    default:
        return v.toString();
    }
}

QString RecordSet::text(const QString& field, QChar sep) const
{
    return text(indexOrThrow(field), sep);
}

// Creates the follower on first request and returns the same one afterwards, so callers asking for
// the same field share one view. An unknown name arrives here as -1 and gives nullptr, not an
// Error.
RecordSet* RecordSet::child(int field)
{
    const auto& f = fields();
    if (field < 0 || size_t(field) >= f.size() || f[field].kind != FieldKind::Table)
        return nullptr;
    if (m_followers.size() < f.size())
        m_followers.resize(f.size());
    if (!m_followers[field])
        m_followers[field] = std::make_unique<Follower>(this, field);
    return m_followers[field].get();
}

RecordSet* RecordSet::child(const QString& field)
{
    return child(fieldIndex(field));
}

bool RowCursor::first()
{
    m_cursor = recordCount() > 0 ? 0 : -1;
    return m_cursor >= 0;
}

// Stops one past the last row, which is what eof() tests: with 3 rows the cursor goes 0, 1, 2, 3
// and then stays at 3. From -1 it does not start a walk; first() or seek() must do that.
bool RowCursor::next()
{
    if (m_cursor < 0)
        return false;
    const int n = recordCount();
    if (m_cursor < n)
        ++m_cursor;
    return m_cursor < n;
}

bool RowCursor::seek(int row)
{
    // A refused row leaves the cursor where it was.
    if (row < 0 || row >= recordCount())
        return false;
    m_cursor = row;
    return true;
}

std::shared_ptr<const MemoryRecordSet::Shape> MemoryRecordSet::makeShape(std::vector<FieldDef> fields)
{
    auto shape = std::make_shared<Shape>();
    shape->fields = std::move(fields);
    const auto& f = shape->fields;
    if (f.size() >= HashedFrom) {
        shape->index.reserve(qsizetype(f.size()));
        for (size_t i = 0; i < f.size(); ++i)
            shape->index.insert(foldKey(f[i].name), int(i));
    }
    return shape;
}

MemoryRecordSet::MemoryRecordSet(QString name, std::vector<FieldDef> fields)
    : m_name(std::move(name)), m_shape(makeShape(std::move(fields)))
{
}

MemoryRecordSet::MemoryRecordSet(std::shared_ptr<const Shape> shape, QString name)
    : m_name(std::move(name)), m_shape(std::move(shape))
{
}

MemoryRecordSet::MemoryRecordSet(QString name, std::vector<FieldDef> fields, const MemoryRecordSet& like) : m_name(std::move(name))
{
    const auto& mine = fields;
    const auto& theirs = like.fields();
    bool same = mine.size() == theirs.size();
    // Names are compared exactly, case included. Kinds, sizes and children may differ, because the
    // index maps names to positions and the new set keeps its own definitions.
    for (size_t i = 0; same && i < mine.size(); ++i)
        same = mine[i].name == theirs[i].name;
    if (same) {
        auto shape = std::make_shared<Shape>();
        shape->fields = std::move(fields);
        shape->index = like.m_shape->index;
        m_shape = std::move(shape);
    } else {
        m_shape = makeShape(std::move(fields));
    }
}

MemoryRecordSet::~MemoryRecordSet() = default;

int MemoryRecordSet::fieldIndex(const QString& name) const
{
    if (m_shape->index.isEmpty())
        return RecordSet::fieldIndex(name);
    return m_shape->index.value(foldKey(name), -1);
}

QVariant MemoryRecordSet::value(int field) const
{
    if (m_cursor < 0 || m_cursor >= int(m_rows.size()) || field < 0 || size_t(field) >= fields().size())
        return {};
    const Row& r = m_rows[m_cursor];
    // A row stores values up to the highest field set, so a later field reads as null: after
    // setting just field 4, five values exist and field 7 is null.
    return size_t(field) < r.values.size() ? r.values[field] : QVariant();
}

RecordSet* MemoryRecordSet::childOfCurrent(int field)
{
    if (m_cursor < 0 || m_cursor >= int(m_rows.size()) || field < 0 || size_t(field) >= fields().size()
        || fields()[field].kind != FieldKind::Table)
        return nullptr;
    // Reading makes nothing: a row without that table shows as an empty one (see Follower).
    const Row& r = m_rows[m_cursor];
    return size_t(field) < r.tables.size() ? r.tables[field].get() : nullptr;
}

// When the name exists, its index is returned and the rest of def is ignored. Existing rows need
// no change, as a field beyond their stored values already reads as null.
int MemoryRecordSet::addField(const FieldDef& def)
{
    const int existing = fieldIndex(def.name);
    if (existing >= 0)
        return existing;
    // Other sets may share the shape: this one gets its own.
    auto shape = std::make_shared<Shape>(*m_shape);
    shape->fields.push_back(def);
    const int i = int(shape->fields.size() - 1);
    if (shape->fields.size() >= HashedFrom) {
        // Going from 15 to 16 fields is where the index first appears, so the 15 earlier names are
        // entered before the new one. From 16 to 17 the copied index already holds them.
        if (shape->index.isEmpty())
            for (size_t k = 0; k + 1 < shape->fields.size(); ++k)
                shape->index.insert(foldKey(shape->fields[k].name), int(k));
        shape->index.insert(foldKey(def.name), i);
    }
    m_shape = std::move(shape);
    // This destroys the followers handed out so far: pointers got from child() must be fetched
    // again after a field is added.
    m_followers.clear(); // shapes changed
    m_childShapes.clear();
    return i;
}

void MemoryRecordSet::clear()
{
    m_rows.clear();
    m_cursor = -1;
}

int MemoryRecordSet::appendRow()
{
    // Values are held up to the last one set: child rows of many fields mostly fill a few.
    m_rows.emplace_back();
    m_cursor = int(m_rows.size() - 1);
    return m_cursor;
}

void MemoryRecordSet::setValue(int field, const QVariant& v)
{
    if (m_cursor < 0 || m_cursor >= int(m_rows.size()))
        throw Error(QStringLiteral("%1: no hay registro actual").arg(m_name));
    if (field < 0 || size_t(field) >= fields().size())
        throw Error(QStringLiteral("%1: campo fuera de rango").arg(m_name));
    Row& r = m_rows[m_cursor];
    if (size_t(field) >= r.values.size())
        r.values.resize(field + 1);
    // Kept whole: a Text field's size describes it, and a value cut to it would print a different one.
    r.values[field] = v;
}

// Fields must agree in name, kind and order; the check comes before any row moves, so a mismatch
// leaves both sets untouched. A position out of range is clamped: with 4 rows, 10 appends and -1
// puts the rows in front. Nested tables move along with their rows, and other ends up empty.
void MemoryRecordSet::insertRowsFrom(int at, MemoryRecordSet& other)
{
    const auto& mine = fields();
    const auto& theirs = other.fields();
    bool same = theirs.size() == mine.size();
    for (size_t i = 0; same && i < mine.size(); ++i)
        same = mine[i].name == theirs[i].name && mine[i].kind == theirs[i].kind;
    if (!same)
        throw Error(QStringLiteral("%1: las filas de %2 tienen otros campos").arg(m_name, other.m_name));
    at = std::clamp(at, 0, int(m_rows.size()));
    m_rows.insert(m_rows.begin() + at, std::make_move_iterator(other.m_rows.begin()), std::make_move_iterator(other.m_rows.end()));
    other.clear();
    first();
}

void MemoryRecordSet::reserveValues(int fields)
{
    // The request is capped at the field count, so 50 on a set of 20 fields reserves 20. Only
    // capacity changes; without a current row nothing happens.
    if (m_cursor >= 0 && m_cursor < int(m_rows.size()) && fields > 0)
        m_rows[m_cursor].values.reserve(std::min<size_t>(size_t(fields), m_shape->fields.size()));
}

// The returned table is held by pointer in its row, so the reference stays good when more parent
// rows are appended; clear() on the parent ends it.
MemoryRecordSet& MemoryRecordSet::childTable(int field)
{
    if (m_cursor < 0 || m_cursor >= int(m_rows.size()))
        throw Error(QStringLiteral("%1: no hay registro actual").arg(m_name));
    if (field < 0 || size_t(field) >= fields().size() || fields()[field].kind != FieldKind::Table)
        throw Error(QStringLiteral("%1: el campo no es una tabla").arg(m_name));
    Row& r = m_rows[m_cursor];
    if (size_t(field) >= r.tables.size())
        r.tables.resize(field + 1);
    if (!r.tables[field]) {
        if (m_childShapes.size() < m_shape->fields.size())
            m_childShapes.resize(m_shape->fields.size());
        // One shape per field serves the nested tables of all rows, sparing a copy of the
        // definitions for each row.
        auto& shape = m_childShapes[field];
        if (!shape)
            shape = makeShape(m_shape->fields[field].children);
        r.tables[field] = std::make_unique<MemoryRecordSet>(shape, m_shape->fields[field].name);
    }
    return *r.tables[field];
}

} // namespace brevant
