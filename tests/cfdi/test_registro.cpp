// The flat record: its shape, loading through the shipped transformation, calculated fields.
#include "core/Decimal.h"
#include "core/Error.h"
#include "cfdi/CfdiModel.h"
#include "cfdi/CfdiTestSupport.h"
#include "cfdi/Packet.h"

using namespace brevant;
using namespace brevant::test;

// Checks fields by position as well as by name. Inserting, dropping or moving a field ahead of a
// listed one shifts that slot and fails here, even if the name still exists somewhere in the list.
TEST(RegistroCfdi, HeaderShape)
{
    const auto& f = cfdi::headerFields();
    // The model numbers 75 to 177 for the non-CFDI fields but names 104 of them; every named field
    // is kept (templates bind by name), so the tables are fields 179 to 182. The fields of CFDI 3.3
    // and 4.0 follow them.
    ASSERT_GT(f.size(), 182u);
    // One expected field. The size counts for Text fields; the 0 given for the other kinds is
    // filler that the loop does not compare.
    struct Slot {
        int number; // 1-based, as the model numbers them
        const char* name;
        FieldKind kind;
        int size;
    } expected[] = {
        {1, "fechahora", FieldKind::Text, 20},          {2, "CadenaOriginal", FieldKind::Text, 99999},
        {4, "CadenaOriginalCCDS", FieldKind::Text, 99999}, {5, "version", FieldKind::Text, 255},
        {6, "serie", FieldKind::Text, 25},              {7, "folio", FieldKind::Text, 20},
        {10, "noAprobacion", FieldKind::Integer, 0},    {14, "certificado", FieldKind::Text, 255},
        {16, "subTotal", FieldKind::Decimal, 0},        {21, "total", FieldKind::Decimal, 0},
        {24, "Emisor_rfc", FieldKind::Text, 13},        {26, "DomicilioFiscal_calle", FieldKind::Text, 255},
        {35, "DomicilioFiscal_codigoPostal", FieldKind::Text, 255}, {36, "ExpedidoEn_calle", FieldKind::Text, 255},
        {46, "Receptor_rfc", FieldKind::Text, 13},      {57, "Domicilio_codigoPostal", FieldKind::Text, 255},
        {58, "totalImpuestosRetenidos", FieldKind::Decimal, 0}, {60, "ImpuestosLocales_version", FieldKind::Text, 255},
        {68, "TrasladosLocales_Importe", FieldKind::Decimal, 0}, {70, "UUID", FieldKind::Text, 255},
        {74, "selloSAT", FieldKind::Text, 255},         {75, "cSerieDo01", FieldKind::Text, 255},
        {125, "DirCteEnv_cNombreC01", FieldKind::Text, 255}, {178, "i_CBB", FieldKind::Text, 255},
        {179, "Concepto", FieldKind::Table, 0},         {180, "Retencion", FieldKind::Table, 0},
        {182, "MGW10010", FieldKind::Table, 0},
    };
    for (const Slot& s : expected) {
        SCOPED_TRACE(s.name);
        // The numbers are 1-based and the vector 0-based, so Concepto, number 179, is f[178]. The
        // size assertion above keeps the highest listed number, 182, in range.
        const FieldDef& d = f[s.number - 1];
        EXPECT_EQ(d.name, QLatin1String(s.name));
        EXPECT_EQ(d.kind, s.kind);
        if (s.kind == FieldKind::Text) {
            EXPECT_EQ(d.size, s.size);
        }
        // The calculated fields are the first four. Numbers 1, 2 and 4 stand in the table and must
        // be flagged; the listed fields from 5 on must not be.
        EXPECT_EQ(d.calculated, s.number <= 4);
    }
    QStringList added;
    // Index 182 is field 183, the first after MGW10010. Joining the names checks their spelling,
    // order and number in one comparison: 17 names follow, so a list of 199 fields passes, and a
    // field appended to the header must be added here too.
    for (size_t i = 182; i < f.size(); ++i)
        added << f[i].name;
    EXPECT_EQ(added.join(QLatin1Char(',')),
              QStringLiteral("LugarExpedicion,Exportacion,NumCtaPago,RegimenFiscal,UsoCFDI,ResidenciaFiscal,NumRegIdTrib,"
                             "DomicilioFiscalReceptor,RegimenFiscalReceptor,RfcProvCertif,Leyenda,Pagos_version,MontoTotalPagos,"
                             "CadenaOriginalSAT,CadenaOriginalTFD,CfdiRelacionado,Pago"));
    // Concept table and its nested parts.
    const FieldDef& concepto = f[178];
    QStringList names;
    for (const FieldDef& c : concepto.children)
        names << c.name;
    // Compares the first nine children, so columns appended after Parte do not fail here, while
    // one inserted among the nine does.
    EXPECT_EQ(names.mid(0, 9).join(QLatin1Char(',')),
              QStringLiteral("cantidad,unidad,noIdentificacion,descripcion,valorUnitario,importe,numero,InformacionAduanera,Parte"));
    const FieldDef& parte = concepto.children[8];
    // An assertion rather than an expectation, because the lines below index into these children.
    ASSERT_EQ(parte.children.size(), 8u); // the last, ClaveProdServ, is of 3.3 and 4.0
    EXPECT_EQ(parte.children[6].name, QStringLiteral("InformacionAduanera"));
    EXPECT_EQ(parte.children[6].children[0].size, 31);
}

