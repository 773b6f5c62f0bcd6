// The flat record: its shape, loading through the shipped transformation, calculated fields.
#include "core/Decimal.h"
#include "core/Error.h"
#include "cfdi/CfdiModel.h"
#include "cfdi/CfdiTestSupport.h"
#include "cfdi/Packet.h"

using namespace brevant;
using namespace brevant::test;

TEST(RegistrationCfdi, HeaderShape)
{
    const auto& f = cfdi::headerFields();
    // The model numbers 75 to 177 for the non-CFDI fields but names 104 of them; every named field
    // is kept (templates bind by name), so the tables are fields 179 to 182. The fields of CFDI 3.3
    // and 4.0 follow them.
    ASSERT_GT(f.size(), 182u);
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
        const FieldDef& d = f[s.number - 1];
        EXPECT_EQ(d.name, QLatin1String(s.name));
        EXPECT_EQ(d.kind, s.kind);
        if (s.kind == FieldKind::Text) {
            EXPECT_EQ(d.size, s.size);
        }
        EXPECT_EQ(d.calculated, s.number <= 4);
    }
    QStringList added;
    for (size_t i = 182; i < f.size(); ++i)
        added << f[i].name;
    EXPECT_EQ(added.join(QLatin1Char(',')),
              QStringLiteral("LugarExpedicion,Exportacion,NumCtaPago,RegimenFiscal,UsoCFDI,ResidenciaFiscal,NumRegIdTrib,"
                             "DomicilioFiscalReceptor,RegimenFiscalReceptor,RfcProvCertif,Leyenda,Pagos_version,MontoTotalPagos,"
                             "CadenaOriginalSAT,CadenaOriginalTFD,CfdiRelacionado,Pago,CartaPorte,CartaPorteUbicacion,"
                             "CartaPorteMercancia,CartaPorteRemolque,CartaPorteFigura,ComercioExterior,"
                             "ComercioExteriorPropietario,ComercioExteriorDestinatario,ComercioExteriorMercancia,TotalTexto,Nomina,"
                             "NominaPercepcion,NominaDeduccion,NominaOtroPago,NominaIncapacidad"));
    // Concept table and its nested parts.
    const FieldDef& conceptCode = f[178];
    QStringList names;
    for (const FieldDef& c : conceptCode.children)
        names << c.name;
    EXPECT_EQ(names.mid(0, 9).join(QLatin1Char(',')),
              QStringLiteral("cantidad,unidad,noIdentificacion,descripcion,valorUnitario,importe,numero,InformacionAduanera,Parte"));
    const FieldDef& part = conceptCode.children[8];
    ASSERT_EQ(part.children.size(), 8u); // the last, ClaveProdServ, is of 3.3 and 4.0
    EXPECT_EQ(part.children[6].name, QStringLiteral("InformacionAduanera"));
    EXPECT_EQ(part.children[6].children[0].size, 31);
}

