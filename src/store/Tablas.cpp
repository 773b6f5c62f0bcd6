/*
 * Describes the store's three tables as data and derives from it what depends on column types.
 * Each table is a list of columns built once and shared by reference; the SQL that creates a table
 * and the lookup of a column by name both read that list. TipoCampo links the rest: one function
 * writes a type as an SQL declaration, another reads a declaration back, and a pair converts
 * values to and from their stored form. A new type needs a case in each of these, and the two
 * directions must keep agreeing.
 */
#include "store/Tablas.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace brevant::store {
namespace {

using T = TipoCampo;

// Width 0 stands for types that have none; each Alfa column passes its own, which ends up in the
// declaration and in the cut made by aAlmacen. Labels are UTF-16 literals so that accents survive,
// while the column name is read as Latin-1.
CampoDef C(const char* n, TipoCampo t, int w = 0, const char16_t* label = u"", bool secreto = false)
{
    return CampoDef{QString::fromLatin1(n), t, w, QString::fromUtf16(label), secreto};
}

// Column names go into the SQL exactly as spelled here, so correcting a spelling would name a
// different column. Passwordmail and Password are the two columns marked secret.
TablaDef makeEmpresas()
{
    // The file name ends in .DB here and in .db for the other two tables, a difference that counts
    // on file systems that distinguish case.
    return TablaDef{Tabla::Empresas, QStringLiteral("EmpresasIdIV"), QStringLiteral("EmpresasIdIV.DB"), {
        C("ID", T::AutoIncremento),
        C("Empresa", T::Alfa, 255, u"Su empresa:"),
        C("Alias", T::Alfa, 30, u"Conexión ODBC a AdminPaq:"),
        C("Email", T::Alfa, 255, u"Dirección de correo electrónico"),
        C("Usuariomail", T::Alfa, 255, u"Nombre de usuario:"),
        C("Passwordmail", T::Alfa, 30, u"Contraseña:", true),
        C("Servidorpop3", T::Alfa, 50, u"Servidor de correo saliente (SMTP):"),
        C("Puertopop3", T::Numero, 0, u"Puerto del servidor de salida (SMTP):"),
        C("Autentificacion", T::Logico, 0, u"Se precisa una conexión cifrada (SSL)"),
        C("CCp", T::Alfa, 255, u"Enviar Copia a:"),
        C("ALmacenDIgital", T::Alfa, 255, u"Ruta Almacen Digital "),
        C("Impresora", T::Logico, 0, u"Enviar a la impresora por omisión"),
        C("EnvioEMail", T::Logico, 0, u"Enviar por correo electrónico"),
        C("SubeFTP", T::Logico, 0, u"Enviar a Sitio BrevantSys"),
        C("SErvidorFTP", T::Alfa, 255, u"Servidor BrevantSys"),
        C("PuertoFTP", T::Numero, 0, u"Puerto FTP BrevantSys"),
        C("EmpresaFTP", T::Numero, 0, u"Codigo Empresa Sitio WEB"),
        C("Codigoftp", T::Alfa, 20, u"Codigo Empresa"),
        C("WEBService", T::Alfa, 255, u"Ruta WEBService BrevantSys"),
        C("MensajeMail", T::Memo),
        C("FormatoF", T::Alfa, 255),
        C("FormatoNota", T::Alfa, 255),
        C("FormatoNC", T::Alfa, 255),
        C("DocuemntoFactura", T::Numero),
        C("DocumentoNota", T::Numero),
        C("DocumentoNC", T::Numero),
        C("UsuarioWS", T::Alfa, 50),
        C("Password", T::Alfa, 50, u"", true),
        C("excel", T::Logico, 0, u"Enviar consulta a excel "),
        C("EmpresaFTPC", T::Alfa, 10),
    }};
}

TablaDef makeTipos()
{
    return TablaDef{Tabla::Tipos, QStringLiteral("EmpresasDocumentosIdIV"), QStringLiteral("EmpresasDocumentosIdIV.db"), {
        C("ID", T::AutoIncremento),
        C("IDEMPRESASIdIv", T::Entero),
        C("Documento", T::Alfa, 255, u"Descripcion Documento"),
        C("DocumentoDigital", T::Logico, 0, u"Es Documento Fiscal Digital"),
        C("Formato", T::Alfa, 255, u"Formato .rtm"),
        C("PrefijoXML", T::Alfa, 10, u"Prefijo archivo XML"),
        C("Directorio", T::Alfa, 255, u"Directorio Origen XML"),
        C("MensajeEmail", T::Memo, 0, u"Mensaje Email"),
        C("AsuntoMail", T::Alfa, 255, u"Asunto Mail"),
        C("Paginas", T::Entero, 0, u"N° de Copias a impresora"),
        C("DomicilioFiscal", T::Entero),
        C("IdDocuemnto", T::Alfa, 20, u"Tipo de documento"),
        C("Consulta", T::Memo),
        C("Impresora", T::Alfa, 60),
    }};
}

// Emprasidiv is Numero, so it is declared FLOAT and read back as a double, unlike IDEMPRESASIdIv
// in Tipos, which is an integer.
TablaDef makeSeguimiento()
{
    return TablaDef{Tabla::Seguimiento, QStringLiteral("DocumentosIdIv"), QStringLiteral("DocumentosIdIv.db"), {
        C("ID", T::AutoIncremento),
        C("Emprasidiv", T::Numero, 0, u"Empresa"),
        C("Tipodoc", T::Alfa, 20, u"Tipo documento"),
        C("CLIENTE", T::Alfa, 10, u"N° Cliente"),
        C("RFC", T::Alfa, 15),
        C("RAZON", T::Alfa, 255, u"Razon Social"),
        C("Documento", T::Alfa, 20),
        C("Importe", T::Moneda),
        C("Impuesto", T::Moneda),
        C("Total", T::Moneda),
        C("Pagado", T::Logico),
        C("Estatus", T::Alfa, 1),
        C("Axml", T::Alfa, 30, u"Archivo XML"),
        C("Apdf", T::Alfa, 30, u"Archivo PDF"),
        C("Enviomail", T::Logico, 0, u"Enviado"),
        C("Enviadoamail", T::Alfa, 255, u"Para"),
        C("HoraEnvioMail", T::FechaHora, 0, u"Hora de envio"),
        C("CargaFTP", T::Logico, 0, u"Cargado WEB"),
        C("HoraCarga", T::FechaHora, 0, u"Hora de Carga"),
        C("Fecha", T::Fecha),
        C("Vencimiento", T::Fecha),
    }};
}

} // namespace

