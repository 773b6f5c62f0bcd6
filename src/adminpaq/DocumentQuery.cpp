// The document query: its standard text, the folio query's text, and the calculated columns
// added to the rows.
#include "adminpaq/AdminPaq.h"
#include "adminpaq/AdminPaq_p.h"

#include "core/Error.h"
#include "core/RunLog.h"
#include "numwords/CantidadConLetra.h"

#include <QThreadStorage>

namespace brevant::adminpaq {

namespace {

// The selected columns of the standard document query: source, then its columns in select order.
struct Source {
    // Table name or join alias; it qualifies each column in the SQL and starts the column's result
    // name.
    const char* source;
    // Column names separated by blanks.
    const char* columns;
};

// The order of these entries fixes each column's position in the standard text, and both halves of
// StandardSplit refer to those positions. A source may appear several times with different
// columns, but the same pair of source and column would produce one result name twice.
const Source kColumns[] = {
    {"MGW10008", "cseriedo01 cfolio cfecha crazonso01 crfc cfechave01 cfechapr01 cfechaen01 cfechaul01 ctipocam01 "
                 "creferen01 cobserva01 cnatural01 cplantilla cafectado ccancelado cdevuelto cneto cimpuesto1 "
                 "cimpuesto2 cimpuesto3 cretenci01 cretenci02 cdescuen01 cdescuen02 cdescuen03 cgasto1 cgasto2 "
                 "cgasto3 ctotal cpendiente ctotalun01 cdescuen04 cporcent01 cporcent02 ctextoex01 ctextoex02 "
                 "ctextoex03 cfechaex01 cimporte01 cimporte02 cimporte03 cimporte04 cdestina01 cnumerog01 "
                 "cmensaje01 ccuentam01 cnumeroc01 cpeso cunidade01 ctipocamca cescfd ctienecfd"},
    {"MGW10002", "ccodigoc01 crazonso01 cfechaalta crfc ccurp cdencome01 creplegal cdescuen01 cdescuen02 climitec01 "
                 "cdiascre01 cdescuen03 cdiaspro01 cinteres01 climitec02 cdiascre02 ctiempoe01 ctextoex01 "
                 "ctextoex02 ctextoex03 cfechaex01 cimporte01 cimporte02 cimporte03 cimporte04 cemail1 cemail2 "
                 "cemail3 ctextoex04"},
    {"MGW10010", "cnumerom01 cunidades cunidade01 cunidade02 cprecio cprecioc01 ccostoca01 ccostoes01 cneto "
                 "cimpuesto1 cporcent01 cimpuesto2 cporcent02 cimpuesto3 cporcent03 cretenci01 cporcent04 "
                 "cporcent05 cporcent06 cporcent07 cporcent08 cporcent09 cporcent10 cretenci02 cdescuen01 "
                 "cdescuen02 cdescuen03 cdescuen04 ctotal cporcent11 creferen01 cobserva01 cfecha cmovtooc01 "
                 "cunidade03 cunidade04 ctipotra01 ctextoex01 ctextoex02 ctextoex03 cfechaex01 cimporte01 "
                 "cimporte02 cimporte03 cimporte04 cgtomovto ccomventa cnumconsol"},
    {"MGW10005", "ccodigop01 cnombrep01 CDESCRIP01 CTEXTOEX01 CTEXTOEX02 CTEXTOEX03"},
    {"MGW10034", "CNOMBREM01 CPLURAL CDESCRIP01"},
    {"MGW10001", "CCODIGOA01 CNOMBREA01"},
    {"MGW10011", "CNOMBREC01 CNUMEROE01 CNUMEROI01 CCOLONIA CCODIGOP01 CEMAIL CPAIS CESTADO CCIUDAD CTEXTOEX01 "
                 "CMUNICIPIO CSUCURSAL"},
    {"DomEntrega", "CNOMBREC01 CNUMEROE01 CNUMEROI01 CCOLONIA CCODIGOP01 CEMAIL CPAIS CESTADO CCIUDAD CTEXTOEX01 "
                   "CMUNICIPIO CSUCURSAL"},
    {"DomDocumento", "CNOMBREC01 CNUMEROE01 CNUMEROI01 CCOLONIA CCODIGOP01 CEMAIL CPAIS CESTADO CCIUDAD "
                     "CTEXTOEX01 CMUNICIPIO CSUCURSAL"},
    {"MGW10032", "CNUMEROS01 CNUMEROL01 CFECHACA01 CFECHAFA01 CPEDIMENTO CADUANA CFECHAPE01 CNUMADUANA"},
    {"MGW10026", "CIDUNIDAD CNOMBREU01"},
    {"MGW10003", "CCODIGOA01 CNOMBREA01"},
    {"MGW10026", "CABREVIA01"},
    {"MGW10010", "CIDMOVIM01"},
    {"MGW10015", "CCANTIDA01"},
    {"MGW10025", "CNUMEROL01 CFECHACA01 CFECHAFA01 CPEDIMENTO CADUANA CFECHAPE01 CNUMADUANA"},
    {"MGW10005", "cimpuesto1 cprecio1 cprecio2 cprecio3 cprecio4 cprecio5 cprecio6 cprecio7 cprecio8 cprecio9 "
                 "cprecio10"},
    {"Mgw10005Paquetes", "ccodigop01 cnombrep01 CDESCRIP01 CTEXTOEX01 CTEXTOEX02 CTEXTOEX03"},
    {"MGW10011", "CTELEFONO1"},
    {"DomEntrega", "CTELEFONO1"},
    {"DomDocumento", "CTELEFONO1"},
    {"Mgw1002001", "CVALORCL01"},
    {"Mgw1002002", "CVALORCL01"},
    {"Mgw1002003", "CVALORCL01"},
    {"Mgw1002004", "CVALORCL01"},
    {"MGW10003", "CIDVALOR01 CIDVALOR02 CIDVALOR03"},
    {"MGW10005", "CCODALTERN CNOMALTERN"},
};

// The document's own tables: one row of them per document (unless it has several matching addresses).
bool isHeaderSource(const char* source)
{
    // The spelling must match kColumns exactly, since qstrcmp distinguishes case. A source missing
    // from this list is read with the lines. DomEntrega and DomDocumento belong here because they
    // are aliases of the address table joined by customer or document.
    for (const char* h : {"MGW10008", "MGW10002", "MGW10034", "MGW10001", "MGW10011", "DomEntrega", "DomDocumento"})
        if (qstrcmp(source, h) == 0)
            return true;
    return false;
}

// All builds the standard text; Header and Lines build the two halves, and between them they cover
// each column once.
enum class Part { All, Header, Lines };

// The select list of the columns of one part, with each column's position in the standard text.
QString selectList(Part part, QStringList* names, std::vector<int>* positions)
{
    QStringList select;
    int position = 0;
    for (const Source& f : kColumns) {
        const bool header = isHeaderSource(f.source);
        const QString source = QLatin1String(f.source);
        for (const QString& c : QString::fromLatin1(f.columns).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Counted before the skip, so a half keeps the positions of the full text. MGW10008
            // has 53 columns and MGW10002 has 29, so cnumerom01 of MGW10010 is column 0 of the
            // lines query but position 82 of the standard text.
            const int at = position++;
            if ((part == Part::Header && !header) || (part == Part::Lines && header))
                continue;
            // For example MGW10008 and cfolio give MGW10008_cfolio. The prefix is needed because
            // many tables share column names such as cimporte01.
            const QString alias = source + QLatin1Char('_') + c;
            select << QStringLiteral("       %1.%2 %3").arg(source, c, alias);
            if (names)
                *names << alias;
            if (positions)
                positions->push_back(at);
        }
    }
    // The joins can repeat a row with the same selected values; distinct folds such repeats into
    // one.
    return QStringLiteral("SELECT distinct\n") + select.join(QStringLiteral(",\n")) + QLatin1Char('\n');
}

// These are inner joins, so a document without a matching concept, customer, agent or currency
// gives no row at all. MGW10006 contributes no column to the select list: it is joined so that
// kWhere can filter by the concept code.
const char* const kDocumentJoins = "FROM MGW10008\n"
                                   "     INNER JOIN MGW10006 ON MGW10006.cidconce01 = MGW10008.cidconce01\n"
                                   "     INNER JOIN MGW10002 ON MGW10008.cidclien01 = MGW10002.cidclien01\n"
                                   "     INNER JOIN MGW10001 ON MGW10008.cidagente = MGW10001.cidagente\n"
                                   "     INNER JOIN MGW10034 ON MGW10034.cidmoneda = MGW10008.cidmoneda\n";

// The inner joins drop a movement that lacks its product, warehouse, unit or one of the four
// MGW10020 values. The outer joins keep a movement without a match and leave those columns null,
// but several matches multiply it: a product that is the cidpaquete of three MGW10015 rows can
// give three rows for one movement.
const char* const kLineJoins =
    "     INNER JOIN MGW10010 ON MGW10008.ciddocum01 = MGW10010.ciddocum01\n"
    "     INNER JOIN MGW10005 ON MGW10005.cidprodu01 = MGW10010.cidprodu01\n"
    "     INNER JOIN MGW10020 Mgw1002001 ON MGW10005.CIDVALOR01 = Mgw1002001.CIDVALOR01\n"
    "     INNER JOIN MGW10020 Mgw1002002 ON MGW10005.CIDVALOR02 = Mgw1002002.CIDVALOR01\n"
    "     INNER JOIN MGW10020 Mgw1002003 ON MGW10005.CIDVALOR03 = Mgw1002003.CIDVALOR01\n"
    "     INNER JOIN MGW10020 Mgw1002004 ON MGW10005.CIDVALOR04 = Mgw1002004.CIDVALOR01\n"
    "     INNER JOIN MGW10003 ON MGW10010.cidalmacen = MGW10003.cidalmacen\n"
    "     INNER JOIN MGW10026 ON MGW10010.cidunidad = MGW10026.cidunidad\n"
    "     LEFT OUTER JOIN MGW10036 mgw10036 ON MGW10010.cidmovim01 = mgw10036.cidmovim01\n"
    "     LEFT OUTER JOIN MGW10032 mgw10032 ON mgw10036.cidserie = mgw10032.cidserie\n"
    "     LEFT OUTER JOIN MGW10028 mgw10028 ON MGW10010.cidmovim01 = mgw10028.cidmovim01\n"
    "     LEFT OUTER JOIN MGW10025 mgw10025 ON mgw10028.cidcapa = mgw10025.cidcapa\n"
    "     LEFT OUTER JOIN MGW10015 mgw10015 ON MGW10010.cidprodu01 = mgw10015.cidpaquete\n"
    "     LEFT OUTER JOIN MGW10005 Mgw10005Paquetes ON mgw10015.cidprodu01 = Mgw10005Paquetes.cidprodu01\n";

// The addresses depend only on the customer and the document.
const char* const kAddressJoins = "     LEFT OUTER JOIN MGW10011 MGW10011 ON MGW10011.cidcatal01 = MGW10002.cidclien01\n"
                                  "                                      and MGW10011.ctipodir01 = 0\n"
                                  "                                      and MGW10011.ctipocat01 = MGW10002.ctipocli01\n"
                                  "     LEFT OUTER JOIN MGW10011 DomEntrega ON DomEntrega.cidcatal01 = MGW10002.cidclien01\n"
                                  "                                      and DomEntrega.ctipodir01 = 1\n"
                                  "                                      and DomEntrega.ctipocat01 = MGW10002.ctipocli01\n"
                                  "     LEFT OUTER JOIN MGW10011 DomDocumento ON DomDocumento.cidcatal01 = MGW10008.ciddocum01\n"
                                  "                                      and DomDocumento.ctipodir01 = :TipoDomDoc\n"
                                  "                                      and DomDocumento.ctipocat01 = 3\n";

// TipoDomDoc in the address joins comes before these three parameters. Both halves of the split
// include the address joins and this clause in that order, so one list of values fits either of
// them; moving a parameter in one text alone would break this.
const char* const kWhere = "WHERE MGW10006.CCODIGOC01 = :CCODIGOC01\n"
                           "  and MGW10008.cfolio     = :cfolio\n"
                           "  and MGW10008.cseriedo01 = :cserie\n";

// CIDMOVIM01 is also among the selected columns, as standard SQL asks of an ORDER BY beside SELECT
// distinct. Rows of the same movement have no further order.
const char* const kOrder = "ORDER BY MGW10010.CIDMOVIM01";

// Shared by the standard text and the lines query, so a change to a join reaches both.
QString fromWhere()
{
    return QLatin1String(kDocumentJoins) + QLatin1String(kLineJoins) + QLatin1String(kAddressJoins) + QLatin1String(kWhere);
}

// names may be null when just the text is wanted; otherwise the result names are appended in
// select order.
QString buildStandardText(QStringList* names)
{
    return selectList(Part::All, names, nullptr) + fromWhere() + QLatin1String(kOrder);
}

} // namespace

namespace {

// The five calculated columns of the document query, their sources looked up once per result.
class DocumentData {
public:
    // Looks the positions up once, so the object fits results with the same fields as shape and no
    // others.
    explicit DocumentData(const RecordSet& shape)
    {
        // A missing column is stored as a negative position and raises no error yet; index()
        // throws when a row first needs it.
        for (int k = 0; k < kRead; ++k)
            m_read[k] = shape.fieldIndex(QLatin1String(kReadNames[k]));
        for (int k = 0; k < kFilled; ++k) {
            const int i = shape.fieldIndex(QLatin1String(kFilledNames[k]));
            // Accepts a calculated field alone, so a selected column that happens to have the same
            // name is not overwritten. With -1, set() leaves the column out.
            m_filled[k] = i >= 0 && shape.fields()[i].calculated ? i : -1;
        }
    }