TEST(RegistrationCfdi, LoadsVersion30WithNullsAndTextForms)
{
    Intake in;
    in.load(cfdiData(QStringLiteral("FA1001.xml")));
    RecordSet& h = in.header();
    EXPECT_EQ(h.recordCount(), 1);
    EXPECT_EQ(in.text("serie"), QStringLiteral("FA"));
    EXPECT_EQ(in.cfdi.folio(), QStringLiteral("1001"));
    EXPECT_EQ(h.value(QStringLiteral("total")).value<Decimal>(), Decimal::fromUnits(8874000));
    EXPECT_EQ(in.text("subTotal"), QStringLiteral("765"));
    EXPECT_EQ(in.text("total"), QStringLiteral("887.4"));
    // A 3.0 document has no approval fields; no local taxes here either.
    for (const char* n : {"noAprobacion", "anoAprobacion", "descuento", "ImpuestosLocales_version", "TotaldeTraslados",
                          "TrasladosLocales_Importe", "cFolio"}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(h.value(QLatin1String(n)).isNull());
        EXPECT_EQ(in.text(n), QString());
    }
    EXPECT_EQ(in.text("ExpedidoEn_municipio"), QStringLiteral("San Pedro Garza García"));
    // The real certificate is far longer than its declared width: the file loads and the field holds it whole.
    const QByteArray file = readFile(cfdiData(QStringLiteral("FA1001.xml")));
    const int at = file.indexOf("certificado=\"") + 13;
    const QByteArray cert = file.mid(at, file.indexOf('"', at) - at);
    ASSERT_GT(cert.size(), 1000);
    EXPECT_EQ(in.text("certificado"), QString::fromLatin1(cert));
    // Child tables, looked up case-insensitively; the concept's customs table follows the concept.
    RecordSet* conceptCode = in.cfdi.DataSourceConcepto.DataSet;
    ASSERT_NE(conceptCode, nullptr);
    EXPECT_EQ(conceptCode->recordCount(), 3);
    // Building the strings walked every table to its end; readers reposition.
    EXPECT_TRUE(conceptCode->eof());
    ASSERT_TRUE(conceptCode->first());
    EXPECT_EQ(conceptCode->text(QStringLiteral("DESCRIPCION")), QStringLiteral("Tornillo hexagonal 1/2\""));
    EXPECT_EQ(conceptCode->text(QStringLiteral("ValorUnitario")), QStringLiteral("12.5"));
    EXPECT_TRUE(conceptCode->child(QStringLiteral("InformacionAduanera"))->isEmpty());
    EXPECT_TRUE(in.cfdi.DataSourceRetencion.DataSet->isEmpty());
    ASSERT_EQ(in.cfdi.DataSourceTraslado.DataSet->recordCount(), 1);
    in.cfdi.DataSourceTraslado.DataSet->first();
    EXPECT_EQ(in.cfdi.DataSourceTraslado.DataSet->text(QStringLiteral("Tasa")), QStringLiteral("16"));
    EXPECT_EQ(in.cfdi.DataSourceGenerales.DataSet, &in.cfdi.ClientDataSetXML);
}

TEST(RegistrationCfdi, CustomsDataFollowsTheCurrentConcept)
{
    Intake in;
    in.load(cfdiData(QStringLiteral("FA1002.xml")));
    RecordSet* conceptCode = in.cfdi.DataSourceConcepto.DataSet;
    RecordSet* aduana = conceptCode->child(QStringLiteral("InformacionAduanera"));
    ASSERT_TRUE(conceptCode->first());
    EXPECT_TRUE(aduana->isEmpty());
    ASSERT_TRUE(conceptCode->next());
    ASSERT_EQ(aduana->recordCount(), 1);
    EXPECT_EQ(aduana->text(QStringLiteral("Numero")), QStringLiteral("11 24 3456 1002345"));
    EXPECT_EQ(aduana->text(QStringLiteral("Aduana")), QStringLiteral("Nuevo Laredo"));
    ASSERT_TRUE(conceptCode->next());
    EXPECT_TRUE(aduana->isEmpty());
    EXPECT_EQ(in.cfdi.DataSourceTraslado.DataSet->recordCount(), 2);
    EXPECT_EQ(in.text("Receptor_rfc"), QStringLiteral("DL&050622Q15"));
    EXPECT_TRUE(in.header().value(QStringLiteral("ExpedidoEn_calle")).isNull());
}

