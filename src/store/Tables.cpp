/*
 * Describes the three local SQLite tables as data and derives from it the CREATE TABLE text, the
 * column lookup and the conversion of values. Each table's definition is built on first use and
 * then shared by reference. A column's type and width steer a value both ways: toStore shapes it
 * for writing and fromStore turns it back after reading. typeFromDeclared goes the other way, from
 * a declared SQLite type to the same type and width, and it understands the spellings declaredType
 * writes.
 */
#include "store/Tables.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace brevant::store {
namespace {

using T = FieldType;

// Labels are UTF-16 literals because some hold accented letters. An Alpha column must pass a
// width: left at 0 it would be declared CHAR(0), and toStore would cut its text to nothing.
ColumnDef C(const char* n, FieldType t, int w = 0, const char16_t* label = u"", bool secret = false)
{
    return ColumnDef{QString::fromLatin1(n), t, w, QString::fromUtf16(label), secret};
}

// The odd spellings, such as DocuemntoFactura, are the real column names that createSql writes.
// Correcting one here would stop it matching tables already created with it.
TableDef makeCompanies()
{
    return TableDef{Table::Companies, QStringLiteral("EmpresasIdIV"), QStringLiteral("EmpresasIdIV.DB"), {
        C("ID", T::AutoIncrement),
        C("Empresa", T::Alpha, 255, u"Su empresa:"),
        C("Alias", T::Alpha, 30, u"Conexión ODBC a AdminPaq:"),
        C("Email", T::Alpha, 255, u"Dirección de correo electrónico"),
        C("Usuariomail", T::Alpha, 255, u"Nombre de usuario:"),
        C("Passwordmail", T::Alpha, 30, u"Contraseña:", true),
        C("Servidorpop3", T::Alpha, 50, u"Servidor de correo saliente (SMTP):"),
        C("Puertopop3", T::Number, 0, u"Puerto del servidor de salida (SMTP):"),
        C("Autentificacion", T::Boolean, 0, u"Se precisa una conexión cifrada (SSL)"),
        C("CCp", T::Alpha, 255, u"Enviar Copia a:"),
        C("ALmacenDIgital", T::Alpha, 255, u"Ruta Almacen Digital "),
        C("Impresora", T::Boolean, 0, u"Enviar a la impresora por omisión"),
        C("EnvioEMail", T::Boolean, 0, u"Enviar por correo electrónico"),
        C("SubeFTP", T::Boolean, 0, u"Enviar a Sitio BrevantSys"),
        C("SErvidorFTP", T::Alpha, 255, u"Servidor BrevantSys"),
        C("PuertoFTP", T::Number, 0, u"Puerto FTP BrevantSys"),
        C("EmpresaFTP", T::Number, 0, u"Codigo Empresa Sitio WEB"),
        C("Codigoftp", T::Alpha, 20, u"Codigo Empresa"),
        C("WEBService", T::Alpha, 255, u"Ruta WEBService BrevantSys"),
        C("MensajeMail", T::Memo),
        C("FormatoF", T::Alpha, 255),
        C("FormatoNota", T::Alpha, 255),
        C("FormatoNC", T::Alpha, 255),
        C("DocuemntoFactura", T::Number),
        C("DocumentoNota", T::Number),
        C("DocumentoNC", T::Number),
        C("UsuarioWS", T::Alpha, 50),
        C("Password", T::Alpha, 50, u"", true),
        C("excel", T::Boolean, 0, u"Enviar consulta a excel "),
        C("EmpresaFTPC", T::Alpha, 10),
    }};
}

// The upgrade statements add some of these columns with their own literal types, for example
// IdDocuemnto char(20) and Impresora char(60), so a width changed here has to change there too.
TableDef makeTypes()
{
    return TableDef{Table::Types, QStringLiteral("EmpresasDocumentosIdIV"), QStringLiteral("EmpresasDocumentosIdIV.db"), {
        C("ID", T::AutoIncrement),
        C("IDEMPRESASIdIv", T::Integer),
        C("Documento", T::Alpha, 255, u"Descripcion Documento"),
        C("DocumentoDigital", T::Boolean, 0, u"Es Documento Fiscal Digital"),
        C("Formato", T::Alpha, 255, u"Formato .rtm"),
        C("PrefijoXML", T::Alpha, 10, u"Prefijo archivo XML"),
        C("Directorio", T::Alpha, 255, u"Directorio Origen XML"),
        C("MensajeEmail", T::Memo, 0, u"Mensaje Email"),
        C("AsuntoMail", T::Alpha, 255, u"Asunto Mail"),
        C("Paginas", T::Integer, 0, u"N° de Copias a impresora"),
        C("DomicilioFiscal", T::Integer),
        C("IdDocuemnto", T::Alpha, 20, u"Tipo de documento"),
        C("Consulta", T::Memo),
        C("Impresora", T::Alpha, 60),
    }};
}

TableDef makeTracking()
{
    return TableDef{Table::Tracking, QStringLiteral("DocumentosIdIv"), QStringLiteral("DocumentosIdIv.db"), {
        C("ID", T::AutoIncrement),
        C("Emprasidiv", T::Number, 0, u"Empresa"),
        C("Tipodoc", T::Alpha, 20, u"Tipo documento"),
        C("CLIENTE", T::Alpha, 10, u"N° Cliente"),
        C("RFC", T::Alpha, 15),
        C("RAZON", T::Alpha, 255, u"Razon Social"),
        C("Documento", T::Alpha, 20),
        C("Importe", T::Moneda),
        C("Impuesto", T::Moneda),
        C("Total", T::Moneda),
        C("Pagado", T::Boolean),
        C("Estatus", T::Alpha, 1),
        C("Axml", T::Alpha, 30, u"Archivo XML"),
        C("Apdf", T::Alpha, 30, u"Archivo PDF"),
        C("Enviomail", T::Boolean, 0, u"Enviado"),
        C("Enviadoamail", T::Alpha, 255, u"Para"),
        C("HoraEnvioMail", T::DateTime, 0, u"Hora de envio"),
        C("CargaFTP", T::Boolean, 0, u"Cargado WEB"),
        C("HoraCarga", T::DateTime, 0, u"Hora de Carga"),
        C("Fecha", T::Fecha),
        C("Vencimiento", T::Fecha),
    }};
}

} // namespace

