/*
 * Chooses between SQLite and PostgreSQL from the installation settings and builds the SQL that
 * differs between them. engineOf and serverOf read the [Almacen] values, and writeServer checks
 * changes to those values before storing them. The sql functions share no changing state: the
 * engine is passed to them, and they return names, types or whole statements for the caller to
 * run. Table and index statements are composed from the smaller naming and typing functions, so
 * the spelling of a name follows one rule per engine. columns and ledgerExists query a live
 * connection instead, and give one form of answer for both catalogues.
 */
#include "store/Engine_p.h"

#include "core/Error.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "store/LocalStore.h"
#include "store/Secrets.h"

#include <QFile>
#include <QFileInfo>

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace brevant::store {

QString ServerSettings::descripcion() const
{
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(usuario, host).arg(port).arg(base);
}

// Blanks around the value and its case are ignored, so " SQLite " is accepted. A missing or blank
// value means SQLite; anything else unknown throws, rather than opening a different store from the
// one intended.
Engine engineOf(const InstallationSettings& inst)
{
    const QString v = inst.value(QStringLiteral("Almacen/Motor")).trimmed();
    if (v.isEmpty() || v.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0)
        return Engine::SQLite;
    if (v.compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0)
        return Engine::PostgreSQL;
    throw Error(QStringLiteral("Motor del almacén desconocido en %1 ([Almacen] Motor): %2 (sqlite o postgresql)").arg(inst.path(), v));
}

// Fills in a default for each missing value except the password, which stays empty. The password
// is handed over still sealed, and nothing is checked against the server here.
ServerSettings serverOf(const InstallationSettings& inst)
{
    ServerSettings s;
    s.host = inst.value(QStringLiteral("Almacen/Servidor"), QStringLiteral("localhost"));
    s.port = inst.intValue(QStringLiteral("Almacen/Puerto"), 5432);
    s.base = inst.value(QStringLiteral("Almacen/Base"), QStringLiteral("brevantinvoice"));
    s.usuario = inst.value(QStringLiteral("Almacen/Usuario"), QStringLiteral("brevant"));
    s.passwordSealed = inst.value(QStringLiteral("Almacen/Password"));
    s.sslmode = inst.value(QStringLiteral("Almacen/sslmode"), QStringLiteral("prefer"));
    return s;
}

// Changes only the values named in the map, whose keys may be in any case. All of them are checked
// and collected first and written in one call at the end, so an error in any of them leaves the
// settings file untouched.
void writeServer(const InstallationSettings& inst, const QMap<QString, QString>& changes)
{
    static const QMap<QString, QString> keys = {{QStringLiteral("motor"), QStringLiteral("Motor")},
                                                  {QStringLiteral("servidor"), QStringLiteral("Servidor")},
                                                  {QStringLiteral("puerto"), QStringLiteral("Puerto")},
                                                  {QStringLiteral("base"), QStringLiteral("Base")},
                                                  {QStringLiteral("usuario"), QStringLiteral("Usuario")},
                                                  {QStringLiteral("password"), QStringLiteral("Password")},
                                                  {QStringLiteral("sslmode"), QStringLiteral("sslmode")}};
    static const QStringList modes = {QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                      QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    QList<QPair<QString, QString>> values;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString k = it.key().toLower();
        // Blanks at either end can be part of a password, so it alone is not trimmed.
        const QString v = k == QLatin1String("password") ? it.value() : it.value().trimmed();
        if (!keys.contains(k))
            throw Error(QStringLiteral("dato del servidor desconocido: %1 (motor, servidor, puerto, base, usuario, password, sslmode)")
                            .arg(it.key()));
        if (k == QLatin1String("motor") && v.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) != 0 &&
            v.compare(QLatin1String("postgresql"), Qt::CaseInsensitive) != 0)
            throw Error(QStringLiteral("motor no válido (sqlite o postgresql): %1").arg(v));
        bool ok = true;
        // toInt gives 0 for text that is no number or does not fit an int, so "abc" already fails
        // the first test. 1 and 65535 are accepted; 0 and 65536 are not.
        if (k == QLatin1String("puerto") && (v.toInt(&ok) <= 0 || v.toInt() > 65535 || !ok))
            throw Error(QStringLiteral("puerto no válido: %1").arg(v));
        // The comparison is exact: "require" passes, "Require" is refused.
        if (k == QLatin1String("sslmode") && !modes.contains(v))
            throw Error(QStringLiteral("sslmode no válido: %1 (%2)").arg(v, modes.join(QStringLiteral(", "))));
        if (k == QLatin1String("password")) {
            Secrets secrets(Secrets::keyFile(inst));
            // A second key would leave every value sealed with the first unreadable.
            if (!secrets.hasKey() && Secrets::hasSealedIn(inst))
                throw Error(QStringLiteral("No existe el archivo de clave %1 y ya hay contraseñas selladas con una clave: "
                                           "restaure ese archivo (no se crea una clave nueva)")
                                .arg(secrets.file()));
            values << qMakePair(keys.value(k), secrets.seal(v));
        } else {
            // The engine is stored in lower case whatever case was typed; the other values go in
            // as trimmed above.
            values << qMakePair(keys.value(k), k == QLatin1String("motor") ? v.toLower() : v);
        }
    }
    // It holds an account: readable by its owner only, unless the installation chose otherwise.
    writeIniValues(inst.path(), QStringLiteral("Almacen"), values);
}