TEST(RegistrationCfdi, SecondLoadLeavesNothingOfTheFirst)
{
    Intake in;
    in.load(cfdiData(QStringLiteral("FA1003.xml")));
    EXPECT_EQ(in.text("TrasladosLocales_Importe"), QStringLiteral("30"));
    EXPECT_EQ(in.cfdi.DataSourceRetencion.DataSet->recordCount(), 2);
    in.load(cfdiData(QStringLiteral("NC51.xml")));
    EXPECT_EQ(in.text("TrasladosLocales_Importe"), QString());
    EXPECT_EQ(in.text("UUID"), QString());
    EXPECT_EQ(in.text("TipoCambio"), QString());
    EXPECT_EQ(in.text("noAprobacion"), QStringLiteral("12345"));
    EXPECT_TRUE(in.cfdi.DataSourceRetencion.DataSet->isEmpty());
    EXPECT_EQ(in.cfdi.DataSourceConcepto.DataSet->recordCount(), 1);
    // A description longer than its declared 31 characters is kept whole.
    in.cfdi.DataSourceConcepto.DataSet->first();
    EXPECT_EQ(in.cfdi.DataSourceConcepto.DataSet->text(QStringLiteral("descripcion")), QStringLiteral("Devolución Tornillo hexagonal 1/2\""));
}

TEST(RegistrationCfdi, PacketThatDoesNotFitIsRefused)
{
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
            ADD_FAILURE() << "accepted";
        } catch (const XmlError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
        }
    }
    // Declared shapes are taken for the tables the transformation owns.
    auto set = cfdi::loadPacketText("<DATAPACKET><METADATA><TABLE name='Retencion'><FIELD name='Impuesto' width='3'/>"
                                    "<FIELD name='importe' kind='decimal'/><FIELD name='extra' kind='int32'/></TABLE></METADATA>"
                                    "<ROWDATA><ROW><Retencion><ROW impuesto='ISR-X' importe='10.50' extra='7'/></Retencion></ROW></ROWDATA></DATAPACKET>");
    RecordSet* ret = set->child(QStringLiteral("Retencion"));
    ASSERT_EQ(ret->recordCount(), 1);
    EXPECT_EQ(ret->fields()[0].size, 3); // a declared width is metadata: the value is not cut
    EXPECT_EQ(ret->text(QStringLiteral("impuesto")), QStringLiteral("ISR-X"));
    EXPECT_EQ(ret->text(QStringLiteral("Importe")), QStringLiteral("10.5"));
    EXPECT_EQ(ret->value(QStringLiteral("extra")).toInt(), 7);
    // The next packet declares the same field of another kind: its own shape, not the last one's.
    set = cfdi::loadPacketText("<DATAPACKET><METADATA><TABLE name='Retencion'><FIELD name='Impuesto' width='3'/>"
                               "<FIELD name='importe' kind='decimal'/><FIELD name='extra' kind='decimal'/></TABLE></METADATA>"
                               "<ROWDATA><ROW><Retencion><ROW extra='7.25'/></Retencion></ROW></ROWDATA></DATAPACKET>");
    ret = set->child(QStringLiteral("Retencion"));
    ret->first();
    EXPECT_EQ(ret->text(QStringLiteral("extra")), QStringLiteral("7.25"));
}

TEST(CalculatedFields, CopyTheBuffersAndFecha)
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

TEST(CalculatedFields, StringPastTheFieldSizeIsKeptWhole)
{
    Intake in;
    in.load(cfdiData(QStringLiteral("FA1001.xml")));
    in.cfdi.gCadenaOriginal = QString(cfdi::StringWidth + 1, QLatin1Char('x'));
    const qsizetype before = in.log.size();
    EXPECT_EQ(in.text("CadenaOriginal").size(), cfdi::StringWidth + 1);
    EXPECT_EQ(in.log.size(), before);
    EXPECT_EQ(in.text("CadenaOriginalCFDI"), in.cfdi.gCadenaOriginalCFDI);
    EXPECT_EQ(in.text("fechahora"), QStringLiteral("2012-01-16T10:25:33"));
}

TEST(CalculatedFields, NoDocumentNoValues)
{
    RunLog log;
    cfdi::CfdiIntake intake(log);
    EXPECT_EQ(intake.ClientDataSetXML.text(QStringLiteral("CadenaOriginal")), QString());
    EXPECT_EQ(intake.serie(), QString());
    EXPECT_EQ(log.size(), 0);
}