// Follows one invoice from load to header values and then to its child tables. Values are read
// both typed, through value(), and as text, since the two forms differ for amounts and for nulls.
TEST(RegistroCfdi, LoadsVersion30WithNullsAndTextForms)
{
    Intake in;
    in.load(cfdiData(QStringLiteral("FA1001.xml")));
    RecordSet& h = in.header();
    EXPECT_EQ(h.recordCount(), 1);
    EXPECT_EQ(in.text("serie"), QStringLiteral("FA"));
    EXPECT_EQ(in.cfdi.folio(), QStringLiteral("1001"));
    // Decimal units are ten-thousandths: 887.4 times 10,000 is 8,874,000. The text form of the
    // same amount, checked below, carries no padding zeros.
    EXPECT_EQ(h.value(QStringLiteral("total")).value<Decimal>(), Decimal::fromUnits(8874000));
    EXPECT_EQ(in.text("subTotal"), QStringLiteral("765"));
    EXPECT_EQ(in.text("total"), QStringLiteral("887.4"));
    // A 3.0 document has no approval fields; no local taxes here either.
    for (const char* n : {"noAprobacion", "anoAprobacion", "descuento", "ImpuestosLocales_version", "TotaldeTraslados",
                          "TrasladosLocales_Importe", "cFolio"}) {
        SCOPED_TRACE(n);
        // Absent fields must be null as values and empty as text. The text check alone would not
        // tell an absent field from one holding an empty string.
        EXPECT_TRUE(h.value(QLatin1String(n)).isNull());
        EXPECT_EQ(in.text(n), QString());
    }
    EXPECT_EQ(in.text("ExpedidoEn_municipio"), QStringLiteral("San Pedro Garza García"));
    // The real certificate is far longer than its declared width: the file loads and the field holds it whole.
    const QByteArray file = readFile(cfdiData(QStringLiteral("FA1001.xml")));
    // 13 is the length of certificado=" with its quote, so the value starts right after it. The
    // search is case-sensitive and passes over noCertificado, whose C is a capital.
    const int at = file.indexOf("certificado=\"") + 13;
    const QByteArray cert = file.mid(at, file.indexOf('"', at) - at);
    // Guards the comparison below: more than 1000 characters cannot fit the declared 255, so
    // equality with the whole text proves that nothing was cut.
    ASSERT_GT(cert.size(), 1000);
    EXPECT_EQ(in.text("certificado"), QString::fromLatin1(cert));
    // Child tables, looked up case-insensitively; the concept's customs table follows the concept.
    RecordSet* concepto = in.cfdi.DataSourceConcepto.DataSet;
    ASSERT_NE(concepto, nullptr);
    EXPECT_EQ(concepto->recordCount(), 3);
    // Building the strings walked every table to its end; readers reposition.
    EXPECT_TRUE(concepto->eof());
    // Needed before reading, because the cursor stands past the last row. It returns true when
    // there is a row to stand on.
    ASSERT_TRUE(concepto->first());
    EXPECT_EQ(concepto->text(QStringLiteral("DESCRIPCION")), QStringLiteral("Tornillo hexagonal 1/2\""));
    EXPECT_EQ(concepto->text(QStringLiteral("ValorUnitario")), QStringLiteral("12.5"));
    EXPECT_TRUE(concepto->child(QStringLiteral("InformacionAduanera"))->isEmpty());
    EXPECT_TRUE(in.cfdi.DataSourceRetencion.DataSet->isEmpty());
    ASSERT_EQ(in.cfdi.DataSourceTraslado.DataSet->recordCount(), 1);
    in.cfdi.DataSourceTraslado.DataSet->first();
    EXPECT_EQ(in.cfdi.DataSourceTraslado.DataSet->text(QStringLiteral("Tasa")), QStringLiteral("16"));
    // The general data source points at the header record set itself, not at a copy, so both show
    // the same row.
    EXPECT_EQ(in.cfdi.DataSourceGenerales.DataSet, &in.cfdi.ClientDataSetXML);
}

