/*
 * Reads and writes the settings that say where the store lives, and words its SQL for SQLite or
 * PostgreSQL. motorDe turns the installation file's setting into the engine value that the
 * functions of the sql part take as their first argument, so every difference between dialects is
 * decided here. Definitions go out through createTable and indices, and columnas reads the real
 * structure back in the same type words, so both directions must change together. Nothing is
 * remembered between calls: each one reads the settings or queries the connection it is handed.
 */
#include "store/Motor_p.h"

#include "core/Error.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "store/LocalStore.h"
#include "store/Secretos.h"

#include <QFile>
#include <QFileInfo>

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace brevant::store {

QString Servidor::descripcion() const
{
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(usuario, host).arg(puerto).arg(base);
}

Motor motorDe(const InstallationSettings& inst)
{
    const QString v = inst.value(QStringLiteral("Almacen/Motor")).trimmed();
    // An installation file without the setting means SQLite; an unknown word throws below instead
    // of falling back, which would quietly open a different store.
    if (v.isEmpty() || v.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0)
        return Motor::SQLite;
    if (v.compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0)
        return Motor::PostgreSQL;
    throw Error(QStringLiteral("Motor del almacén desconocido en %1 ([Almacen] Motor): %2 (sqlite o postgresql)").arg(inst.path(), v));
}

// Checks nothing and leaves the password sealed: whoever connects has to unseal it with the
// store's key file.
Servidor servidorDe(const InstallationSettings& inst)
{
    Servidor s;
    s.host = inst.value(QStringLiteral("Almacen/Servidor"), QStringLiteral("localhost"));
    s.puerto = inst.intValue(QStringLiteral("Almacen/Puerto"), 5432);
    s.base = inst.value(QStringLiteral("Almacen/Base"), QStringLiteral("brevantinvoice"));
    s.usuario = inst.value(QStringLiteral("Almacen/Usuario"), QStringLiteral("brevant"));
    s.passwordSellado = inst.value(QStringLiteral("Almacen/Password"));
    s.sslmode = inst.value(QStringLiteral("Almacen/sslmode"), QStringLiteral("prefer"));
    return s;
}

// Checks every change before the single write at the end, so one bad name or value leaves the
// installation file's settings as they were.
void escribeServidor(const InstallationSettings& inst, const QMap<QString, QString>& cambios)
{
    static const QMap<QString, QString> claves = {{QStringLiteral("motor"), QStringLiteral("Motor")},
                                                  {QStringLiteral("servidor"), QStringLiteral("Servidor")},
                                                  {QStringLiteral("puerto"), QStringLiteral("Puerto")},
                                                  {QStringLiteral("base"), QStringLiteral("Base")},
                                                  {QStringLiteral("usuario"), QStringLiteral("Usuario")},
                                                  {QStringLiteral("password"), QStringLiteral("Password")},
                                                  {QStringLiteral("sslmode"), QStringLiteral("sslmode")}};
    static const QStringList modos = {QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                      QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    QList<QPair<QString, QString>> valores;
    for (auto it = cambios.begin(); it != cambios.end(); ++it) {
        const QString k = it.key().toLower();
        // Blanks at either end can belong to a password, so only the other values are trimmed.
        const QString v = k == QLatin1String("password") ? it.value() : it.value().trimmed();
        if (!claves.contains(k))
            throw Error(QStringLiteral("dato del servidor desconocido: %1 (motor, servidor, puerto, base, usuario, password, sslmode)")
                            .arg(it.key()));
        // An empty motor is refused here, although motorDe reads an empty setting as SQLite.
        if (k == QLatin1String("motor") && v.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) != 0 &&
            v.compare(QLatin1String("postgresql"), Qt::CaseInsensitive) != 0)
            throw Error(QStringLiteral("motor no válido (sqlite o postgresql): %1").arg(v));
        bool ok = true;
        // Text that is no number, or too big for an int, converts to 0 and fails the first test;
        // 70000 converts well and fails the second.
        if (k == QLatin1String("puerto") && (v.toInt(&ok) <= 0 || v.toInt() > 65535 || !ok))
            throw Error(QStringLiteral("puerto no válido: %1").arg(v));
        if (k == QLatin1String("sslmode") && !modos.contains(v))
            throw Error(QStringLiteral("sslmode no válido: %1 (%2)").arg(v, modos.join(QStringLiteral(", "))));
        if (k == QLatin1String("password")) {
            Secretos secretos(Secretos::archivoClave(inst));
            // A second key would leave every value sealed with the first unreadable.
            if (!secretos.hayClave() && Secretos::haySelladosEn(inst))
                throw Error(QStringLiteral("No existe el archivo de clave %1 y ya hay contraseñas selladas con una clave: "
                                           "restaure ese archivo (no se crea una clave nueva)")
                                .arg(secretos.archivo()));
            valores << qMakePair(claves.value(k), secretos.cifra(v));
        } else {
            // The engine is accepted in any case but stored in lower case: "PostgreSQL" becomes
            // "postgresql".
            valores << qMakePair(claves.value(k), k == QLatin1String("motor") ? v.toLower() : v);
        }
    }
    // It holds an account: readable by its owner only, unless the installation chose otherwise.
    writeIniValues(inst.path(), QStringLiteral("Almacen"), valores);
}

// Shows the engine as it is written, even a word motorDe would reject, so a wrong setting can
// still be seen. The mask has a fixed length and tells only that a password is stored, not how
// long it is.
QList<QPair<QString, QString>> muestraServidor(const InstallationSettings& inst)
{
    const Servidor s = servidorDe(inst);
    QString motor = inst.value(QStringLiteral("Almacen/Motor"));
    if (motor.isEmpty())
        motor = QStringLiteral("sqlite");
    return {{QStringLiteral("motor"), motor},
            {QStringLiteral("servidor"), s.host},
            {QStringLiteral("puerto"), QString::number(s.puerto)},
            {QStringLiteral("base"), s.base},
            {QStringLiteral("usuario"), s.usuario},
            {QStringLiteral("password"), s.passwordSellado.isEmpty() ? QString() : QStringLiteral("********")},
            {QStringLiteral("sslmode"), s.sslmode},
            {QStringLiteral("archivo"), inst.path()}};
}

namespace sql {
namespace {

// On SQLite each file is attached under its table's own name, so this quoted name serves as the
// schema.
QString archivoDe(Tabla t)
{
    return QLatin1Char('"') + definicion(t).nombre + QLatin1Char('"');
}

QString tipoPg(const CampoDef& c)
{
    if (c.tipo == TipoCampo::Alfa)
        return QStringLiteral("VARCHAR(%1)").arg(anchoDeclarado(Motor::PostgreSQL, c)); // CHAR would pad with blanks
    switch (c.tipo) {
    case TipoCampo::AutoIncremento: return tipoId(Motor::PostgreSQL);
    case TipoCampo::Alfa: break;
    case TipoCampo::Numero: return QStringLiteral("DOUBLE PRECISION");
    case TipoCampo::Entero: return QStringLiteral("INTEGER");
    case TipoCampo::Logico: return QStringLiteral("BOOLEAN");
    case TipoCampo::Moneda: return QStringLiteral("NUMERIC"); // exact decimal: a double comes back as it went
    case TipoCampo::Fecha: return QStringLiteral("DATE");
    case TipoCampo::FechaHora: return QStringLiteral("TIMESTAMP");
    case TipoCampo::Memo: return QStringLiteral("TEXT");
    }
    return {};
}

// PostgreSQL's information_schema type in the words the structure check reads.
QString declaradoPg(const QString& tipo, const QVariant& largo)
{
    // A varchar without a limit reports a null length and can hold what a TEXT does.
    if (tipo == QLatin1String("character varying"))
        return largo.isNull() ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(%1)").arg(largo.toInt());
    if (tipo == QLatin1String("character"))
        return QStringLiteral("CHAR(%1)").arg(largo.toInt());
    // Types of different sizes fold into one word, so the check compares the kind of a column, not
    // its precision.
    if (tipo == QLatin1String("double precision") || tipo == QLatin1String("real"))
        return QStringLiteral("DOUBLE");
    if (tipo == QLatin1String("numeric") || tipo == QLatin1String("money"))
        return QStringLiteral("MONEY");
    if (tipo == QLatin1String("integer") || tipo == QLatin1String("smallint") || tipo == QLatin1String("bigint"))
        return QStringLiteral("INTEGER");
    // The catalogue's name goes on with "without time zone" or "with time zone", hence the prefix
    // test.
    if (tipo.startsWith(QLatin1String("timestamp")))
        return QStringLiteral("TIMESTAMP");
    if (tipo == QLatin1String("bytea"))
        return QStringLiteral("BLOB");
    return tipo.toUpper(); // boolean, date, text
}

} // namespace

// Only a sealed field on PostgreSQL is widened, because there the sealed text must fit the
// declared length. The + 2 rounds up to whole base64 groups of three bytes: a width of 20 gives 24
// + 16 + 80 = 120 bytes, 40 groups, 160 characters, and 164 with the prefix.
int anchoDeclarado(Motor m, const CampoDef& c)
{
    if (m == Motor::SQLite || !c.secreto)
        return c.ancho;
    // "sb1:" + base64 of nonce (24), tag (16) and up to four UTF-8 bytes a character.
    return 4 + 4 * ((24 + 16 + 4 * c.ancho + 2) / 3);
}

// PostgreSQL folds unquoted names to lower case, so lower-case names match however a statement
// spells them. They go unquoted, so a field name must not be a reserved word there.
QString nombre(Motor m, const QString& ident)
{
    return m == Motor::SQLite ? QLatin1Char('"') + ident + QLatin1Char('"') : ident.toLower();
}

// SQLite needs file and table, which share one name: "X"."X".
QString tabla(Motor m, Tabla t)
{
    const QString n = nombre(m, definicion(t).nombre);
    return m == Motor::SQLite ? n + QLatin1Char('.') + n : n;
}

// On SQLite this table lives inside the DocumentosIdIv file, which must be attached before a
// statement uses it. existeBitacora repeats the same names as literals.
QString tablaBitacora(Motor m)
{
    return m == Motor::SQLite ? QStringLiteral("\"DocumentosIdIv\".\"BitacoraIdIv\"") : QStringLiteral("bitacoraidiv");
}

// BY DEFAULT lets an insert bring its own ID, as a copy that keeps IDs must; ALWAYS would refuse
// it. Such an insert does not advance the identity's sequence.
QString tipoId(Motor m)
{
    return m == Motor::SQLite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                              : QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
}

// Has no IF NOT EXISTS, so the statement fails on a table that is already there. Columns follow
// the order of the definition.
QString createTable(Motor m, const TablaDef& d)
{
    QStringList cols;
    for (const CampoDef& c : d.campos)
        cols << nombre(m, c.nombre) + QLatin1Char(' ') + (m == Motor::SQLite ? TablaDef::tipoDeclarado(c) : tipoPg(c));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(tabla(m, d.tabla), cols.join(QStringLiteral(", ")));
}

// SQLite wants the schema on the index name and a bare table name after ON; PostgreSQL puts the
// index in its table's schema and takes no schema on the index name. The table is named apart from
// the file, so a file can index a second table it holds. An index that already has this name is
// kept, even with other columns.
QString createIndex(Motor m, Tabla en, const QString& indice, const QString& tablaNombre, const QString& columnas, bool unico)
{
    const QString tipo = unico ? QStringLiteral("UNIQUE INDEX") : QStringLiteral("INDEX");
    if (m == Motor::SQLite)
        return QStringLiteral("CREATE %1 IF NOT EXISTS %2.%3 ON \"%4\" (%5)").arg(tipo, archivoDe(en), indice, tablaNombre, columnas);
    return QStringLiteral("CREATE %1 IF NOT EXISTS %2 ON %3 (%4)").arg(tipo, indice.toLower(), tablaNombre.toLower(), columnas);
}

QStringList indices(Motor m, Tabla t)
{
    if (t == Tabla::Tipos)
        return {createIndex(m, t, QStringLiteral("idempresa"), definicion(t).nombre, QStringLiteral("IDEMPRESASIdIv"), false)};
    // The key is not unique, so the database itself accepts two rows with the same three values.
    if (t == Tabla::Seguimiento)
        return {createIndex(m, t, QStringLiteral("DocumentosIdIvClave"), definicion(t).nombre,
                            QStringLiteral("Emprasidiv, Tipodoc, Documento"), false)};
    return {};
}

// Starts with a blank because it is appended to an INSERT. On PostgreSQL the new ID then comes
// back as a result row; on SQLite the caller must get it another way.
QString devuelveId(Motor m)
{
    return m == Motor::SQLite ? QString() : QStringLiteral(" RETURNING ID");
}

// Rewrites the type words of a statement written for SQLite: "ID INTEGER PRIMARY KEY
// AUTOINCREMENT, Nombre CHAR(20), Total MONEY" becomes "ID INTEGER GENERATED BY DEFAULT AS
// IDENTITY PRIMARY KEY, Nombre varchar(20), Total numeric". It replaces plain text without
// parsing, so a matching word inside a literal or used as a name changes too.
QString adapta(Motor m, const QString& sentencia)
{
    if (m == Motor::SQLite)
        return sentencia;
    // The word boundary keeps VARCHAR( from matching.
    static const QRegularExpression chr(QStringLiteral("\\bchar\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression memo(QStringLiteral("\\b(blob|clob)\\b\\s*(\\(\\s*\\d+\\s*\\))?"),
                                         QRegularExpression::CaseInsensitiveOption);
    // PostgreSQL has a money type of its own, with decimals fixed by the server's locale, so the
    // word would be accepted with another meaning.
    static const QRegularExpression dinero(QStringLiteral("\\bmoney\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression id(QStringLiteral("\\bINTEGER\\s+PRIMARY\\s+KEY\\s+AUTOINCREMENT\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString s = sentencia;
    s.replace(id, tipoId(m));
    s.replace(chr, QStringLiteral("varchar("));
    s.replace(memo, QStringLiteral("text"));
    s.replace(dinero, QStringLiteral("numeric"));
    return s;
}

// A missing table is no failure in itself: the list and the error both come back empty. Names made
// through nombre return in lower case from PostgreSQL, so comparisons with the definitions must
// ignore case.
QList<Columna> columnas(Motor m, QSqlDatabase& db, const QString& tablaNombre, QString* error)
{
    QList<Columna> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool hecho;
    if (m == Motor::SQLite) {
        // Of each result row, 1 is the name, 2 the declared type and 5 the position in the primary
        // key, 0 for a column outside it.
        hecho = q.exec(QStringLiteral("PRAGMA \"%1\".table_info(\"%1\")").arg(tablaNombre));
        while (hecho && q.next())
            out << Columna{q.value(1).toString(), q.value(2).toString(), q.value(5).toInt() != 0};
    } else {
        // current_schema() keeps a table of the same name in another schema from adding its
        // columns.
        hecho = q.prepare(QStringLiteral("SELECT column_name, data_type, character_maximum_length, is_identity, column_default "
                                         "FROM information_schema.columns WHERE table_schema = current_schema() AND "
                                         "table_name = ? ORDER BY ordinal_position"));
        q.addBindValue(tablaNombre.toLower());
        hecho = hecho && q.exec();
        while (hecho && q.next()) {
            // A serial column is no identity; its default, which calls nextval, gives it away.
            const bool serie = q.value(3).toString() == QLatin1String("YES") ||
                q.value(4).toString().startsWith(QLatin1String("nextval("));
            out << Columna{q.value(0).toString(), declaradoPg(q.value(1).toString(), q.value(2)), serie};
        }
    }
    // The engine's own message is preferred; Qt's text stands in when there is none.
    if (error)
        *error = hecho ? QString() : (q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText());
    return out;
}

// False also when the query fails, for instance with DocumentosIdIv not attached, so it does not
// prove that the table is absent.
bool existeBitacora(Motor m, QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (m == Motor::SQLite)
        return q.exec(QStringLiteral("SELECT 1 FROM \"DocumentosIdIv\".sqlite_master WHERE type = 'table' AND name = 'BitacoraIdIv'")) &&
            q.next();
    return q.exec(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() AND "
                                 "table_name = 'bitacoraidiv'")) &&
        q.next();
}

} // namespace sql
} // namespace brevant::store