// Ignoring case matters because the upgrade adds "paginas" while the definition says "Paginas".
// The result points into campos, so it lives only as long as this TableDef and its vector stay
// unchanged.
const ColumnDef* TableDef::field(const QString& n) const
{
    for (const ColumnDef& c : campos)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString TableDef::declaredType(const ColumnDef& c)
{
    switch (c.type) {
    case T::AutoIncrement: return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    // SQLite records this width but does not enforce it; the cut happens in toStore.
    case T::Alpha: return QStringLiteral("CHAR(%1)").arg(c.width);
    case T::Number: return QStringLiteral("FLOAT");
    case T::Integer: return QStringLiteral("INTEGER");
    case T::Boolean: return QStringLiteral("BOOLEAN");
    case T::Moneda: return QStringLiteral("MONEY");
    case T::Fecha: return QStringLiteral("DATE");
    case T::DateTime: return QStringLiteral("TIMESTAMP");
    case T::Memo: return QStringLiteral("CLOB"); // text affinity: stored as given
    }
    return {};
}

// The name serves as both schema and table, so the table's file must already be attached under
// that name. There is no IF NOT EXISTS, so running it against an existing table fails.
QString TableDef::createSql() const
{
    QStringList cols;
    for (const ColumnDef& c : campos)
        cols << QStringLiteral("\"%1\" %2").arg(c.name, declaredType(c));
    return QStringLiteral("CREATE TABLE \"%1\".\"%1\" (%2)").arg(name, cols.join(QStringLiteral(", ")));
}

// Function-local statics are built at the first call, whatever the order in which other files
// initialise, and references to them stay valid while the program runs.
const TableDef& companiesTable() { static const TableDef d = makeCompanies(); return d; }
const TableDef& typesTable() { static const TableDef d = makeTypes(); return d; }
const TableDef& trackingTable() { static const TableDef d = makeTracking(); return d; }

const TableDef& definition(Table t)
{
    switch (t) {
    case Table::Companies: return companiesTable();
    case Table::Types: return typesTable();
    // Tracking leaves the switch to reach the final return, which also gives the function a result
    // for a value outside the enum.
    case Table::Tracking: break;
    }
    return trackingTable();
}

const std::vector<Table>& openingOrder()
{
    static const std::vector<Table> o = {Table::Tracking, Table::Companies, Table::Types};
    return o;
}

// The order is part of the contract: the upgrade pairs entries 0, 1 and 2 with the statement
// groups starting at 0, 6 and 19. Reordering the entries would run a group with another column's
// names.
const std::vector<Extension>& extensions()
{
    static const std::vector<Extension> a = {
        {Table::Companies, QStringLiteral("Usuariomail"), QStringLiteral("Usuariomail2")},
        {Table::Companies, QStringLiteral("Email"), QStringLiteral("Email2")},
        {Table::Types, QStringLiteral("IdDocuemnto"), QStringLiteral("IdDocuemnto2")},
    };
    return a;
}

// Use type and width only when the result is true, because a refused declaration may already have
// changed them. CHAR without a width, for instance, sets Alpha and still returns false.
bool typeFromDeclared(const QString& declared, bool primaryKey, FieldType& type, int& width)
{
    // Captures the first word and an optional single width, skipping further words: "DOUBLE
    // PRECISION" gives DOUBLE, and "char(255)" gives char and 255. A two-number form such as
    // DECIMAL(10,2) does not match.
    static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z]+)(?:\\s+[A-Za-z]+)*\\s*(?:\\(\\s*(\\d+)\\s*\\))?\\s*$"));
    const QRegularExpressionMatch m = re.match(declared);
    if (!m.hasMatch())
        return false;
    const QString base = m.captured(1).toUpper();
    const bool withWidth = !m.captured(2).isEmpty();
    width = withWidth ? m.captured(2).toInt() : 0;
    // A plain INTEGER column and the autoincrement key share the same first word, so only the
    // primaryKey flag tells them apart.
    if (primaryKey && base == QLatin1String("INTEGER")) {
        type = T::AutoIncrement;
        return true;
    }
    // TEXT is split by its width: TEXT(30) becomes Alpha 30, while bare TEXT falls through to Memo
    // below.
    if (base == QLatin1String("CHAR") || base == QLatin1String("VARCHAR") || base == QLatin1String("CHARACTER") ||
        base == QLatin1String("ALPHA") || (base == QLatin1String("TEXT") && withWidth)) {
        type = T::Alpha;
        return withWidth;
    }
    // From here on a declared width means nothing and is dropped. The upgrade's blob(100)
    // therefore reads back as Memo with width 0, like the CLOB of a newly created table.
    width = 0;
    if (base == QLatin1String("FLOAT") || base == QLatin1String("DOUBLE") || base == QLatin1String("REAL") ||
        base == QLatin1String("NUMBER") || base == QLatin1String("NUMERIC"))
        type = T::Number;
    else if (base == QLatin1String("INTEGER") || base == QLatin1String("INT") || base == QLatin1String("SMALLINT") ||
             base == QLatin1String("LONGINT"))
        type = T::Integer;
    else if (base == QLatin1String("BOOLEAN") || base == QLatin1String("LOGICAL") || base == QLatin1String("BOOL"))
        type = T::Boolean;
    else if (base == QLatin1String("MONEY") || base == QLatin1String("CURRENCY"))
        type = T::Moneda;
    else if (base == QLatin1String("DATE"))
        type = T::Fecha;
    else if (base == QLatin1String("TIMESTAMP") || base == QLatin1String("DATETIME"))
        type = T::DateTime;
    else if (base == QLatin1String("MEMO") || base == QLatin1String("BLOB") || base == QLatin1String("CLOB") ||
             base == QLatin1String("TEXT"))
        type = T::Memo;
    else
        return false;
    return true;
}