TEST(RegistrationCfdi, Version40MapsOntoTheSameFieldsAndTheNewOnes)
{
    Intake in;
    in.load(cfdiFixture(QStringLiteral("cfdi40_factura.xml")));
    struct {
        const char* field;
        const char* value;
    } expected[] = {
        {"version", "4.0"}, {"serie", "F"}, {"folio", "2040"}, {"formaDePago", "03"}, {"metodoDePago", "PUE"},
        {"subTotal", "1500"}, {"descuento", "50"}, {"total", "1587"}, {"Moneda", "MXN"}, {"TipoCambio", "1"},
        {"tipoDeComprobante", "I"}, {"Emisor_rfc", "CBD020304K51"}, {"Receptor_rfc", "DL&050622Q15"},
        {"Receptor_nombre", "DISTRIBUIDORA LÓPEZ & ASOCIADOS"}, {"RegimenFiscal", "601"}, {"RegimenFiscalReceptor", "612"},
        {"DomicilioFiscalReceptor", "64000"}, {"UsoCFDI", "G03"}, {"LugarExpedicion", "64000"}, {"Exportacion", "01"},
        {"totalImpuestosRetenidos", "95"}, {"totalImpuestosTrasladados", "232"}, {"TimbreFiscalDigital_version", "1.1"},
        {"UUID", "5F1C7E2A-3B4D-4C6E-9F80-1A2B3C4D5E6F"}, {"RfcProvCertif", "SPR190613I52"}, {"selloCFD", "@SELLO@"},
        {"noCertificadoSAT", "@NOCERTSAT@"}, {"selloSAT", "@SELLOSAT@"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.field);
        EXPECT_EQ(in.text(e.field), QString::fromUtf8(e.value));
    }
    EXPECT_TRUE(in.cfdi.gCadenaOriginalSAT.startsWith(QStringLiteral("||4.0|F|2040|2024-03-05T10:20:30|03|")));
    EXPECT_EQ(in.text("CadenaOriginalSAT"), in.cfdi.gCadenaOriginalSAT);
    EXPECT_TRUE(in.text("CadenaOriginalTFD").startsWith(QStringLiteral("||1.1|5F1C7E2A-3B4D-4C6E-9F80-1A2B3C4D5E6F|")));

    RecordSet* conceptCode = in.cfdi.DataSourceConcepto.DataSet;
    ASSERT_EQ(conceptCode->recordCount(), 2);
    ASSERT_TRUE(conceptCode->first());
    EXPECT_EQ(conceptCode->text(QStringLiteral("ClaveProdServ")), QStringLiteral("31161700"));
    EXPECT_EQ(conceptCode->text(QStringLiteral("Descripcion")), QStringLiteral("Tornillo hexagonal  1/2\" con   tuerca"));
    EXPECT_EQ(conceptCode->text(QStringLiteral("Descuento")), QStringLiteral("50"));
    EXPECT_EQ(conceptCode->text(QStringLiteral("ObjetoImp")), QStringLiteral("02"));
    RecordSet* transfer = conceptCode->child(QStringLiteral("Traslado"));
    RecordSet* withholding = conceptCode->child(QStringLiteral("Retencion"));
    ASSERT_EQ(transfer->recordCount(), 1);
    transfer->first();
    EXPECT_EQ(transfer->text(QStringLiteral("Base")), QStringLiteral("950"));
    EXPECT_EQ(transfer->text(QStringLiteral("Tasa")), QStringLiteral("0.16"));
    EXPECT_EQ(withholding->recordCount(), 1);
    RecordSet* aduana = conceptCode->child(QStringLiteral("InformacionAduanera"));
    ASSERT_EQ(aduana->recordCount(), 1);
    EXPECT_EQ(aduana->text(QStringLiteral("numero")), QStringLiteral("24  47  3807  4000123"));
    RecordSet* part = conceptCode->child(QStringLiteral("Parte"));
    ASSERT_EQ(part->recordCount(), 1);
    EXPECT_EQ(part->text(QStringLiteral("ClaveProdServ")), QStringLiteral("31161500"));
    EXPECT_EQ(part->child(QStringLiteral("InformacionAduanera"))->recordCount(), 1);
    ASSERT_TRUE(conceptCode->next());
    EXPECT_EQ(conceptCode->text(QStringLiteral("numero")), QStringLiteral("19001234"));
    EXPECT_EQ(conceptCode->text(QStringLiteral("RfcACuentaTerceros")), QStringLiteral("XAXX010101000"));
    EXPECT_TRUE(withholding->isEmpty());

    in.cfdi.DataSourceTraslado.DataSet->first();
    EXPECT_EQ(in.cfdi.DataSourceTraslado.DataSet->text(QStringLiteral("tasa")), QStringLiteral("0.16"));
    EXPECT_EQ(in.cfdi.DataSourceTraslado.DataSet->text(QStringLiteral("Base")), QStringLiteral("1450"));
    RecordSet* related = in.header().child(QStringLiteral("CfdiRelacionado"));
    ASSERT_EQ(related->recordCount(), 3);
    related->seek(2);
    EXPECT_EQ(related->text(QStringLiteral("TipoRelacion")), QStringLiteral("07"));
    EXPECT_EQ(related->text(QStringLiteral("UUID")), QStringLiteral("2C3D4E5F-6071-4283-9495-A6B7C8D9EAFB"));
}