// Ignores case, as SQLite does for column names: "id" finds ID. The pointer refers into campos, so
// it is valid only while this TablaDef lives unchanged; an unknown name gives nullptr.
const CampoDef* TablaDef::campo(const QString& n) const
{
    for (const CampoDef& c : campos)
        if (c.nombre.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Each name written here must be one that tipoDeDeclarado maps back to the same type. For example,
// Alfa with width 30 becomes CHAR(30), which reads back as Alfa and 30. INTEGER reads back as
// AutoIncremento or Entero depending on the primary key flag.
QString TablaDef::tipoDeclarado(const CampoDef& c)
{
    switch (c.tipo) {
    case T::AutoIncremento: return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case T::Alfa: return QStringLiteral("CHAR(%1)").arg(c.ancho);
    case T::Numero: return QStringLiteral("FLOAT");
    case T::Entero: return QStringLiteral("INTEGER");
    case T::Logico: return QStringLiteral("BOOLEAN");
    case T::Moneda: return QStringLiteral("MONEY");
    case T::Fecha: return QStringLiteral("DATE");
    case T::FechaHora: return QStringLiteral("TIMESTAMP");
    case T::Memo: return QStringLiteral("CLOB"); // text affinity: stored as given
    }
    return {};
}

// The table name also serves as the schema name, so a database must already be attached under that
// name when the statement runs. The first column of Empresas comes out as "ID" INTEGER PRIMARY KEY
// AUTOINCREMENT.
QString TablaDef::createSql() const
{
    QStringList cols;
    for (const CampoDef& c : campos)
        cols << QStringLiteral("\"%1\" %2").arg(c.nombre, tipoDeclarado(c));
    return QStringLiteral("CREATE TABLE \"%1\".\"%1\" (%2)").arg(nombre, cols.join(QStringLiteral(", ")));
}

// A function-local static is built on the first call, once even with several threads, and the
// reference stays good until the program ends.
const TablaDef& tablaEmpresas() { static const TablaDef d = makeEmpresas(); return d; }
const TablaDef& tablaTipos() { static const TablaDef d = makeTipos(); return d; }
const TablaDef& tablaSeguimiento() { static const TablaDef d = makeSeguimiento(); return d; }

const TablaDef& definicion(Tabla t)
{
    switch (t) {
    case Tabla::Empresas: return tablaEmpresas();
    case Tabla::Tipos: return tablaTipos();
    // Seguimiento leaves the switch for the final return, which also answers for a value outside
    // the enum.
    case Tabla::Seguimiento: break;
    }
    return tablaSeguimiento();
}

const std::vector<Tabla>& ordenApertura()
{
    static const std::vector<Tabla> o = {Tabla::Seguimiento, Tabla::Empresas, Tabla::Tipos};
    return o;
}

// The first column named in each entry is in that table's definition, but the second is not, so
// campo finds no Email2, for instance.
const std::vector<Ampliacion>& ampliaciones()
{
    static const std::vector<Ampliacion> a = {
        {Tabla::Empresas, QStringLiteral("Usuariomail"), QStringLiteral("Usuariomail2")},
        {Tabla::Empresas, QStringLiteral("Email"), QStringLiteral("Email2")},
        {Tabla::Tipos, QStringLiteral("IdDocuemnto"), QStringLiteral("IdDocuemnto2")},
    };
    return a;
}

// Reads a declared column type back into a TipoCampo and width. The outputs count only when it
// returns true: on false they may be untouched or partly set.
bool tipoDeDeclarado(const QString& declarado, bool clavePrimaria, TipoCampo& tipo, int& ancho)
{
    // Captures the first word and an optional width, skipping further words between them: DOUBLE
    // PRECISION reads as DOUBLE. NUMERIC(10,2) does not match because of the comma, nor does
    // CHAR(10) NOT NULL, with words after the width.
    static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z]+)(?:\\s+[A-Za-z]+)*\\s*(?:\\(\\s*(\\d+)\\s*\\))?\\s*$"));
    const QRegularExpressionMatch m = re.match(declarado);
    if (!m.hasMatch())
        return false;
    const QString base = m.captured(1).toUpper();
    const bool conAncho = !m.captured(2).isEmpty();
    ancho = conAncho ? m.captured(2).toInt() : 0;
    // Only the exact word INTEGER qualifies, as in SQLite, where an INT primary key is not an
    // alias of the row ID; that one goes on to become Entero.
    if (clavePrimaria && base == QLatin1String("INTEGER")) {
        tipo = T::AutoIncremento;
        return true;
    }
    // TEXT depends on its width: TEXT(40) is Alfa of 40, while plain TEXT falls through to Memo
    // below.
    if (base == QLatin1String("CHAR") || base == QLatin1String("VARCHAR") || base == QLatin1String("CHARACTER") ||
        base == QLatin1String("ALPHA") || (base == QLatin1String("TEXT") && conAncho)) {
        tipo = T::Alfa;
        // An Alfa without a width is refused, since aAlmacen would cut its values to nothing.
        return conAncho;
    }
    // A width on the remaining types is accepted but dropped, so FLOAT(8) gives Numero with width
    // 0.
    ancho = 0;
    if (base == QLatin1String("FLOAT") || base == QLatin1String("DOUBLE") || base == QLatin1String("REAL") ||
        base == QLatin1String("NUMBER") || base == QLatin1String("NUMERIC"))
        tipo = T::Numero;
    else if (base == QLatin1String("INTEGER") || base == QLatin1String("INT") || base == QLatin1String("SMALLINT") ||
             base == QLatin1String("LONGINT"))
        tipo = T::Entero;
    else if (base == QLatin1String("BOOLEAN") || base == QLatin1String("LOGICAL") || base == QLatin1String("BOOL"))
        tipo = T::Logico;
    else if (base == QLatin1String("MONEY") || base == QLatin1String("CURRENCY"))
        tipo = T::Moneda;
    else if (base == QLatin1String("DATE"))
        tipo = T::Fecha;
    else if (base == QLatin1String("TIMESTAMP") || base == QLatin1String("DATETIME"))
        tipo = T::FechaHora;
    else if (base == QLatin1String("MEMO") || base == QLatin1String("BLOB") || base == QLatin1String("CLOB") ||
             base == QLatin1String("TEXT"))
        tipo = T::Memo;
    else
        return false;
    return true;
}