// Returns the settings under the same keys writeServer takes, plus the path of the file. The
// password is shown as a fixed mask, which tells whether one is set but not its length.
QList<QPair<QString, QString>> showServer(const InstallationSettings& inst)
{
    const ServerSettings s = serverOf(inst);
    // The raw value is read instead of calling engineOf, so an unknown engine can still be
    // displayed rather than throwing.
    QString motor = inst.value(QStringLiteral("Almacen/Motor"));
    if (motor.isEmpty())
        motor = QStringLiteral("sqlite");
    return {{QStringLiteral("motor"), motor},
            {QStringLiteral("servidor"), s.host},
            {QStringLiteral("puerto"), QString::number(s.port)},
            {QStringLiteral("base"), s.base},
            {QStringLiteral("usuario"), s.usuario},
            {QStringLiteral("password"), s.passwordSealed.isEmpty() ? QString() : QStringLiteral("********")},
            {QStringLiteral("sslmode"), s.sslmode},
            {QStringLiteral("archivo"), inst.path()}};
}

namespace sql {
namespace {

QString fileOf(Table t)
{
    return QLatin1Char('"') + definition(t).name + QLatin1Char('"');
}

QString typePg(const ColumnDef& c)
{
    if (c.type == FieldType::Alpha)
        return QStringLiteral("VARCHAR(%1)").arg(declaredWidth(Engine::PostgreSQL, c)); // CHAR would pad with blanks
    // Alpha has been dealt with above because its type needs a width; its case here only completes
    // the list.
    switch (c.type) {
    case FieldType::AutoIncrement: return typeId(Engine::PostgreSQL);
    case FieldType::Alpha: break;
    case FieldType::Number: return QStringLiteral("DOUBLE PRECISION");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::Boolean: return QStringLiteral("BOOLEAN");
    case FieldType::Moneda: return QStringLiteral("NUMERIC"); // exact decimal: a double comes back as it went
    case FieldType::Fecha: return QStringLiteral("DATE");
    case FieldType::DateTime: return QStringLiteral("TIMESTAMP");
    case FieldType::Memo: return QStringLiteral("TEXT");
    }
    return {};
}

// PostgreSQL's information_schema type in the words the structure check reads.
QString declaredPg(const QString& type, const QVariant& longForm)
{
    // A varchar without a limit has a null length and counts as TEXT; with one, a length of 50
    // gives VARCHAR(50).
    if (type == QLatin1String("character varying"))
        return longForm.isNull() ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(%1)").arg(longForm.toInt());
    if (type == QLatin1String("character"))
        return QStringLiteral("CHAR(%1)").arg(longForm.toInt());
    if (type == QLatin1String("double precision") || type == QLatin1String("real"))
        return QStringLiteral("DOUBLE");
    if (type == QLatin1String("numeric") || type == QLatin1String("money"))
        return QStringLiteral("MONEY");
    // The three integer sizes are reported as one type, so a difference in size alone does not
    // show up as a different column type.
    if (type == QLatin1String("integer") || type == QLatin1String("smallint") || type == QLatin1String("bigint"))
        return QStringLiteral("INTEGER");
    // The server adds the time zone wording to the name, as in "timestamp without time zone",
    // hence the test on the beginning only.
    if (type.startsWith(QLatin1String("timestamp")))
        return QStringLiteral("TIMESTAMP");
    if (type == QLatin1String("bytea"))
        return QStringLiteral("BLOB");
    return type.toUpper(); // boolean, date, text
}

} // namespace

// Only a secret column on PostgreSQL is widened. For a width of 10 the sealed bytes are 24 + 16 +
// 40 = 80; adding 2 before dividing by 3 rounds up to 27 base64 groups, or 108 characters, and the
// prefix makes 112. A change to the sealed format must be carried into this sum, or the server
// will refuse long values.
int declaredWidth(Engine m, const ColumnDef& c)
{
    if (m == Engine::SQLite || !c.secret)
        return c.width;
    // "sb1:" + base64 of nonce (24), tag (16) and up to four UTF-8 bytes a character.
    return 4 + 4 * ((24 + 16 + 4 * c.width + 2) / 3);
}

// The PostgreSQL form is lowered here to match what the server does with unquoted names, and what
// columns() looks for in the catalogue.
QString name(Engine m, const QString& ident)
{
    return m == Engine::SQLite ? QLatin1Char('"') + ident + QLatin1Char('"') : ident.toLower();
}

QString table(Engine m, Table t)
{
    const QString n = name(m, definition(t).name);
    return m == Engine::SQLite ? n + QLatin1Char('.') + n : n;
}

// On SQLite the ledger lives in the file of another table, so the two parts of its name differ and
// table() cannot build it.
QString ledgerTable(Engine m)
{
    return m == Engine::SQLite ? QStringLiteral("\"DocumentosIdIv\".\"BitacoraIdIv\"") : QStringLiteral("bitacoraidiv");
}

// BY DEFAULT lets an INSERT supply its own ID, which GENERATED ALWAYS would reject. When none is
// given, both engines number the row.
QString typeId(Engine m)
{
    return m == Engine::SQLite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                              : QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
}

// There is no IF NOT EXISTS, so this fails on a table that is already there; the caller has to
// know that it is missing.
QString createTable(Engine m, const TableDef& d)
{
    QStringList cols;
    for (const ColumnDef& c : d.campos)
        cols << name(m, c.name) + QLatin1Char(' ') + (m == Engine::SQLite ? TableDef::declaredType(c) : typePg(c));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table(m, d.table), cols.join(QStringLiteral(", ")));
}