TEST(RegistrationCfdi, PaymentsAndOlderFieldsWithoutAPlaceBefore)
{
    Intake in;
    in.load(cfdiFixture(QStringLiteral("cfdi40_pago20.xml")));
    EXPECT_EQ(in.text("Pagos_version"), QStringLiteral("2.0"));
    EXPECT_EQ(in.text("MontoTotalPagos"), QStringLiteral("1160"));
    RecordSet* payment = in.header().child(QStringLiteral("Pago"));
    ASSERT_EQ(payment->recordCount(), 1);
    payment->first();
    EXPECT_EQ(payment->text(QStringLiteral("FormaDePagoP")), QStringLiteral("03"));
    EXPECT_EQ(payment->text(QStringLiteral("Monto")), QStringLiteral("1160"));
    RecordSet* doc = payment->child(QStringLiteral("DoctoRelacionado"));
    ASSERT_EQ(doc->recordCount(), 1);
    doc->first();
    EXPECT_EQ(doc->text(QStringLiteral("IdDocumento")), QStringLiteral("5F1C7E2A-3B4D-4C6E-9F80-1A2B3C4D5E6F"));
    EXPECT_EQ(doc->text(QStringLiteral("ImpSaldoInsoluto")), QStringLiteral("0"));

    // 3.3 names its receiver's residence and stamps with a legend.
    in.load(cfdiFixture(QStringLiteral("cfdi33_relacionados.xml")));
    EXPECT_EQ(in.text("ResidenciaFiscal"), QStringLiteral("USA"));
    EXPECT_EQ(in.text("NumRegIdTrib"), QStringLiteral("123456789"));
    EXPECT_EQ(in.text("Leyenda"), QStringLiteral("Timbre de prueba"));
    EXPECT_EQ(in.text("TrasladosLocales_Importe"), QString());
    EXPECT_EQ(in.text("RetencionesLocales_Importe"), QStringLiteral("5"));
    EXPECT_TRUE(in.header().child(QStringLiteral("Pago"))->isEmpty());
    EXPECT_EQ(in.header().child(QStringLiteral("CfdiRelacionado"))->recordCount(), 2);

    // A 3.2 file now fills the place of issue, the account and the regime it always carried.
    in.load(cfdiData(QStringLiteral("FA1004.xml")));
    EXPECT_EQ(in.text("LugarExpedicion"), QStringLiteral("Monterrey, Nuevo León"));
    EXPECT_EQ(in.text("NumCtaPago"), QStringLiteral("No identificado"));
    EXPECT_EQ(in.text("RegimenFiscal"), QStringLiteral("Régimen General de Ley Personas Morales"));
    EXPECT_TRUE(in.header().child(QStringLiteral("CfdiRelacionado"))->isEmpty());
    EXPECT_TRUE(in.cfdi.gCadenaOriginalSAT.startsWith(QStringLiteral("||3.2|2012-03-15T16:40:10|")));
}