// Text for people to read, not SQL; only Alfa shows its width, as in "alfa 30".
QString nombreTipo(TipoCampo t, int ancho)
{
    switch (t) {
    case T::AutoIncremento: return QStringLiteral("autoincremento");
    case T::Alfa: return QStringLiteral("alfa %1").arg(ancho);
    case T::Numero: return QStringLiteral("número");
    case T::Entero: return QStringLiteral("entero");
    case T::Logico: return QStringLiteral("lógico");
    case T::Moneda: return QStringLiteral("moneda");
    case T::Fecha: return QStringLiteral("fecha");
    case T::FechaHora: return QStringLiteral("fecha y hora");
    case T::Memo: return QStringLiteral("memo");
    }
    return {};
}

// Converts a value to the form bound in SQL. Invalid and null values both become an empty
// QVariant, which is stored as NULL, so absence stays distinct from zero, false or empty text.
QVariant aAlmacen(const CampoDef& c, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (c.tipo) {
    // SQLite does not enforce the width in CHAR(n), so the limit is applied here: 18 characters
    // for RFC keep the first 15. The secreto mark is not consulted, so sealed text longer than the
    // width must not come this way.
    case T::Alfa: return v.toString().left(c.ancho);
    case T::Memo: return v.toString();
    case T::Logico: return v.toBool() ? 1 : 0;
    case T::Entero:
    case T::AutoIncremento: return v.toInt();
    case T::Numero:
    case T::Moneda: return v.toDouble();
    case T::Fecha: return v.toDate().toString(Qt::ISODate);
    // Fixed-width fields from year to milliseconds make the text sort in time order. No time zone
    // is written, just the clock reading.
    case T::FechaHora: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    return v;
}

// The inverse of aAlmacen, which also accepts the native date types that a server's driver
// delivers. Text that cannot be parsed yields an invalid date, not an error.
QVariant deAlmacen(const CampoDef& c, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (c.tipo) {
    case T::Alfa:
    case T::Memo: return v.toString();
    case T::Logico: return v.toBool();
    case T::Entero:
    case T::AutoIncremento: return v.toInt();
    case T::Numero:
    case T::Moneda: return v.toDouble();
    case T::Fecha:
        if (v.metaType().id() == QMetaType::QDate)
            return v; // a server's date column
        // The first ten characters are the date, so 2024-03-05 00:00:00.000 is read as 2024-03-05.
        return QDate::fromString(v.toString().left(10), Qt::ISODate);
    case T::FechaHora: {
        // Rebuilding from date and time drops any zone the driver attached and keeps the clock
        // reading, so no hours are shifted.
        if (v.metaType().id() == QMetaType::QDateTime)
            return QDateTime(v.toDateTime().date(), v.toDateTime().time()); // a server's timestamp column, as written
        QDateTime d = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        // Catches text without milliseconds, such as 2024-03-05T10:20:30, which the exact format
        // above rejects.
        if (!d.isValid())
            d = QDateTime::fromString(v.toString(), Qt::ISODate);
        return d;
    }
    }
    return v;
}

} // namespace brevant::store
