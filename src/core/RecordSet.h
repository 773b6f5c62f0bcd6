#pragma once
// One record-set abstraction for the CFDI header and its nested tables, the AdminPAQ query rows
// and the local tables: fields by name (case-insensitive), a current record, first / next / eof,
// and nested tables that follow their parent's current record.
#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace brevant {

enum class FieldKind { Text, Memo, Integer, Decimal, Float, Currency, Boolean, Date, DateTime, Table };

struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::Text;
    int size = 0;          // characters, for Text
    QString label;         // display label
    bool required = false; // metadata only
    bool calculated = false;
    std::vector<FieldDef> children; // the shape of a nested table (kind Table)
};

class RecordSet {
public:
    virtual ~RecordSet() = default;

    virtual QString name() const = 0;
    virtual const std::vector<FieldDef>& fields() const = 0;
    // Case-insensitive; -1 when there is no such field.
    virtual int fieldIndex(const QString& name) const;

    virtual int recordCount() const = 0;
    // 0-based current record; -1 when there is none.
    virtual int recNo() const = 0;
    // Each returns whether a record is current afterwards.
    virtual bool first() = 0;
    virtual bool next() = 0;
    virtual bool seek(int row) = 0;
    bool eof() const { return recNo() < 0 || recNo() >= recordCount(); }
    bool isEmpty() const { return recordCount() == 0; }

    // Value of a field of the current record; a null QVariant for a null field or no current record.
    virtual QVariant value(int field) const = 0;
    // Throws Error when the field does not exist.
    QVariant value(const QString& field) const;
    // Text form: text unchanged, integers as digits, decimals shortest without trailing zeros
    // ('.' unless another separator is given), booleans "True"/"False", null as empty.
    QString text(int field, QChar decimalSeparator = QLatin1Char('.')) const;
    QString text(const QString& field, QChar decimalSeparator = QLatin1Char('.')) const;
    int indexOrThrow(const QString& field) const;

    // The nested table of a Table field that always shows the children of the current record.
    // Owned by this record set; nullptr when the field is not a table.
    RecordSet* child(int field);
    RecordSet* child(const QString& field);

    // The actual nested table of the current record (nullptr when none); used by the followers.
    virtual RecordSet* childOfCurrent(int field) = 0;

protected:
    std::vector<std::unique_ptr<RecordSet>> m_followers; // index = field
};

// A record set whose records are rows held in order, 0 to recordCount() - 1: the cursor that walks
// them, shared by the sets that hold their rows in memory.
class RowCursor : public RecordSet {
public:
    int recNo() const override { return m_cursor; }
    bool first() override;
    bool next() override;
    bool seek(int row) override;

protected:
    int m_cursor = -1;
};

// A record set held in memory: rows of values, each row with its own nested tables.
class MemoryRecordSet : public RowCursor {
public:
    // The fields of a set and their name index, shared by the sets made from it (every row's
    // nested table of one field, the loads of one packet shape): never changed once made.
    struct Shape {
        std::vector<FieldDef> fields;
        QHash<QString, int> index; // lower-case name -> index; empty for small shapes
    };
    static std::shared_ptr<const Shape> makeShape(std::vector<FieldDef> fields);

    MemoryRecordSet(QString name, std::vector<FieldDef> fields);
    MemoryRecordSet(std::shared_ptr<const Shape> shape, QString name);
    // Fields named as those of `like`, in the same order: shares its name index instead of building one
    // (a set reloaded often keeps one empty set of its shape for this).
    MemoryRecordSet(QString name, std::vector<FieldDef> fields, const MemoryRecordSet& like);
    ~MemoryRecordSet() override;

    QString name() const override { return m_name; }
    const std::vector<FieldDef>& fields() const override { return m_shape->fields; }
    int fieldIndex(const QString& name) const override;
    int recordCount() const override { return int(m_rows.size()); }
    QVariant value(int field) const override;
    RecordSet* childOfCurrent(int field) override;

    // Adds a field (calculated or plain) unless one of that name exists; returns its index.
    int addField(const FieldDef& def);
    void clear(); // removes every row
    // Appends an empty row and makes it current; returns its index.
    int appendRow();
    // Sets a field of the current row. Text longer than a Text field's size is kept whole.
    void setValue(int field, const QVariant& v);
    void setValue(const QString& field, const QVariant& v) { setValue(indexOrThrow(field), v); }
    // The nested table of the current row (created empty on first use).
    MemoryRecordSet& childTable(int field);
    void reserve(int rows) { m_rows.reserve(rows); }
    // Moves every row of other (a set of the same fields) in before row `at`; the cursor goes to the
    // first row. Throws Error when the fields differ.
    void insertRowsFrom(int at, MemoryRecordSet& other);
    // Room for the current row's values up to field `fields` - 1, when the caller knows it ahead.
    void reserveValues(int fields);

private:
    struct Row {
        std::vector<QVariant> values;
        std::vector<std::unique_ptr<MemoryRecordSet>> tables;
    };
    QString m_name;
    std::shared_ptr<const Shape> m_shape;
    std::vector<std::shared_ptr<const Shape>> m_childShapes; // by field, made with its first nested table
    std::vector<Row> m_rows;
};

} // namespace brevant