TEST(RegistrationCfdi, TransportAndExportComplementsFillTablesAfterTheOthers)
{
    Intake in;
    in.load(cfdiFixture(QStringLiteral("cfdi40_cartaporte31.xml")));
    RecordSet* cp = in.cfdi.DataSourceCartaPorte.DataSet;
    ASSERT_EQ(cp->recordCount(), 1);
    cp->first();
    struct Field {
        const char* name;
        const char* value;
    } cartaPorte[] = {{"Version", "3.1"}, {"TranspInternac", "Sí"}, {"RegimenAduanero", "EXD"}, {"TotalDistRec", "230"},
                      {"PesoBrutoTotal", "1500.500"}, {"NumTotalMercancias", "2"}, {"PermSCT", "TPAF01"},
                      {"ConfigVehicular", "T3S2"}, {"PlacaVM", "ABC123D"}, {"PolizaRespCivil", "POL-778899"},
                      {"TipoTransporte", "Autotransporte"}};
    for (const Field& c : cartaPorte)
        EXPECT_EQ(cp->text(QLatin1String(c.name)), QString::fromUtf8(c.value)) << c.name;
    RecordSet* location = in.cfdi.DataSourceUbicacionCP.DataSet;
    ASSERT_EQ(location->recordCount(), 2);
    location->first();
    EXPECT_EQ(location->text(QStringLiteral("Calle")), QStringLiteral("Av. Constitución"));
    location->next();
    EXPECT_EQ(location->text(QStringLiteral("FechaHoraSalidaLlegada")), QStringLiteral("2024-06-10T13:30:00"));
    EXPECT_EQ(location->text(QStringLiteral("DistanciaRecorrida")), QStringLiteral("230"));
    EXPECT_EQ(location->text(QStringLiteral("Estado")), QStringLiteral("TX"));
    RecordSet* goods = in.cfdi.DataSourceMercanciaCP.DataSet;
    ASSERT_EQ(goods->recordCount(), 2);
    goods->first();
    EXPECT_EQ(goods->text(QStringLiteral("PesoEnKg")), QStringLiteral("1000.500"));
    EXPECT_EQ(goods->text(QStringLiteral("ValorMercancia")), QStringLiteral("10000"));
    EXPECT_EQ(goods->text(QStringLiteral("NumPedimento")), QStringLiteral("24  47  3807  4000123"));
    EXPECT_EQ(in.cfdi.DataSourceRemolqueCP.DataSet->recordCount(), 1);
    RecordSet* figure = in.cfdi.DataSourceFiguraCP.DataSet;
    ASSERT_EQ(figure->recordCount(), 2);
    figure->seek(1);
    EXPECT_EQ(figure->text(QStringLiteral("ParteTransporte")), QStringLiteral("PT01"));
    EXPECT_EQ(figure->text(QStringLiteral("CodigoPostal")), QStringLiteral("37160"));
    EXPECT_TRUE(in.cfdi.DataSourceComercioExterior.DataSet->isEmpty());

    in.load(cfdiFixture(QStringLiteral("cfdi40_comercioexterior20.xml")));
    EXPECT_TRUE(in.cfdi.DataSourceCartaPorte.DataSet->isEmpty());
    EXPECT_TRUE(in.cfdi.DataSourceUbicacionCP.DataSet->isEmpty());
    RecordSet* ce = in.cfdi.DataSourceComercioExterior.DataSet;
    ASSERT_EQ(ce->recordCount(), 1);
    ce->first();
    Field trade[] = {{"Version", "2.0"}, {"Incoterm", "FCA"}, {"TipoCambioUSD", "17.1234"}, {"TotalUSD", "1000"},
                        {"Emisor_Colonia", "0001"}, {"Receptor_Calle", "Main St"}, {"Receptor_CodigoPostal", "78040"},
                        {"Observaciones", "Entrega   en frontera"}};
    for (const Field& c : trade)
        EXPECT_EQ(ce->text(QLatin1String(c.name)), QString::fromUtf8(c.value)) << c.name;
    RecordSet* recipient = in.cfdi.DataSourceDestinatarioCE.DataSet;
    ASSERT_EQ(recipient->recordCount(), 1);
    recipient->first();
    EXPECT_EQ(recipient->text(QStringLiteral("Nombre")), QStringLiteral("LAREDO WAREHOUSE INC"));
    EXPECT_EQ(recipient->text(QStringLiteral("Calle")), QStringLiteral("Industrial Blvd"));
    RecordSet* mce = in.cfdi.DataSourceMercanciaCE.DataSet;
    ASSERT_EQ(mce->recordCount(), 1);
    mce->first();
    EXPECT_EQ(mce->text(QStringLiteral("FraccionArancelaria")), QStringLiteral("7318150100"));
    EXPECT_EQ(mce->text(QStringLiteral("ValorDolares")), QStringLiteral("1000"));
    EXPECT_EQ(mce->text(QStringLiteral("Marca")), QStringLiteral("BREVANT"));
    EXPECT_TRUE(in.cfdi.DataSourcePropietarioCE.DataSet->isEmpty());
}

