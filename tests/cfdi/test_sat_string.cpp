// The tax authority's original strings, against strings worked out by hand from its published
// rules for each version and complement.
#include "core/Error.h"
#include "cfdi/SatString.h"
#include "cfdi/CfdiTestSupport.h"
#include "cfdi/XmlSafe.h"

using namespace brevant;
using namespace brevant::test;

namespace {

// Parses the text and builds its original string. The parsed document is a local that ends with
// this call, so the result has to stand on its own without pointing into the tree. Exceptions from
// parsing or from building pass through to the caller, which the test of refused documents relies
// on.
cfdi::SatString string(const QByteArray& xml)
{
    const cfdi::XmlDoc doc = cfdi::parseXmlSafe(xml, QStringLiteral("prueba"));
    return cfdi::CadenaOriginalSAT(doc.get());
}

// Shortcut for cases where the string alone matters. It drops withoutRule, so a complement without
// a rule shows up here as an empty string and no reason; call string() where the reason has to be
// checked or printed.
QString text(const QByteArray& xml)
{
    return QString::fromUtf8(string(xml).text);
}

// Returns the raw bytes, so that a file goes through the same string() path as the inline
// documents. StampStrings has a local of the same name that hides this function, and calls
// readFile directly.
QByteArray file(const QString& path)
{
    return readFile(path);
}

// A bare attribute, to be pasted inside a start tag after the element name and a space. What
// follows must begin with a space too, or the next attribute would run into the closing quote and
// the XML would not be well formed.
const char* const Cfd4 = "xmlns:cfdi=\"http://www.sat.gob.mx/cfd/4\"";

} // namespace