    void operator()(QueryRows& rows)
    {
        // The two texts are joined without a separator, and the same holds for the customer's name
        // below.
        const QString product = text(rows, Product), remarks = text(rows, Remarks);
        set(rows, LongDescription, product + remarks);
        // The customer's name is the same on every row of a document: joined once.
        const QString businessName = text(rows, RazonSocial), extra = text(rows, ClientText);
        // m_name is invalid until the first row, which forces the first join even when both texts
        // are null. Afterwards a change in either text joins them again.
        if (!m_name.isValid() || !same(businessName, m_businessName) || !same(extra, m_extra)) {
            m_businessName = businessName;
            m_extra = extra;
            m_name = businessName + extra;
        }
        set(rows, LongName, m_name);
        set(rows, Subtotal, number(rows, Net) - number(rows, Discount));
        // The amount in words depends only on the document: every row of one document has the same.
        struct InWords {
            // The total and the two currency texts form the key of the kept wording; the variants
            // stay invalid until the first calculation.
            double total = 0;
            QString plural, descripcion;
            QVariant spanish, english;
        };
        // Per thread through Qt: a C++ thread-local with a destructor breaks when a thread ends on
        // 32-bit Windows.
        static QThreadStorage<InWords> perThread;
        // The entry belongs to the thread and not to this object, so it outlives the result: the
        // next document read on this thread with the same total and currency reuses the wording.
        InWords& last = perThread.localData();
        const double total = number(rows, Total);
        const QString plural = text(rows, Plural);
        const QString descripcion = text(rows, Description);
        // All three inputs of the conversion are compared. Leaving one out would let a document in
        // another currency with an equal total show the previous document's words.
        if (!last.spanish.isValid() || last.total != total || last.plural != plural || last.descripcion != descripcion) {
            last.total = total;
            last.plural = plural;
            last.descripcion = descripcion;
            // The two calls differ in the first argument alone, 10 for the Spanish wording and 9
            // for the English one; plural and descripcion are each passed twice.
            last.spanish = numwords::CantidadConLetra(10, plural, plural, total, descripcion, descripcion);
            last.english = numwords::CantidadConLetra(9, plural, plural, total, descripcion, descripcion);
        }
        set(rows, AmountInWords, last.spanish);
        set(rows, AmountInEnglishWords, last.english);
    }

private:
    // Each value is an index into kReadNames, so a new column goes at the same place in both
    // lists; kRead stays last because it is the count that sizes the arrays.
    enum Read { Product, Remarks, RazonSocial, ClientText, Net, Discount, Total, Plural, Description, kRead };
    static constexpr const char* kReadNames[kRead] = {
        "mgw10005_cnombrep01", "mgw10008_cobserva01", "mgw10002_crazonso01", "mgw10002_ctextoex01", "mgw10008_cneto",
        "mgw10008_cdescuen01", "mgw10008_ctotal",     "mgw10034_cplural",    "mgw10034_cdescrip01"};
    // Follows the same pairing with kFilledNames, with kFilled as the count.
    enum Filled { LongDescription, LongName, Subtotal, AmountInWords, AmountInEnglishWords, kFilled };
    static constexpr const char* kFilledNames[kFilled] = {"DescripcionLargaProducto", "NombreLargoCliente",
                                                          "facturacsubtotal", "ImporteconLetra", "ImporteconLetraIngles"};