// Moves through three concepts while holding one pointer to their customs table, whose contents
// must go from no row to one row and back to none.
TEST(RegistroCfdi, CustomsDataFollowsTheCurrentConcept)
{
    Intake in;
    in.load(cfdiData(QStringLiteral("FA1002.xml")));
    RecordSet* concepto = in.cfdi.DataSourceConcepto.DataSet;
    // Fetched once and kept: moving the parent's cursor changes what this set shows, with no new
    // lookup.
    RecordSet* aduana = concepto->child(QStringLiteral("InformacionAduanera"));
    ASSERT_TRUE(concepto->first());
    EXPECT_TRUE(aduana->isEmpty());
    ASSERT_TRUE(concepto->next());
    ASSERT_EQ(aduana->recordCount(), 1);
    // Read without calling first(): after the parent moves, the child set already stands on its
    // first row.
    EXPECT_EQ(aduana->text(QStringLiteral("Numero")), QStringLiteral("11 24 3456 1002345"));
    EXPECT_EQ(aduana->text(QStringLiteral("Aduana")), QStringLiteral("Nuevo Laredo"));
    ASSERT_TRUE(concepto->next());
    // The row of the second concept must not linger once the cursor has left it.
    EXPECT_TRUE(aduana->isEmpty());
    EXPECT_EQ(in.cfdi.DataSourceTraslado.DataSet->recordCount(), 2);
    // XML has to escape the ampersand; the field holds the plain character.
    EXPECT_EQ(in.text("Receptor_rfc"), QStringLiteral("DL&050622Q15"));
    EXPECT_TRUE(in.header().value(QStringLiteral("ExpedidoEn_calle")).isNull());
}

// Loads two documents into the same intake. The first has local taxes and two withholdings, the
// second has neither, so anything left over would show as a value where an empty one is expected.
TEST(RegistroCfdi, SecondLoadLeavesNothingOfTheFirst)
{
    Intake in;
    in.load(cfdiData(QStringLiteral("FA1003.xml")));
    EXPECT_EQ(in.text("TrasladosLocales_Importe"), QStringLiteral("30"));
    EXPECT_EQ(in.cfdi.DataSourceRetencion.DataSet->recordCount(), 2);
    in.load(cfdiData(QStringLiteral("NC51.xml")));
    EXPECT_EQ(in.text("TrasladosLocales_Importe"), QString());
    EXPECT_EQ(in.text("UUID"), QString());
    EXPECT_EQ(in.text("TipoCambio"), QString());
    // Also proves that the second load took place: without a value from the new document, the
    // empty fields above could come from a record that was merely cleared.
    EXPECT_EQ(in.text("noAprobacion"), QStringLiteral("12345"));
    EXPECT_TRUE(in.cfdi.DataSourceRetencion.DataSet->isEmpty());
    EXPECT_EQ(in.cfdi.DataSourceConcepto.DataSet->recordCount(), 1);
    // A description longer than its declared 31 characters is kept whole.
    in.cfdi.DataSourceConcepto.DataSet->first();
    EXPECT_EQ(in.cfdi.DataSourceConcepto.DataSet->text(QStringLiteral("descripcion")), QStringLiteral("Devolución Tornillo hexagonal 1/2\""));
}