TEST(RegistrationCfdi, NestedTablesFollowEachLoadAndItsDeclaredShape)
{
    // A handle taken once (as the pipelines take theirs) shows every later document's rows, and a
    // table whose shape the next packet declares otherwise shows that shape.
    cfdi::CfdiDataSet set;
    set.load(cfdi::loadPacketText("<DATAPACKET><ROWDATA><ROW><Concepto><ROW descripcion='uno'/></Concepto>"
                                  "<Traslado><ROW impuesto='IVA'/></Traslado></ROW></ROWDATA></DATAPACKET>"));
    RecordSet* conceptCode = set.child(QStringLiteral("Concepto"));
    RecordSet* transfer = set.child(QStringLiteral("Traslado"));
    EXPECT_EQ(transfer->fieldIndex(QStringLiteral("Base")), -1);
    set.load(cfdi::loadPacketText("<DATAPACKET><METADATA><TABLE name='Traslado'><FIELD name='impuesto'/><FIELD name='Base' "
                                  "kind='decimal'/></TABLE></METADATA><ROWDATA><ROW><Concepto><ROW descripcion='dos'/>"
                                  "<ROW descripcion='tres'/></Concepto><Traslado><ROW impuesto='IEPS' Base='10'/></Traslado></ROW>"
                                  "</ROWDATA></DATAPACKET>"));
    EXPECT_EQ(set.child(QStringLiteral("Concepto")), conceptCode);
    ASSERT_EQ(conceptCode->recordCount(), 2);
    conceptCode->first();
    EXPECT_EQ(conceptCode->text(QStringLiteral("descripcion")), QStringLiteral("dos"));
    RecordSet* fresh = set.child(QStringLiteral("Traslado"));
    ASSERT_GE(fresh->fieldIndex(QStringLiteral("Base")), 0);
    fresh->first();
    EXPECT_EQ(fresh->text(QStringLiteral("Base")), QStringLiteral("10"));
}