TEST(SatString, FilesOfEveryVersion)
{
    struct Case {
        // Printed by the trace when a case fails, and says which rule the document is there to
        // exercise.
        const char* name;
        QString file;
        // In the 4.0 strings a concept gives its transferred taxes before its withheld ones, and
        // the document totals give them the other way round. The first 4.0 case shows it: the
        // concept has 152.00 (950.00 at 0.16) and then 95.00 (950.00 at 0.10); the totals have
        // 95.00 withheld, its sum, then base 1450.00, 232.00 transferred and its sum. A group of
        // related documents gives its relation code once, followed by its identifiers.
        const char* expected;
    } cases[] = {
        {"CFD 2.0: folio and approval, both addresses, no regime", cfdiData(QStringLiteral("NC51.xml")),
         "||2.0|NC|51|2012-01-20T11:00:00|12345|2011|egreso|Pago en una sola exhibición|125.00|145.00|CBD020304K51|"
         "Comercializadora Brevant Demo, S.A. de C.V.|Av. Constitución|1500|Centro|Monterrey|Nuevo León|México|64000|"
         "Blvd. Díaz Ordaz|220|Santa María|San Pedro Garza García|Nuevo León|México|66220|FNH920315T47|"
         "Ferretería Núñez y Hermanos, S.A. de C.V.|Av. Madero|850|B|Centro|Monterrey|Monterrey|Nuevo León|México|64000|1|lote|"
         "TOR-012|Devolución Tornillo hexagonal 1/2\"|125.00|125.00|IVA|16.00|20.00|20.00||"},
        {"CFD 2.2: method and place after the total, customs of the parts, local taxes",
         cfdiFixture(QStringLiteral("cfd22_completo.xml")),
         "||2.2|B|77|2012-05-02T08:30:00|98765|2012|ingreso|Pago en una sola exhibición|Contado|2000.00|100.00|2182.40|"
         "Efectivo|Monterrey|1|Pesos|CBD020304K51|Comercializadora Brevant Demo, S.A. de C.V.|Av. Constitución|1500|3|Centro|"
         "Monterrey|Esquina Zaragoza|Monterrey|Nuevo León|México|64000|Blvd. Díaz Ordaz|220|A|Santa María|San Pedro|"
         "Plaza Fiesta|San Pedro Garza García|Nuevo León|México|66220|FNH920315T47|Ferretería Núñez y Hermanos, S.A. de C.V.|"
         "Calle Juárez|415|B|Obrera|Monterrey|Junto al mercado|Monterrey|Nuevo León|México|64010|1|pieza|TAL-750|"
         "Taladro percutor|1250.00|1250.00|11 24 3456 1002345|2011-11-20|Nuevo Laredo|11 24 3456 1009999|2011-12-01|"
         "Manzanillo|CP-001|3|pieza|MAR-001|Martillo de uña|250.00|750.00|CP-002|ISR|10.00|IVA|10.00|20.00|IVA|16.00|"
         "304.00|304.00|1.0|19.00|38.00|Cedular|1.00|19.00|ISH|2.00|38.00||"},
        {"CFDI 3.2: place, account and regime", cfdiData(QStringLiteral("FA1004.xml")),
         "||3.2|2012-03-15T16:40:10|ingreso|Pago en una sola exhibición|3295.00|Pesos|3822.20|Efectivo|Monterrey, Nuevo León|"
         "No identificado|CBD020304K51|Comercializadora Brevant Demo, S.A. de C.V.|Av. Constitución|1500|Centro|Monterrey|"
         "Nuevo León|México|64000|Régimen General de Ley Personas Morales|SIB1111118A2|Servicios Integrales del Bajío, S.A.|"
         "Blvd. Adolfo López Mateos|3401|Jardines del Moral|León|León|Guanajuato|México|37160|5|cubeta|PIN-VIN19|"
         "Pintura vinílica 19 L|650.00|3250.00|1|pieza|BRO-4|Brocha 4\"|45.00|45.00|IVA|16.00|527.20|527.20||"},
        {"CFDI 4.0: related groups, concept taxes, customs, part, third party, property account",
         cfdiFixture(QStringLiteral("cfdi40_factura.xml")),
         "||4.0|F|2040|2024-03-05T10:20:30|03|@NOCERT@|Contado|1500.00|50.00|MXN|1|1587.00|I|01|PUE|64000|04|"
         "0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9|07|1B2C3D4E-5F60-4172-8384-95A6B7C8D9EA|2C3D4E5F-6071-4283-9495-A6B7C8D9EAFB|"
         "CBD020304K51|COMERCIALIZADORA BREVANT DEMO|601|DL&050622Q15|DISTRIBUIDORA LÓPEZ & ASOCIADOS|64000|612|G03|31161700|"
         "TOR-12|100|H87|Pieza|Tornillo hexagonal 1/2\" con tuerca|10.00|1000.00|50.00|02|950.00|002|Tasa|0.160000|152.00|"
         "950.00|001|Tasa|0.100000|95.00|24 47 3807 4000123|31161500|100|Tuerca hexagonal 1/2\"|24 47 3807 4000124|72151500|1|"
         "E48|Servicio|Instalación|500.00|500.00|02|500.00|002|Tasa|0.160000|80.00|XAXX010101000|TERCERO DE EJEMPLO|616|64000|"
         "19001234|001|95.00|95.00|1450.00|002|Tasa|0.160000|232.00|232.00||"},
        {"CFDI 4.0 with Pagos 2.0", cfdiFixture(QStringLiteral("cfdi40_pago20.xml")),
         "||4.0|P|77|2024-03-11T09:00:00|@NOCERT@|0|XXX|0|P|01|64000|CBD020304K51|COMERCIALIZADORA BREVANT DEMO|601|"
         "DL&050622Q15|DISTRIBUIDORA LÓPEZ & ASOCIADOS|64000|612|CP01|84111506|1|ACT|Pago|0|0|01|2.0|1000.00|160.00|1160.00|"
         "2024-03-10T12:00:00|03|MXN|1|1160.00|TRF-88|5F1C7E2A-3B4D-4C6E-9F80-1A2B3C4D5E6F|F|2041|MXN|1|1|1160.00|1160.00|"
         "0.00|02|1000.00|002|Tasa|0.160000|160.00|1000.00|002|Tasa|0.160000|160.00||"},
        {"CFDI 4.0 with Nómina 1.2", cfdiFixture(QStringLiteral("cfdi40_nomina12.xml")),
         "||4.0|N|15|2024-03-15T18:00:00|@NOCERT@|5000.00|600.00|MXN|4400.00|N|01|PUE|64000|CBD020304K51|"
         "COMERCIALIZADORA BREVANT DEMO|601|PEIM800101HX3|MARÍA PÉREZ IBARRA|64010|605|CN01|84111505|1|ACT|Pago de nómina|"
         "5000.00|5000.00|600.00|01|1.2|O|2024-03-15|2024-03-01|2024-03-15|15.000|5000.00|600.00|B5510768108|"
         "PEIM800101MNLRBR09|04078873454|2020-01-06|P218W|01|01|02|120|Ventas|Vendedora|1|04|350.00|346.58|NLE|5000.00|"
         "4500.00|500.00|001|001|Sueldo|4500.00|0.00|019|019|Horas extra|0.00|500.00|2|Dobles|5|500.00|100.00|500.00|002|002|"
         "ISR|500.00|001|001|IMSS|100.00||"},
        {"CFDI 4.0 with Carta Porte 3.1: customs regimes, locations, goods, vehicle, figures",
         cfdiFixture(QStringLiteral("cfdi40_cartaporte31.xml")),
         "||4.0|CP|310|2024-06-10T08:00:00|03|@NOCERT@|12000.00|MXN|13440.00|I|01|PUE|64000|CBD020304K51|"
         "COMERCIALIZADORA BREVANT DEMO|601|DL&050622Q15|DISTRIBUIDORA LÓPEZ & ASOCIADOS|64000|612|G03|78101802|1|E48|"
         "Servicio|Flete Monterrey - Laredo|12000.00|12000.00|02|12000.00|002|Tasa|0.160000|1920.00|12000.00|002|Tasa|"
         "0.040000|480.00|002|480.00|480.00|12000.00|002|Tasa|0.160000|1920.00|1920.00|"
         "3.1|CCC1A2B3-C4D5-4E6F-8A9B-0C1D2E3F4A5B|Sí|Salida|USA|01|230|EXD|"
         "Origen|OR000001|CBD020304K51|COMERCIALIZADORA BREVANT DEMO|2024-06-10T09:00:00|Av. Constitución|1500|039|NLE|MEX|"
         "64000|Destino|DE000002|XEXX010101000|LAREDO IMPORTS LLC|123456789|USA|2024-06-10T13:30:00|230|TX|USA|78040|"
         "1500.500|KGM|2|31161700|Tornillo hexagonal 1/2\"|1000|H87|1000.500|10000.00|MXN|7318150100|"
         "5F1C7E2A-3B4D-4C6E-9F80-1A2B3C4D5E6F|05|01|24 47 3807 4000123|CBD020304K51|1000|OR000001|DE000002|"
         "31162800|Tuerca hexagonal|500|H87|No|500|KGM|500|480|20|10|"
         "TPAF01|0X2XTXZ0X5X0X3X2X1X0|T3S2|38.5|ABC123D|2022|SEGUROS DEMO|POL-778899|CTR004|XYZ987A|"
         "01|PEIM800101HX3|NL123456|MARÍA PÉREZ IBARRA|02|SIB1111118A2|SERVICIOS INTEGRALES DEL BAJÍO|PT01|GUA|MEX|37160||"},
        {"CFDI 4.0 with Comercio Exterior 2.0: issuer, receiver and addressee addresses, goods",
         cfdiFixture(QStringLiteral("cfdi40_comercioexterior20.xml")),
         "||4.0|EX|20|2024-07-01T12:00:00|03|@NOCERT@|1000.00|USD|17.1234|1000.00|I|02|PUE|64000|CBD020304K51|"
         "COMERCIALIZADORA BREVANT DEMO|601|XEXX010101000|LAREDO IMPORTS LLC|64000|USA|123456789|616|S01|31161700|TOR-12|"
         "1000|H87|Pieza|Tornillo hexagonal|1.00|1000.00|02|1000.00|002|Tasa|0.000000|0.00|1000.00|002|Tasa|0.000000|0.00|"
         "0.00|2.0|A1|0|FCA|Entrega en frontera|17.1234|1000.00|Av. Constitución|1500|0001|039|NLE|MEX|64000|Main St|100|"
         "TX|USA|78040|987654321|LAREDO WAREHOUSE INC|Industrial Blvd|TX|USA|78041|TOR-12|7318150100|1000|06|1.00|1000.00|"
         "BREVANT|HX-12||"},
        {"CFDI 3.3 with detallista: element texts, the line items' amounts left out",
         cfdiFixture(QStringLiteral("cfdi33_detallista.xml")),
         "||3.3|D|3301|2021-09-14T11:00:00|99|@NOCERT@|1000.00|20.00|MXN|1136.80|I|PPD|64000|CBD020304K51|"
         "COMERCIALIZADORA BREVANT DEMO|601|TSU9510174W5|TIENDAS DEL SUR|G01|31161700|TOR-12|100|H87|Pieza|"
         "Tornillo hexagonal 1/2\"|10.00|1000.00|20.00|980.00|002|Tasa|0.160000|156.80|002|Tasa|0.160000|156.80|156.80|"
         "AMC8.1|OC-4410|2021-09-01|7504000000017|7504000000024|PROV-118|1136.80|AJ|20.00||"},
        {"CFDI 4.0 with detallista: two orders, no order date, the allowances' types before their amounts",
         cfdiFixture(QStringLiteral("cfdi40_detallista.xml")),
         "||4.0|D|4001|2024-08-20T09:30:00|99|@NOCERT@|1000.00|50.00|MXN|1102.00|I|01|PPD|64000|CBD020304K51|"
         "COMERCIALIZADORA BREVANT DEMO|601|TSU9510174W5|TIENDAS DEL SUR|06600|601|G01|31161700|TOR-12|100|H87|Pieza|"
         "Tornillo hexagonal 1/2\"|10.00|1000.00|50.00|02|950.00|002|Tasa|0.160000|152.00|950.00|002|Tasa|0.160000|152.00|"
         "152.00|AMC8.1|OC-5120|OC-5121 BIS|7504000000017|7504000000024|PROV-118|1102.00|AJ|TD|30.00|20.00||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built once and kept, because both the text and the reason for an empty text are checked.
        const cfdi::SatString s = string(file(c.file));
        // Checked first since a complement without a rule leaves the text empty. The printed name
        // of the element then explains the mismatch that follows.
        EXPECT_TRUE(s.withoutRule.isEmpty()) << s.withoutRule.toStdString();
        // Amounts are compared as written in the document, with their trailing zeros: 1500.00 and
        // 0.160000 are not shortened, unlike the text of decimal fields in the record. A zero is a
        // value and keeps its slot, as in 0|XXX|0 of the payment document. Both sides are decoded
        // from UTF-8, so accented letters compare as characters.
        EXPECT_EQ(QString::fromUtf8(s.text), QString::fromUtf8(c.expected));
    }
}

// Pins down when an item takes a slot. Three things decide it: whether the rule calls it required,
// whether the attribute is there, and whether its element is there at all. An absent element adds
// no slots, even for its required attributes; the second document has no issuer and shows none.
TEST(SatString, RequiredOptionalAndBlanks)
{
    // A required item that is absent leaves its slot; an optional one that is present but empty
    // leaves one too; blanks are collapsed and trimmed (normalize-space).
    const QByteArray xml = QByteArray("<cfdi:Comprobante ") + Cfd4 +
                           " Version='4.0' Serie='' Fecha=' 2024-01-02T03:04:05 ' SubTotal='10' Moneda='MXN' Total='11.60' "
                           "TipoDeComprobante='I' LugarExpedicion='64000'>"
                           "<cfdi:Emisor Rfc='AAA010101AAA' Nombre='  UNO\t\tDOS  ' RegimenFiscal='601'/></cfdi:Comprobante>";
    EXPECT_EQ(text(xml), QStringLiteral("||4.0||2024-01-02T03:04:05||10|MXN|11.60|I||64000|AAA010101AAA|UNO DOS|601||"));

    // An exempt transfer has no rate and no amount, in the concept and in the totals: no slot for either.
    const QByteArray exempt = QByteArray("<cfdi:Comprobante ") + Cfd4 +
                              " Version='4.0'><cfdi:Conceptos><cfdi:Concepto ClaveProdServ='01010101' Cantidad='1' "
                              "ClaveUnidad='H87' Descripcion='Libro' ValorUnitario='100' Importe='100' ObjetoImp='02'>"
                              "<cfdi:Impuestos><cfdi:Traslados><cfdi:Traslado Base='100' Impuesto='002' TipoFactor='Exento'/>"
                              "</cfdi:Traslados></cfdi:Impuestos></cfdi:Concepto></cfdi:Conceptos><cfdi:Impuestos><cfdi:Traslados>"
                              "<cfdi:Traslado Base='100' Impuesto='002' TipoFactor='Exento'/></cfdi:Traslados></cfdi:Impuestos>"
                              "</cfdi:Comprobante>";
    // After 4.0 come eight empty slots for the required attributes that the root lacks, then the
    // seven items of the concept. Its exempt tax ends at Exento, and the same three items, 100,
    // 002 and Exento, come again for the totals. A slot for the absent rate or amount would add a
    // bar after either of them.
    EXPECT_EQ(text(exempt), QStringLiteral("||4.0|||||||||01010101|1|H87|Libro|100|100|02|100|002|Exento|100|002|Exento||"));
}

// Inline documents for combinations that the files do not cover, kept small so that each expected
// string can be followed by eye. Attributes left out on purpose show which slots stay and which
// vanish.
TEST(SatString, ComplementsOfOlderVersions)
{
    struct Case {
        const char* name;
        const char* xml;
        // The place of a sum depends on the rule set. In Pagos 1.0 the total 16.00 comes before
        // the tax it sums, 002, Tasa, 0.160000, 16.00, while in the totals of a comprobante the
        // sum follows its taxes. In the 2.0 case the receiver has no address, and the three
        // closing bars are one empty country slot plus the usual two.
        const char* expected;
    } cases[] = {
        {"Pagos 1.0 in 3.3: the totals of its taxes before the taxes",
         "<cfdi:Comprobante xmlns:cfdi='http://www.sat.gob.mx/cfd/3' xmlns:pago10='http://www.sat.gob.mx/Pagos' Version='3.3' "
         "Fecha='2019-01-01T00:00:00' NoCertificado='1' SubTotal='0' Moneda='XXX' Total='0' TipoDeComprobante='P' "
         "LugarExpedicion='64000'><cfdi:Complemento><pago10:Pagos Version='1.0'><pago10:Pago FechaPago='2019-01-01T12:00:00' "
         "FormaDePagoP='03' MonedaP='MXN' Monto='116.00'><pago10:DoctoRelacionado IdDocumento='U-1' MonedaDR='MXN' "
         "MetodoDePagoDR='PPD' NumParcialidad='1' ImpSaldoAnt='116.00' ImpPagado='116.00' ImpSaldoInsoluto='0.00'/>"
         "<pago10:Impuestos TotalImpuestosTrasladados='16.00'><pago10:Traslados><pago10:Traslado Impuesto='002' "
         "TipoFactor='Tasa' TasaOCuota='0.160000' Importe='16.00'/></pago10:Traslados></pago10:Impuestos></pago10:Pago>"
         "</pago10:Pagos></cfdi:Complemento></cfdi:Comprobante>",
         "||3.3|2019-01-01T00:00:00|1|0|XXX|0|P|64000|1.0|2019-01-01T12:00:00|03|MXN|116.00|U-1|MXN|PPD|1|116.00|116.00|0.00|"
         "16.00|002|Tasa|0.160000|16.00||"},
        {"Nómina 1.1 in 3.2",
         "<cfdi:Comprobante xmlns:cfdi='http://www.sat.gob.mx/cfd/3' xmlns:nomina='http://www.sat.gob.mx/nomina' version='3.2' "
         "fecha='2015-01-15T00:00:00' tipoDeComprobante='egreso' formaDePago='PAGO EN UNA SOLA EXHIBICION' subTotal='100' "
         "total='90' metodoDePago='NA' LugarExpedicion='64000'><cfdi:Complemento><nomina:Nomina Version='1.1' "
         "NumEmpleado='7' CURP='AAAA000000HNLXXX00' TipoRegimen='2' FechaPago='2015-01-15' FechaInicialPago='2015-01-01' "
         "FechaFinalPago='2015-01-15' NumDiasPagados='15' PeriodicidadPago='quincenal'><nomina:Percepciones TotalGravado='100' "
         "TotalExento='0'><nomina:Percepcion TipoPercepcion='001' Clave='001' Concepto='Sueldo' ImporteGravado='100' "
         "ImporteExento='0'/></nomina:Percepciones><nomina:Incapacidades><nomina:Incapacidad DiasIncapacidad='1' "
         "TipoIncapacidad='2' Descuento='10'/></nomina:Incapacidades></nomina:Nomina></cfdi:Complemento></cfdi:Comprobante>",
         "||3.2|2015-01-15T00:00:00|egreso|PAGO EN UNA SOLA EXHIBICION|100|90|NA|64000|1.1|7|AAAA000000HNLXXX00|2|2015-01-15|"
         "2015-01-01|2015-01-15|15|quincenal|100|0|001|001|Sueldo|100|0|1|2|10||"},
        {"CFD 2.0 without the receiver's address still closes its country slot",
         "<cfd:Comprobante xmlns:cfd='http://www.sat.gob.mx/cfd/2' version='2.0' folio='1' fecha='2010-05-05T10:00:00' "
         "noAprobacion='1' anoAprobacion='2009' tipoDeComprobante='ingreso' formaDePago='Contado' subTotal='1' total='1'>"
         "<cfd:Receptor rfc='XAXX010101000'/></cfd:Comprobante>",
         "||2.0|1|2010-05-05T10:00:00|1|2009|ingreso|Contado|1|1|XAXX010101000|||"},
        {"detallista in 3.2: the required texts it lacks keep their slots",
         "<cfdi:Comprobante xmlns:cfdi='http://www.sat.gob.mx/cfd/3' version='3.2' fecha='2016-01-15T00:00:00' "
         "tipoDeComprobante='ingreso' formaDePago='PAGO EN UNA SOLA EXHIBICION' subTotal='100' total='116' metodoDePago='NA' "
         "LugarExpedicion='64000'><cfdi:Complemento><d:detallista xmlns:d='http://www.sat.gob.mx/detallista' "
         "documentStructureVersion='AMC8.1'><d:orderIdentification><d:referenceIdentification>OC-1</d:referenceIdentification>"
         "<d:ReferenceDate>2016-01-02</d:ReferenceDate></d:orderIdentification><d:seller><d:alternatePartyIdentification>"
         "<![CDATA[P & 1]]></d:alternatePartyIdentification></d:seller></d:detallista></cfdi:Complemento></cfdi:Comprobante>",
         "||3.2|2016-01-15T00:00:00|ingreso|PAGO EN UNA SOLA EXHIBICION|100|116|NA|64000|AMC8.1|OC-1|2016-01-02|||P & 1|||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the detallista case the date is followed by three bars, which make two empty slots
        // before P & 1, and the three bars after it make one empty slot and the end. The text in
        // the CDATA section comes out as plain characters, with the ampersand as it stands.
        EXPECT_EQ(text(QByteArray(c.xml)), QString::fromUtf8(c.expected));
    }
}

// The stamp has its own string, built from the same parsed document but independent of the string
// of the comprobante. Its items differ between the two stamp versions, so both are covered, along
// with a document that has no stamp.
TEST(SatString, StampStrings)
{
    // The document has to stay alive while get() is in use, so it is held in a local and not
    // passed as a temporary chained through several calls.
    const cfdi::XmlDoc v10 = cfdi::readXmlFileSafe(cfdiData(QStringLiteral("FA1001.xml")));
    const QString s10 = QString::fromUtf8(cfdi::CadenaOriginalTFD(v10.get()).text);
    // The beginning is checked up to the first characters of the seal, which is enough to show
    // that the seal comes right after the date in version 1.0, with nothing between them.
    EXPECT_TRUE(s10.startsWith(QStringLiteral("||1.0|6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D|2012-01-16T10:26:02|fdKugrNllip"))) << s10.toStdString();
    // TFD 1.0 carries no selloSAT: the seal is followed by the certificate number and the end.
    const QByteArray file = readFile(cfdiData(QStringLiteral("FA1001.xml")));
    // 18 is the length of noCertificadoSAT=" with its quote, so the certificate number is cut out
    // of the raw file, from just after the quote to the next one. The expected end thus comes from
    // the document and not from the code under test.
    const int at = file.indexOf("noCertificadoSAT=\"") + 18;
    // The leading bar makes the match cover the whole last item. Without it, a longer value that
    // merely ended in the same digits would pass.
    EXPECT_TRUE(s10.endsWith(QLatin1Char('|') + QString::fromLatin1(file.mid(at, file.indexOf('"', at) - at)) + QStringLiteral("||")));
    const cfdi::XmlDoc v11 = cfdi::readXmlFileSafe(cfdiFixture(QStringLiteral("cfdi33_relacionados.xml")));
    // Version 1.1 puts the tax id of the certifying provider and the optional legend between the
    // date and the seal, where version 1.0 has nothing. The string still ends with the certificate
    // number and two bars.
    EXPECT_EQ(QString::fromUtf8(cfdi::CadenaOriginalTFD(v11.get()).text),
              QStringLiteral("||1.1|8C4FA15D-6E70-4F91-82B3-4D5E6F708192|2021-06-01T13:15:00|SPR190613I52|Timbre de prueba|@SELLO@|"
                             "@NOCERTSAT@||"));
    // No stamp, no string.
    const cfdi::XmlDoc cfd = cfdi::readXmlFileSafe(cfdiData(QStringLiteral("NC51.xml")));
    // A comprobante without a stamp is an ordinary case and not an error: the call returns empty
    // text and does not throw.
    EXPECT_TRUE(cfdi::CadenaOriginalTFD(cfd.get()).text.isEmpty());
}

// Separates two kinds of refusal. A root that is no comprobante, or whose version does not belong
// to its namespace, raises XmlError. A valid comprobante carrying something without a rule returns
// normally, with empty text and the name of the element in withoutRule. Callers have to handle
// both.
TEST(SatString, WhatIsNoComprobanteOrHasNoRule)
{
    struct Case {
        const char* name;
        const char* xml;
        // A fragment expected somewhere in the error message. The third case uses the namespace of
        // 3.x with version 4.0: the two are checked together, so a known version number is not
        // enough by itself.
        const char* message;
    } cases[] = {
        {"retenciones", "<r:Retenciones xmlns:r='http://www.sat.gob.mx/esquemas/retencionpago/1' Version='1.0'/>",
         "constancia de retenciones e información de pagos (Retenciones (http://www.sat.gob.mx/esquemas/retencionpago/1))"},
        {"plain", "<Factura folio='1'/>", "su elemento raíz es Factura"},
        {"version of another namespace", "<cfdi:Comprobante xmlns:cfdi='http://www.sat.gob.mx/cfd/3' Version='4.0'/>",
         "declara la versión '4.0'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The result is discarded, since what matters is that the call throws; coming back
            // from it leads to the failure on the next line.
            string(QByteArray(c.xml));
            ADD_FAILURE() << "accepted";
        } catch (const XmlError& e) {
            // The fragments hold accented letters, as in versión, so they are decoded as UTF-8.
            // Read as Latin-1 they would turn into other characters and not be found in the
            // message.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
    // Pagos 1.0 has no rule in a 4.0 comprobante: the string is not made, and says why.
    const cfdi::SatString s = string(QByteArray("<cfdi:Comprobante ") + Cfd4 +
                                     " Version='4.0'><cfdi:Complemento><p:Pagos xmlns:p='http://www.sat.gob.mx/Pagos' Version='1.0'/>"
                                     "</cfdi:Complemento></cfdi:Comprobante>");
    // No partial string is handed out. The items of the comprobante itself could have been built,
    // but a string lacking its complement would look complete to a caller that did not check
    // withoutRule.
    EXPECT_TRUE(s.text.isEmpty());
    // The reason gives the local name of the element and its namespace in parentheses. The prefix
    // p used in the document does not appear, as prefixes are free to vary.
    EXPECT_EQ(s.withoutRule, QStringLiteral("Pagos (http://www.sat.gob.mx/Pagos)"));
}

namespace {

// A 4.0 (or 3.3) comprobante holding only the given complement: its required slots stay empty.
QByteArray withComplement(const char* version, const char* complement)
{
    // Anything other than 4.0 gets the namespace ending in 3, so pass 4.0 or 3.3 and nothing else.
    // A 3.2 document would not come out right either way, because it spells its version attribute
    // in lower case.
    const bool v40 = qstrcmp(version, "4.0") == 0;
    // Starting from a QByteArray makes the plus signs join text; two bare literals could not be
    // added. The parentheses keep the choice of digit apart from the joining around it. The
    // complement is inserted as it stands and must declare the namespace of its own prefix.
    return QByteArray("<cfdi:Comprobante xmlns:cfdi='http://www.sat.gob.mx/cfd/") + (v40 ? "4" : "3") + "' Version='" + version +
           "'><cfdi:Complemento>" + complement + "</cfdi:Complemento></cfdi:Comprobante>";
}

// What a comprobante of withComplement gives before its complement's items.
QString start(const char* version)
{
    // One bar for each required slot left empty: 4.0 has eight (date, certificate number,
    // subtotal, currency, total, type, Exportacion and place), and 3.3 has seven, as it lacks
    // Exportacion. This has to agree with what withComplement leaves out; adding an attribute
    // there means changing the string here.
    return qstrcmp(version, "4.0") == 0 ? QStringLiteral("||4.0||||||||") : QStringLiteral("||3.3|||||||");
}

} // namespace

// Runs one small document per complement through the same frame, so that a case states just the
// items of the complement. Where attributes are written in another order than the rule's, the
// expected items show that the rule decides: the INE entity is written as Local, NLE and comes out
// as NLE, Local.
TEST(SatString, ComplementsOfTheAuthoritysSet)
{
    struct Case {
        const char* name;
        // Chooses the namespace of the comprobante and the run of empty slots expected before the
        // complement. It must be a version whose rules include the complement, or the string comes
        // back empty.
        const char* version;
        // Some attribute names carry accents or ñ, as in Año. The fragments have no XML
        // declaration, so they are read as UTF-8, and this source file has to stay in that
        // encoding.
        const char* xml;
        // Starts with a bar, which separates the first item from the last empty slot before it.
        // Similar complements differ in order: after station E1, the fuel statement 1.2 gives the
        // quantity 10 and then the fuel type, while fuel consumption 1.1 gives the type 1 and then
        // the quantity 10.
        const char* items; // what follows the comprobante's own slots, before the closing "||"
    } cases[] = {
        {"leyendas fiscales: optional slots of a legend left out", "4.0",
         "<l:LeyendasFiscales xmlns:l='http://www.sat.gob.mx/leyendasFiscales' version='1.0'><l:Leyenda textoLeyenda='Texto  uno' "
         "norma='Art. 1' disposicionFiscal='LISR'/><l:Leyenda textoLeyenda='Dos'/></l:LeyendasFiscales>",
         "|1.0|LISR|Art. 1|Texto uno|Dos"},
        {"donatarias", "3.3",
         "<d:Donatarias xmlns:d='http://www.sat.gob.mx/donat' leyenda='Donativo' fechaAutorizacion='2020-01-01' noAutorizacion='123' "
         "version='1.1'/>",
         "|1.1|123|2020-01-01|Donativo"},
        {"divisas", "4.0", "<d:Divisas xmlns:d='http://www.sat.gob.mx/divisas' tipoOperacion='compra' version='1.0'/>", "|1.0|compra"},
        {"INE: entity with its accounts", "4.0",
         "<i:INE xmlns:i='http://www.sat.gob.mx/ine' Version='1.1' TipoProceso='Ordinario' TipoComite='Ejecutivo Nacional'>"
         "<i:Entidad Ambito='Local' ClaveEntidad='NLE'><i:Contabilidad IdContabilidad='123456'/></i:Entidad></i:INE>",
         "|1.1|Ordinario|Ejecutivo Nacional|NLE|Local|123456"},
        {"aerolíneas: other charges", "4.0",
         "<a:Aerolineas xmlns:a='http://www.sat.gob.mx/aerolineas' Version='1.0' TUA='100.00'><a:OtrosCargos TotalCargos='50.00'>"
         "<a:Cargo CodigoCargo='XA' Importe='30.00'/><a:Cargo CodigoCargo='XB' Importe='20.00'/></a:OtrosCargos></a:Aerolineas>",
         "|1.0|100.00|50.00|XA|30.00|XB|20.00"},
        {"vales de despensa", "4.0",
         "<v:ValesDeDespensa xmlns:v='http://www.sat.gob.mx/valesdedespensa' version='1.0' tipoOperacion='monedero electrónico' "
         "numeroDeCuenta='123' total='100.00'><v:Conceptos><v:Concepto identificador='1' fecha='2024-01-01T00:00:00' "
         "rfc='AAA010101AAA' curp='AAAA000000HNLXXX00' nombre='Juan' importe='100.00'/></v:Conceptos></v:ValesDeDespensa>",
         "|1.0|monedero electrónico|123|100.00|1|2024-01-01T00:00:00|AAA010101AAA|AAAA000000HNLXXX00|Juan|100.00"},
        {"estado de cuenta de combustibles 1.2", "4.0",
         "<e:EstadoDeCuentaCombustible xmlns:e='http://www.sat.gob.mx/EstadoDeCuentaCombustible12' Version='1.2' "
         "TipoOperacion='Tarjeta' NumeroDeCuenta='9' SubTotal='100' Total='116'><e:Conceptos><e:ConceptoEstadoDeCuentaCombustible "
         "Identificador='1' Fecha='2024-01-01T00:00:00' Rfc='AAA010101AAA' ClaveEstacion='E1' Cantidad='10' TipoCombustible='15101514' "
         "NombreCombustible='Magna' FolioOperacion='F1' ValorUnitario='10' Importe='100'><e:Traslados><e:Traslado Impuesto='IVA' "
         "TasaOCuota='0.160000' Importe='16'/></e:Traslados></e:ConceptoEstadoDeCuentaCombustible></e:Conceptos>"
         "</e:EstadoDeCuentaCombustible>",
         "|1.2|Tarjeta|9|100|116|1|2024-01-01T00:00:00|AAA010101AAA|E1|10|15101514|Magna|F1|10|100|IVA|0.160000|16"},
        {"consumo de combustibles 1.1", "4.0",
         "<c:ConsumoDeCombustibles xmlns:c='http://www.sat.gob.mx/ConsumoDeCombustibles11' version='1.1' tipoOperacion='monedero' "
         "numeroDeCuenta='9' total='116'><c:Conceptos><c:ConceptoConsumoDeCombustibles identificador='1' fecha='2024-01-01T00:00:00' "
         "rfc='AAA010101AAA' claveEstacion='E1' tipoCombustible='1' cantidad='10' nombreCombustible='Magna' folioOperacion='F1' "
         "valorUnitario='10' importe='100'><c:Determinados><c:Determinado impuesto='IVA' tasaOCuota='0.16' importe='16'/>"
         "</c:Determinados></c:ConceptoConsumoDeCombustibles></c:Conceptos></c:ConsumoDeCombustibles>",
         "|1.1|monedero|9|116|1|2024-01-01T00:00:00|AAA010101AAA|E1|1|10|Magna|F1|10|100|IVA|0.16|16"},
        {"notarios públicos: property, operation, notary, one seller, co-owning buyers", "4.0",
         "<n:NotariosPublicos xmlns:n='http://www.sat.gob.mx/notariospublicos' Version='1.0'><n:DescInmuebles><n:DescInmueble "
         "TipoInmueble='03' Calle='Juárez' Municipio='Monterrey' Estado='19' Pais='MEX' CodigoPostal='64000'/></n:DescInmuebles>"
         "<n:DatosOperacion NumInstrumentoNotarial='77' FechaInstNotarial='2024-01-02' MontoOperacion='1000000' Subtotal='10000' "
         "IVA='1600'/><n:DatosNotario CURP='AAAA000000HNLXXX00' NumNotaria='12' EntidadFederativa='19'/><n:DatosEnajenante "
         "CoproSocConyugalE='No'><n:DatosUnEnajenante Nombre='Ana' ApellidoPaterno='Ruiz' RFC='RUAA800101AAA' "
         "CURP='RUAA800101MNLXXX00'/></n:DatosEnajenante><n:DatosAdquiriente CoproSocConyugalE='Si'><n:DatosAdquirientesCopSC>"
         "<n:DatosAdquirienteCopSC Nombre='Luis' RFC='LUXX800101AAA' Porcentaje='50'/><n:DatosAdquirienteCopSC Nombre='Eva' "
         "RFC='EVXX800101AAA' Porcentaje='50'/></n:DatosAdquirientesCopSC></n:DatosAdquiriente></n:NotariosPublicos>",
         "|1.0|03|Juárez|Monterrey|19|MEX|64000|77|2024-01-02|1000000|10000|1600|AAAA000000HNLXXX00|12|19|No|Ana|Ruiz|"
         "RUAA800101AAA|RUAA800101MNLXXX00|Si|Luis|LUXX800101AAA|50|Eva|EVXX800101AAA|50"},
        {"vehículo usado with customs", "4.0",
         "<v:VehiculoUsado xmlns:v='http://www.sat.gob.mx/vehiculousado' Version='1.0' montoAdquisicion='100' montoEnajenacion='120' "
         "claveVehicular='0010101' marca='Marca' tipo='Sedán' modelo='2015' NIV='NIV1' valor='110'><v:InformacionAduanera "
         "numero='P1' fecha='2015-01-01' aduana='Laredo'/></v:VehiculoUsado>",
         "|1.0|100|120|0010101|Marca|Sedán|2015|NIV1|110|P1|2015-01-01|Laredo"},
        {"servicios parciales de construcción", "4.0",
         "<s:parcialesconstruccion xmlns:s='http://www.sat.gob.mx/servicioparcialconstruccion' Version='1.0' NumPerLicoAut='L-9'>"
         "<s:Inmueble Calle='Hidalgo' Municipio='Monterrey' Estado='19' CodigoPostal='64000'/></s:parcialesconstruccion>",
         "|1.0|L-9|Hidalgo|Monterrey|19|64000"},
        {"renovación y sustitución de vehículos", "4.0",
         "<d:renovacionysustitucionvehiculos xmlns:d='http://www.sat.gob.mx/renovacionysustitucionvehiculos' Version='1.0' "
         "TipoDeDecreto='01'><d:DecretoRenovVehicular VehEnaj='01'><d:VehiculosUsadosEnajenadoPermAlFab PrecioVehUsado='1000' "
         "TipoVeh='01' Marca='M' TipooClase='C' Año='2001' NumPlacas='P1' NumFolTarjCir='T1' Foliofiscal='F1'/>"
         "<d:VehiculoNuvoSemEnajenadoFabAlPerm Año='2024' NumPlacas='P2'/></d:DecretoRenovVehicular>"
         "</d:renovacionysustitucionvehiculos>",
         "|1.0|01|01|1000|01|M|C|2001|P1|T1|F1|2024|P2"},
        {"certificado de destrucción", "4.0",
         "<d:certificadodedestruccion xmlns:d='http://www.sat.gob.mx/certificadodestruccion' Version='1.0' Serie='SERIE A' "
         "NumFolDesVeh='77'><d:VehiculoDestruido Marca='M' TipooClase='C' Año='2001' NumPlacas='P1' NumFolTarjCir='T1'/>"
         "<d:InformacionAduanera NumPedImp='P9' Fecha='2001-01-01' Aduana='Laredo'/></d:certificadodedestruccion>",
         "|1.0|SERIE A|77|M|C|2001|P1|T1|P9|2001-01-01|Laredo"},
        {"obras de arte y antigüedades", "4.0",
         "<o:obrasarteantiguedades xmlns:o='http://www.sat.gob.mx/arteantiguedades' Version='1.0' TipoBien='01' TituloAdquirido='02' "
         "FechaAdquisicion='2020-01-01' CaracterísticasDeObraoPieza='03'/>",
         "|1.0|01|02|2020-01-01|03"},
        {"pago en especie", "4.0",
         "<p:PagoEnEspecie xmlns:p='http://www.sat.gob.mx/pagoenespecie' Version='1.0' CvePIC='C1' FolioSolDon='F1' "
         "PzaArtNombre='Obra' PzaArtTecn='Óleo' PzaArtAProd='1990' PzaArtDim='1x1'/>",
         "|1.0|C1|F1|Obra|Óleo|1990|1x1"},
        {"turista pasajero extranjero", "4.0",
         "<t:TuristaPasajeroExtranjero xmlns:t='http://www.sat.gob.mx/TuristaPasajeroExtranjero' version='1.0' "
         "fechadeTransito='2024-01-01T10:00:00' tipoTransito='Arribo'><t:datosTransito Via='Aérea' TipoId='Pasaporte' NumeroId='X1' "
         "Nacionalidad='USA' EmpresaTransporte='Aero'/></t:TuristaPasajeroExtranjero>",
         "|1.0|2024-01-01T10:00:00|Arribo|Aérea|Pasaporte|X1|USA|Aero"},
        {"gastos de hidrocarburos: document, activities and cost centres", "4.0",
         "<g:GastosHidrocarburos xmlns:g='http://www.sat.gob.mx/GastosHidrocarburos10' Version='1.0' NumeroContrato='C1'>"
         "<g:Erogacion TipoErogacion='Gasto' MontocuErogacion='100' Porcentaje='50'><g:DocumentoRelacionado OrigenErogacion='Nacional' "
         "FolioFiscalVinculado='U1' Mes='10' MontoTotalErogaciones='200' FechaFolioFiscalVinculado='2018-10-22'/><g:Actividades "
         "ActividadRelacionada='05'><g:SubActividades SubActividadRelacionada='039'><g:Tareas TareaRelacionada='0155'/>"
         "</g:SubActividades></g:Actividades><g:CentroCostos Campo='K'><g:Yacimientos Yacimiento='Y'><g:Pozos Pozo='P'/>"
         "</g:Yacimientos></g:CentroCostos></g:Erogacion></g:GastosHidrocarburos>",
         "|1.0|C1|Gasto|100|50|Nacional|U1|2018-10-22|10|200|05|039|0155|K|Y|P"},
        {"ingresos de hidrocarburos", "4.0",
         "<i:IngresosHidrocarburos xmlns:i='http://www.sat.gob.mx/IngresosHidrocarburos10' Version='1.0' NumeroContrato='C1' "
         "ContraprestacionPagadaOperador='100' Porcentaje='10'><i:DocumentoRelacionado FolioFiscalVinculado='U1' "
         "FechaFolioFiscalVinculado='2018-10-22' Mes='10'/></i:IngresosHidrocarburos>",
         "|1.0|C1|100|10|U1|2018-10-22|10"},
        {"SPEI: each transfer with its sender and receiver", "4.0",
         "<s:Complemento_SPEI xmlns:s='http://www.sat.gob.mx/spei'><s:SPEI_Tercero FechaOperacion='2024-01-01' Hora='10:00:00' "
         "ClaveSPEI='40012' sello='c2VsbG8=' numeroCertificado='N1' cadenaCDA='||cda||'><s:Ordenante BancoEmisor='BANCO A' "
         "Nombre='Ana' TipoCuenta='40' Cuenta='012' RFC='AAA010101AAA'/><s:Beneficiario BancoReceptor='BANCO B' Nombre='Luis' "
         "TipoCuenta='40' Cuenta='014' RFC='BBB010101BBB' Concepto='Pago' MontoPago='100.00'/></s:SPEI_Tercero>"
         "</s:Complemento_SPEI>",
         "|2024-01-01|10:00:00|40012|c2VsbG8=|N1|||cda|||BANCO A|Ana|40|012|AAA010101AAA|BANCO B|Luis|40|014|BBB010101BBB|Pago|"
         "100.00"},
        {"registro fiscal", "4.0", "<r:CFDIRegistroFiscal xmlns:r='http://www.sat.gob.mx/registrofiscal' Version='1.0' Folio='R-1'/>",
         "|1.0|R-1"},
        {"persona física integrante de coordinado", "3.3",
         "<p:PFintegranteCoordinado xmlns:p='http://www.sat.gob.mx/pfic' version='1.0' ClaveVehicular='V1' Placa='ABC'/>",
         "|1.0|V1|ABC"},
        {"carta porte 3.0: customs regime as an attribute, air transport", "4.0",
         "<c:CartaPorte xmlns:c='http://www.sat.gob.mx/CartaPorte30' Version='3.0' IdCCP='CCC1' TranspInternac='Sí' "
         "RegimenAduanero='IMD' EntradaSalidaMerc='Entrada'><c:Ubicaciones><c:Ubicacion TipoUbicacion='Origen' "
         "RFCRemitenteDestinatario='AAA010101AAA' FechaHoraSalidaLlegada='2024-01-01T00:00:00'><c:Domicilio Estado='NLE' Pais='MEX' "
         "CodigoPostal='64000'/></c:Ubicacion></c:Ubicaciones><c:Mercancias PesoBrutoTotal='1' UnidadPeso='KGM' "
         "NumTotalMercancias='1'><c:Mercancia BienesTransp='1' Descripcion='D' Cantidad='1' ClaveUnidad='H87' PesoEnKg='1'/>"
         "<c:TransporteAereo PermSCT='TPAF' NumPermisoSCT='N' NumeroGuia='G1' CodigoTransportista='CA001'/></c:Mercancias>"
         "</c:CartaPorte>",
         "|3.0|CCC1|Sí|IMD|Entrada|Origen|AAA010101AAA|2024-01-01T00:00:00|NLE|MEX|64000|1|KGM|1|1|D|1|H87|1|TPAF|N|G1|CA001"},
        {"carta porte 2.0 in 3.3: the street of an address required, customs as Pedimentos", "3.3",
         "<c:CartaPorte xmlns:c='http://www.sat.gob.mx/CartaPorte20' Version='2.0' TranspInternac='No' TotalDistRec='10'>"
         "<c:Ubicaciones><c:Ubicacion TipoUbicacion='Destino' RFCRemitenteDestinatario='AAA010101AAA' "
         "FechaHoraSalidaLlegada='2022-01-01T00:00:00' DistanciaRecorrida='10'><c:Domicilio Estado='NLE' Pais='MEX' "
         "CodigoPostal='64000'/></c:Ubicacion></c:Ubicaciones><c:Mercancias PesoBrutoTotal='1' UnidadPeso='KGM' "
         "NumTotalMercancias='1'><c:Mercancia BienesTransp='1' Descripcion='D' Cantidad='1' ClaveUnidad='H87' PesoEnKg='1'>"
         "<c:Pedimentos Pedimento='P1'/></c:Mercancia><c:Autotransporte PermSCT='TPAF01' NumPermisoSCT='N'>"
         "<c:IdentificacionVehicular ConfigVehicular='C2' PlacaVM='ABC' AnioModeloVM='2020'/><c:Seguros AseguraRespCivil='S' "
         "PolizaRespCivil='P'/></c:Autotransporte></c:Mercancias><c:FiguraTransporte><c:TiposFigura TipoFigura='01' "
         "RFCFigura='AAA010101AAA'/></c:FiguraTransporte></c:CartaPorte>",
         "|2.0|No|10|Destino|AAA010101AAA|2022-01-01T00:00:00|10||NLE|MEX|64000|1|KGM|1|1|D|1|H87|1|P1|TPAF01|N|C2|ABC|2020|S|"
         "P|01|AAA010101AAA"},
        {"comercio exterior 1.1 in 3.3", "3.3",
         "<c:ComercioExterior xmlns:c='http://www.sat.gob.mx/ComercioExterior11' Version='1.1' TipoOperacion='2' Subdivision='0' "
         "TipoCambioUSD='20' TotalUSD='10'><c:Mercancias><c:Mercancia NoIdentificacion='A' ValorDolares='10'/></c:Mercancias>"
         "</c:ComercioExterior>",
         "|1.1|2|0|20|10|A|10"},
    };
    // Some cases come in pairs that show one rule changing. An address without a street leaves an
    // empty slot in Carta Porte 2.0, seen as 10||NLE, but nothing in 3.0, where NLE follows the
    // date directly. The customs regime is a single attribute in 3.0, while the 3.1 file above
    // covers the newer form.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes through string() and not text(), so that a complement without a rule is reported by
        // name on the next line.
        const cfdi::SatString s = string(withComplement(c.version, c.xml));
        EXPECT_TRUE(s.withoutRule.isEmpty()) << s.withoutRule.toStdString();
        // Three parts are joined: empty slots, items, closing bars. For the registro fiscal case
        // this gives the eight empty slots of 4.0, then |1.0|R-1, then the two bars. Bars inside a
        // value are copied as they are: in the SPEI case ||cda|| with a separator on either side
        // becomes |||cda|||, so the finished string cannot be split back into items by its bars.
        EXPECT_EQ(QString::fromUtf8(s.text), start(c.version) + QString::fromUtf8(c.items) + QStringLiteral("||"));
    }
}

// Covers complements that hang from a concept instead of from the document, and then the limits of
// each version. The first part needs a document of its own, because withComplement places its
// fragment in the complement of the comprobante.
TEST(SatString, ConceptComplementsAndWhatEachVersionAccepts)
{
    // Complements of a concept follow its customs data and property account, before its parts.
    const QByteArray conceptCode =
        "<cfdi:Comprobante xmlns:cfdi='http://www.sat.gob.mx/cfd/3' Version='3.3'><cfdi:Conceptos><cfdi:Concepto "
        "ClaveProdServ='86121500' Cantidad='1' ClaveUnidad='E48' Descripcion='Colegiatura' ValorUnitario='100' Importe='100'>"
        "<cfdi:ComplementoConcepto><iedu:instEducativas xmlns:iedu='http://www.sat.gob.mx/iedu' version='1.0' "
        "nombreAlumno='Ana Ruiz' CURP='RUAA100101MNLXXX00' nivelEducativo='Primaria' autRVOE='123'/>"
        "<t:PorCuentadeTerceros xmlns:t='http://www.sat.gob.mx/terceros' version='1.1' rfc='AAA010101AAA'><t:InformacionFiscalTercero "
        "calle='Juárez' municipio='Monterrey' estado='NL' pais='México' codigoPostal='64000'/><t:Parte cantidad='1' "
        "descripcion='Libro'><t:InformacionAduanera numero='P1' fecha='2019-01-01'/></t:Parte><t:Impuestos><t:Retenciones>"
        "<t:Retencion impuesto='ISR' importe='1'/></t:Retenciones><t:Traslados><t:Traslado impuesto='IVA' tasa='16' importe='16'/>"
        "</t:Traslados></t:Impuestos></t:PorCuentadeTerceros></cfdi:ComplementoConcepto></cfdi:Concepto></cfdi:Conceptos>"
        "</cfdi:Comprobante>";
    // Traced: seven empty slots for the root, six items of the concept, then the two complements
    // in the order they have in the document. The first runs from 1.0 to 123. The second starts at
    // 1.1 and gives the third party, its address, the part followed by the customs data of that
    // part, and its taxes. Here the withheld tax, ISR and 1, comes before the transferred one,
    // IVA, 16 and 16, unlike the taxes of a 4.0 concept.
    EXPECT_EQ(text(conceptCode), QStringLiteral("||3.3||||||||86121500|1|E48|Colegiatura|100|100|1.0|Ana Ruiz|RUAA100101MNLXXX00|"
                                              "Primaria|123|1.1|AAA010101AAA|Juárez|Monterrey|NL|México|64000|1|Libro|P1|"
                                              "2019-01-01|ISR|1|IVA|16|16||"));

    // Each version accepts only the complements its own rules include.
    struct Case {
        const char* name;
        const char* version;
        // These elements hold little more than a version, without the attributes a full complement
        // would have. The outcome is still a missing rule and not an invalid document, so being
        // accepted depends on the element and its namespace, not on its content.
        const char* xml;
        // The expected name and namespace, written in the same form as in the Pagos 1.0 case
        // above. Three of these are accepted under the other version in this file: Carta Porte
        // 3.1, Comercio Exterior 2.0 and the fuel statement 1.2 all produce strings in 4.0, and
        // are refused here in 3.3.
        const char* withoutRule;
    } cases[] = {
        {"Carta Porte 3.1 in 3.3", "3.3", "<c:CartaPorte xmlns:c='http://www.sat.gob.mx/CartaPorte31' Version='3.1'/>",
         "CartaPorte (http://www.sat.gob.mx/CartaPorte31)"},
        {"Comercio Exterior 2.0 in 3.3", "3.3", "<c:ComercioExterior xmlns:c='http://www.sat.gob.mx/ComercioExterior20' Version='2.0'/>",
         "ComercioExterior (http://www.sat.gob.mx/ComercioExterior20)"},
        {"Por cuenta de terceros in 4.0, which has ACuentaTerceros instead", "4.0",
         "<t:PorCuentadeTerceros xmlns:t='http://www.sat.gob.mx/terceros' version='1.1'/>",
         "PorCuentadeTerceros (http://www.sat.gob.mx/terceros)"},
        {"estado de cuenta de combustibles 1.2 in 3.3", "3.3",
         "<e:EstadoDeCuentaCombustible xmlns:e='http://www.sat.gob.mx/EstadoDeCuentaCombustible12' Version='1.2'/>",
         "EstadoDeCuentaCombustible (http://www.sat.gob.mx/EstadoDeCuentaCombustible12)"},
        {"a namespace nobody publishes", "4.0", "<x:Propio xmlns:x='urn:propio'/>", "Propio (urn:propio)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cfdi::SatString s = string(withComplement(c.version, c.xml));
        // Text and reason exclude each other: in the cases that succeed withoutRule is empty, and
        // here the text must be. Both are checked, as a filled reason next to a usable-looking
        // string would mislead callers.
        EXPECT_TRUE(s.text.isEmpty());
        // Compared whole and not as a fragment, so the name, the space and the parentheses are
        // part of what callers can count on. An unknown private namespace is reported in the same
        // way as a published one that the version does not include.
        EXPECT_EQ(s.withoutRule, QString::fromUtf8(c.withoutRule));
    }
}