TEST(RegistroCfdi, PacketThatDoesNotFitIsRefused)
{
    // The message is a fragment to look for in the error, not its full wording.
    struct Case {
        const char* name;
        const char* packet;
        const char* message;
    } cases[] = {
        {"unknown field", "<DATAPACKET><ROWDATA><ROW version='3.0' Sello='x' nuevo='1'/></ROWDATA></DATAPACKET>", "campo desconocido 'nuevo'"},
        {"calculated field", "<DATAPACKET><ROWDATA><ROW fechahora='x'/></ROWDATA></DATAPACKET>", "no se carga"},
        {"bad decimal", "<DATAPACKET><ROWDATA><ROW total='1,160.00'/></ROWDATA></DATAPACKET>", "no es un importe"},
        {"bad integer", "<DATAPACKET><ROWDATA><ROW noAprobacion='12a'/></ROWDATA></DATAPACKET>", "no es un entero"},
        {"two rows", "<DATAPACKET><ROWDATA><ROW/><ROW/></ROWDATA></DATAPACKET>", "un solo ROW"},
        {"no row", "<DATAPACKET><ROWDATA/></DATAPACKET>", "no contiene"},
        {"fixed table declared", "<DATAPACKET><METADATA><TABLE name='Concepto'/></METADATA><ROWDATA><ROW/></ROWDATA></DATAPACKET>", "no admite"},
        {"unknown table", "<DATAPACKET><ROWDATA><ROW><Pagos/></ROW></ROWDATA></DATAPACKET>", "tabla desconocida"},
        {"not a packet", "<Comprobante/>", "DATAPACKET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            cfdi::loadPacketText(QByteArray(c.packet));
            // Reached when the packet loads without an exception. Only XmlError is caught below,
            // so an exception of another type fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const XmlError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
        }
    }
    // Declared shapes are taken for the tables the transformation owns.
    auto set = cfdi::loadPacketText("<DATAPACKET><METADATA><TABLE name='Retencion'><FIELD name='Impuesto' width='3'/>"
                                    "<FIELD name='importe' kind='decimal'/><FIELD name='extra' kind='int32'/></TABLE></METADATA>"
                                    "<ROWDATA><ROW><Retencion><ROW impuesto='ISR-X' importe='10.50' extra='7'/></Retencion></ROW></ROWDATA></DATAPACKET>");
    // Names match without regard to case at both ends: the metadata declares Impuesto, the row
    // writes impuesto, and the reads below use either form.
    RecordSet* ret = set->child(QStringLiteral("Retencion"));
    ASSERT_EQ(ret->recordCount(), 1);
    EXPECT_EQ(ret->fields()[0].size, 3); // a declared width is metadata: the value is not cut
    EXPECT_EQ(ret->text(QStringLiteral("impuesto")), QStringLiteral("ISR-X"));
    // Because the column is declared decimal, 10.50 is stored as a number and reads back as 10.5.
    EXPECT_EQ(ret->text(QStringLiteral("Importe")), QStringLiteral("10.5"));
    EXPECT_EQ(ret->value(QStringLiteral("extra")).toInt(), 7);
}

// The calculated fields are compared with the intake's own buffers rather than with literals, so
// this test covers the copying and not the content of the strings.
TEST(CamposCalculados, CopyTheBuffersAndFecha)
{
    Intake in;
    in.load(cfdiData(QStringLiteral("FA1001.xml")));
    EXPECT_EQ(in.text("fechahora"), QStringLiteral("2012-01-16T10:25:33"));
    EXPECT_EQ(in.text("CadenaOriginal"), in.cfdi.gCadenaOriginal);
    EXPECT_EQ(in.text("CadenaOriginalCFDI"), in.cfdi.gCadenaOriginalCFDI);
    EXPECT_EQ(in.text("CadenaOriginalCCDS"), in.cfdi.gCadenaOriginalcomplementoCFDI);
    // Read anew every time: a buffer changed after the load shows at the next read.
    in.cfdi.gCadenaOriginalCFDI = QStringLiteral("||otro|");
    EXPECT_EQ(in.text("CadenaOriginalCFDI"), QStringLiteral("||otro|"));
}

TEST(CamposCalculados, StringPastTheFieldSizeIsKeptWhole)
{
    Intake in;
    in.load(cfdiData(QStringLiteral("FA1001.xml")));
    in.cfdi.gCadenaOriginal = QString(cfdi::CadenaWidth + 1, QLatin1Char('x'));
    // Taken after the load, so that the comparison below counts what the read itself logs, which
    // must be nothing.
    const qsizetype before = in.log.size();
    EXPECT_EQ(in.text("CadenaOriginal").size(), cfdi::CadenaWidth + 1);
    EXPECT_EQ(in.log.size(), before);
    // An overlong value in one calculated field must not disturb the others.
    EXPECT_EQ(in.text("CadenaOriginalCFDI"), in.cfdi.gCadenaOriginalCFDI);
    EXPECT_EQ(in.text("fechahora"), QStringLiteral("2012-01-16T10:25:33"));
}

// Reading before a load must give empty text and log nothing. The intake is built directly here,
// without the Intake helper that the other tests use.
TEST(CamposCalculados, NoDocumentNoValues)
{
    RunLog log;
    cfdi::CfdiIntake intake(log);
    EXPECT_EQ(intake.ClientDataSetXML.text(QStringLiteral("CadenaOriginal")), QString());
    EXPECT_EQ(intake.serie(), QString());
    EXPECT_EQ(log.size(), 0);
}