// Only Alpha shows its width, so Alpha with 255 reads "alfa 255".
QString typeName(FieldType t, int width)
{
    switch (t) {
    case T::AutoIncrement: return QStringLiteral("autoincremento");
    case T::Alpha: return QStringLiteral("alfa %1").arg(width);
    case T::Number: return QStringLiteral("número");
    case T::Integer: return QStringLiteral("entero");
    case T::Boolean: return QStringLiteral("lógico");
    case T::Moneda: return QStringLiteral("moneda");
    case T::Fecha: return QStringLiteral("fecha");
    case T::DateTime: return QStringLiteral("fecha y hora");
    case T::Memo: return QStringLiteral("memo");
    }
    return {};
}

// An invalid or null value becomes a null QVariant before any conversion; otherwise toInt, toBool
// or toString would turn a missing value into 0, false or empty text.
QVariant toStore(const ColumnDef& c, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (c.type) {
    // The width counts UTF-16 units. Estatus has width 1, so "AB" is stored as "A"; shorter text
    // is unchanged.
    case T::Alpha: return v.toString().left(c.width);
    case T::Memo: return v.toString();
    case T::Boolean: return v.toBool() ? 1 : 0;
    case T::Integer:
    case T::AutoIncrement: return v.toInt();
    case T::Number:
    case T::Moneda: return v.toDouble();
    // Year-first text sorts in date order. A value that is not a date yields an empty string here,
    // not null.
    case T::Fecha: return v.toDate().toString(Qt::ISODate);
    // Writes the clock reading with milliseconds and no zone, as in 2024-01-31 10:05:00.000.
    // fromStore tries this same pattern first, so the two must change together.
    case T::DateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    return v;
}

// Accepts both the text toStore writes and native date types from a server. Null stays null, so
// callers can tell a missing number or logical from 0 or false.
QVariant fromStore(const ColumnDef& c, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (c.type) {
    case T::Alpha:
    case T::Memo: return v.toString();
    case T::Boolean: return v.toBool();
    case T::Integer:
    case T::AutoIncrement: return v.toInt();
    case T::Number:
    case T::Moneda: return v.toDouble();
    case T::Fecha:
        if (v.metaType().id() == QMetaType::QDate)
            return v; // a server's date column
        // The first ten characters are the date, so text that also carries a time, such as
        // 2024-01-31 00:00:00, still parses.
        return QDate::fromString(v.toString().left(10), Qt::ISODate);
    case T::DateTime: {
        // Rebuilding from date and time drops any zone or offset, so the clock reading stays the
        // same and is taken as local time.
        if (v.metaType().id() == QMetaType::QDateTime)
            return QDateTime(v.toDateTime().date(), v.toDateTime().time()); // a server's timestamp column, as written
        QDateTime d = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        // Covers text without milliseconds, such as 2024-01-31T10:05:00. If this fails too, the
        // caller gets an invalid QDateTime, not a null variant.
        if (!d.isValid())
            d = QDateTime::fromString(v.toString(), Qt::ISODate);
        return d;
    }
    }
    return v;
}

} // namespace brevant::store
