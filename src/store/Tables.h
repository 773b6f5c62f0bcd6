#pragma once
// The three local tables: fields in stored order, types, widths and labels.
#include <QString>
#include <QVariant>

#include <vector>

namespace brevant::store {

enum class FieldType { AutoIncrement, Alpha, Number, Integer, Boolean, Moneda, Fecha, DateTime, Memo };

struct ColumnDef {
    QString name;
    FieldType type;
    int width = 0; // alpha only
    QString label;
    bool secret = false; // kept encrypted at rest
};

enum class Table { Companies, Types, Tracking };

struct TableDef {
    Table table;
    QString name; // table name, also the schema name of its attached file
    QString file; // file name in the data directory
    std::vector<ColumnDef> campos;

    // Case-insensitive; null when the table has no such field.
    const ColumnDef* field(const QString& name) const;
    // Declared column type written in CREATE TABLE.
    static QString declaredType(const ColumnDef& c);
    QString createSql() const;
};

const TableDef& definition(Table t);
const TableDef& companiesTable();
const TableDef& typesTable();
const TableDef& trackingTable();
// Opening order of the tables (tracking, companies, document types).
const std::vector<Table>& openingOrder();

// The columns the upgrade widens by copying them out through a temporary column and back. A temporary
// column still present means an upgrade was cut off and its column may be missing values.
struct Extension {
    Table table;
    QString column;
    QString temporal;
};
const std::vector<Extension>& extensions();

// A declared SQLite column type read back as the store's own type and width; false when unknown.
bool typeFromDeclared(const QString& declared, bool primaryKey, FieldType& type, int& width);
QString typeName(FieldType t, int width);

// Value as stored in SQLite (text cut to width, logicals 0/1, dates ISO text) and back.
QVariant toStore(const ColumnDef& c, const QVariant& v);
QVariant fromStore(const ColumnDef& c, const QVariant& v);

} // namespace brevant::store