// SQLite wants the attached file's name on the index and a bare table name after ON, since an
// index lives in the same file as its table. PostgreSQL has no use for `en`, and its index names
// share one schema: a name already taken there would make IF NOT EXISTS skip the new index without
// an error.
QString createIndex(Engine m, Table en, const QString& indice, const QString& tableName, const QString& columns, bool unique)
{
    const QString type = unique ? QStringLiteral("UNIQUE INDEX") : QStringLiteral("INDEX");
    if (m == Engine::SQLite)
        return QStringLiteral("CREATE %1 IF NOT EXISTS %2.%3 ON \"%4\" (%5)").arg(type, fileOf(en), indice, tableName, columns);
    return QStringLiteral("CREATE %1 IF NOT EXISTS %2 ON %3 (%4)").arg(type, indice.toLower(), tableName.toLower(), columns);
}

QStringList indices(Engine m, Table t)
{
    if (t == Table::Types)
        return {createIndex(m, t, QStringLiteral("idempresa"), definition(t).name, QStringLiteral("IDEMPRESASIdIv"), false)};
    if (t == Table::Tracking)
        return {createIndex(m, t, QStringLiteral("DocumentosIdIvClave"), definition(t).name,
                            QStringLiteral("Emprasidiv, Tipodoc, Documento"), false)};
    return {};
}

