#pragma once
// The store's two database engines and every piece of SQL that is not the same on both. SQLite keeps
// each table in its own file, attached to one connection under the table's name ("X"."X"); PostgreSQL
// keeps the tables in one database, named without quotes (so the server folds them to lower case and
// the unquoted names the rest of the store writes reach them).
#include "store/Tables.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace brevant {
class InstallationSettings;
}

namespace brevant::store {

enum class Engine : int { SQLite, PostgreSQL };

// Where the tables live when they are on a server: "[Almacen] Motor=postgresql", Servidor, Puerto, Base,
// Usuario, Password (sealed), sslmode.
struct ServerSettings {
    QString host;
    int port = 5432;
    QString base;
    QString usuario;
    QString passwordSealed;
    QString sslmode;
    // "postgresql://usuario@host:puerto/base": what messages name (never the password).
    QString descripcion() const;
};

// The engine the installation file chooses; Error on a value that names neither.
Engine engineOf(const InstallationSettings& inst);
ServerSettings serverOf(const InstallationSettings& inst);

namespace sql {

// Keys of the server's advisory locks: the one a write transaction takes (one writer at a time, as in
// SQLite), and the session locks of the passes, one per company (the company's ID the second key).
constexpr int WriteKey = 0x42524957; // "BRIW"
constexpr int PassKey = 0x42524950;  // "BRIP"

// The declared width of an alpha column. A sealed field holds its plain width in characters, which its
// sealed form exceeds; SQLite does not hold a text to its declared width, a server does, so there the
// column is as wide as the longest sealed value of that many characters.
int declaredWidth(Engine m, const ColumnDef& c);
// A column or table name as written in a statement.
QString name(Engine m, const QString& ident);
// The table of t in FROM, INSERT INTO, UPDATE.
QString table(Engine m, Table t);
QString ledgerTable(Engine m);
QString createTable(Engine m, const TableDef& d);
// Secondary indexes of t (idempotent); empty when it has none.
QStringList indices(Engine m, Table t);
// The declared type of an ID column the table numbers itself.
QString typeId(Engine m);
// CREATE [UNIQUE] INDEX IF NOT EXISTS on a table kept in the file (SQLite) of `en`.
QString createIndex(Engine m, Table en, const QString& indice, const QString& tableName, const QString& columns, bool unique);
// A row's new ID: the suffix of its INSERT (PostgreSQL returns it; SQLite gives it to the driver).
QString returnId(Engine m);
// A statement written in SQLite's column types (the structure upgrade's list) in the engine's words.
QString adapt(Engine m, const QString& statement);

// A column of a table as the database has it now; declared in the words typeFromDeclared reads.
struct Column {
    QString name;
    QString declared;
    bool primaryKey = false;
};
// Empty when the table is not there or cannot be read; *error says why when the read itself failed.
QList<Column> columns(Engine m, QSqlDatabase& db, const QString& tableName, QString* error = nullptr);
bool ledgerExists(Engine m, QSqlDatabase& db);

} // namespace sql
} // namespace brevant::store