    // QString's == treats a null and an empty text as equal; the extra test keeps them apart, so a
    // name built from nulls is not reused for empty texts.
    static bool same(const QString& a, const QString& b) { return a.isNull() == b.isNull() && a == b; }
    // A column the result lacks fails on the first row, as a lookup by name would.
    int index(const RecordSet& rows, Read k) const
    {
        if (m_read[k] < 0)
            throw Error(QStringLiteral("%1: Campo '%2' no encontrado").arg(rows.name(), QLatin1String(kReadNames[k])));
        return m_read[k];
    }
    QString text(const RecordSet& rows, Read k) const { return rows.text(index(rows, k)); }
    double number(const RecordSet& rows, Read k) const
    {
        const QVariant v = rows.value(index(rows, k));
        // A null amount counts as zero: a net of 100 with a null discount gives a subtotal of 100.
        return v.isNull() ? 0.0 : v.toDouble();
    }
    void set(QueryRows& rows, Filled k, const QVariant& v) const
    {
        // A calculated column that was not added to the query is passed over without an error.
        if (m_filled[k] >= 0)
            rows.setValue(m_filled[k], v);
    }

    // Field positions within the result, negative where the column is missing.
    int m_read[kRead];
    int m_filled[kFilled];
    QString m_businessName, m_extra;
    QVariant m_name;
};

} // namespace

std::function<void(QueryRows&)> computeDocumentData(const RecordSet& shape)
{
    // The object is moved into the std::function, so the remembered customer name lives as long as
    // the returned function and starts empty for each new result.
    return DocumentData(shape);
}

// Reports problems in the log instead of to the caller: a column that cannot be added is left out
// and the query can still run.
void AgregaCampo(TQueryAdminPaq& query, const QString& name, int size, FieldKind kind, RunLog& log)
{
    try {
        // The first definition of a name wins; a second one that differs in case, size or kind is
        // dropped without a log entry.
        for (const FieldDef& d : query.calculated())
            if (d.name.compare(name, Qt::CaseInsensitive) == 0)
                return;
        FieldDef d;
        switch (kind) {
        case FieldKind::Text:
            // The size matters for text alone; the numeric and boolean kinds ignore the argument
            // and keep the default size of FieldDef.
            d.size = size;
            break;
        case FieldKind::Integer:
        case FieldKind::Boolean:
        case FieldKind::Float:
            break;
        // Date, DateTime and Memo end here: the request is logged and no column is added.
        default:
            log.EscribeLog(QStringLiteral("Tipo de campo no contemplado: "));
            return;
        }
        d.kind = kind;
        d.name = name;
        d.label = name;
        d.calculated = true;
        query.addCalculated(d);
    } catch (const Error& e) {
        log.EscribeLog(e.message());
    } catch (const std::exception& e) {
        log.EscribeLog(QString::fromLocal8Bit(e.what()));
    }
}

const QString& TAdminPaq::QueryDatosDocumentosText()
{
    // Built at the first call and kept for the rest of the process; C++ guards the initialisation
    // when several threads arrive together.
    static const QString text = buildStandardText(nullptr);
    return text;
}

const QStringList& TAdminPaq::QueryDatosDocumentosColumns()
{
    static const QStringList names = [] {
        QStringList n;
        // Builds the text again just to collect the names, so names and select list come from the
        // same loop and cannot drift apart.
        buildStandardText(&n);
        return n;
    }();
    return names;
}

const StandardSplit& standardSplit()
{
    static const StandardSplit split = [] {
        StandardSplit s;
        // Leaves out the line joins, so the document's row comes back even when it has no lines,
        // whereas the standard text gives no row then. It has no ORDER BY either, since that
        // column belongs to a line table.
        s.header = SqlPositional::from(selectList(Part::Header, nullptr, &s.headerColumns) + QLatin1String(kDocumentJoins) +
                                       QLatin1String(kAddressJoins) + QLatin1String(kWhere));
        // The lines read from the same tables as the standard text, so that rows of one movement
        // come out in the same order.
        s.lines = SqlPositional::from(selectList(Part::Lines, nullptr, &s.lineColumns) + fromWhere() + QLatin1String(kOrder));
        return s;
    }();
    return split;
}

const QString& TAdminPaq::QueryFoliosText()
{
    // The result names follow the pattern of the standard text, so series and folio have the same
    // field names in both queries.
    static const QString text = QStringLiteral("SELECT MGW10008.cseriedo01 MGW10008_cseriedo01,\n"
                                               "       MGW10008.cfolio MGW10008_cfolio\n"
                                               "FROM mgw10008,\n"
                                               "     MGW10006\n"
                                               "WHERE MGW10006.CIDCONCE01 = MGW10008.cidconce01\n"
                                               "  and MGW10006.CCODIGOC01 = :CCODIGOC01\n"
                                               "  and MGW10008.cfecha     >= :cFecha\n"
                                               "Order by MGW10008.cfolio");
    return text;
}

} // namespace brevant::adminpaq