QString returnId(Engine m)
{
    return m == Engine::SQLite ? QString() : QStringLiteral(" RETURNING ID");
}

// On PostgreSQL, CHAR(10) becomes varchar(10), BLOB(10) becomes text and MONEY becomes numeric.
// The word boundary before char keeps an existing VARCHAR( from being matched. SQLite gets its
// statement back unchanged.
QString adapt(Engine m, const QString& statement)
{
    if (m == Engine::SQLite)
        return statement;
    static const QRegularExpression chr(QStringLiteral("\\bchar\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression memo(QStringLiteral("\\b(blob|clob)\\b\\s*(\\(\\s*\\d+\\s*\\))?"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression money(QStringLiteral("\\bmoney\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression id(QStringLiteral("\\bINTEGER\\s+PRIMARY\\s+KEY\\s+AUTOINCREMENT\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString s = statement;
    s.replace(id, typeId(m));
    s.replace(chr, QStringLiteral("varchar("));
    s.replace(memo, QStringLiteral("text"));
    s.replace(money, QStringLiteral("numeric"));
    return s;
}

QList<Column> columns(Engine m, QSqlDatabase& db, const QString& tableName, QString* error)
{
    QList<Column> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool made;
    if (m == Engine::SQLite) {
        // table_info gives no rows, and no error, for a table that does not exist. Its fields 1, 2
        // and 5 are the name, the declared type and the position in the primary key, which is 0
        // for columns outside it.
        made = q.exec(QStringLiteral("PRAGMA \"%1\".table_info(\"%1\")").arg(tableName));
        while (made && q.next())
            out << Column{q.value(1).toString(), q.value(2).toString(), q.value(5).toInt() != 0};
    } else {
        // Limited to the current schema, so a table of the same name in another schema is not
        // mixed in.
        made = q.prepare(QStringLiteral("SELECT column_name, data_type, character_maximum_length, is_identity, column_default "
                                         "FROM information_schema.columns WHERE table_schema = current_schema() AND "
                                         "table_name = ? ORDER BY ordinal_position"));
        q.addBindValue(tableName.toLower());
        // The query runs only if it was prepared, so that the error reported below is the first
        // one.
        made = made && q.exec();
        while (made && q.next()) {
            // The key is recognised by its numbering: an identity column, or a serial one whose
            // default calls nextval. A primary key without either is not marked.
            const bool serie = q.value(3).toString() == QLatin1String("YES") ||
                q.value(4).toString().startsWith(QLatin1String("nextval("));
            out << Column{q.value(0).toString(), declaredPg(q.value(1).toString(), q.value(2)), serie};
        }
    }
    // The text is cleared on success, so an empty list with an empty error means that the table is
    // missing, while an empty list with a text means that the read failed.
    if (error)
        *error = made ? QString() : (q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText());
    return out;
}

// Looks the table up in each engine's catalogue instead of selecting from it. A query that fails
// also gives false, so the answer does not tell a missing table from an unreadable one.
bool ledgerExists(Engine m, QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (m == Engine::SQLite)
        return q.exec(QStringLiteral("SELECT 1 FROM \"DocumentosIdIv\".sqlite_master WHERE type = 'table' AND name = 'BitacoraIdIv'")) &&
            q.next();
    return q.exec(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND "
                                 "table_name = 'bitacoraidiv'")) &&
        q.next();
}

} // namespace sql
} // namespace brevant::store
