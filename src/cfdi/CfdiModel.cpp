/*
 * Describes the shape of the flat record that holds a whole comprobante: its plain fields, its
 * calculated fields and its nested tables, some of which hold tables of their own. Small helpers
 * make one definition each, group builders put them into lists, and the header builder joins the
 * groups into one list that is made once and then shared. The position of a definition in its list
 * is the field's index, so order matters as much as names. Readers such as the original strings
 * and the intake find fields and tables by these names, so a rename here must be repeated there.
 */
#include "cfdi/CfdiModel.h"

namespace brevant::cfdi {
namespace {

// Base of the text and calculated definitions. The name is copied into a QString, so the caller's
// buffer may be a temporary.
FieldDef text(const char* name, int size, bool req = false)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.kind = FieldKind::Text;
    f.size = size;
    f.required = req;
    return f;
}

// Sets no size: a decimal definition keeps whatever default FieldDef gives it.
FieldDef dec(const char* name, bool req = false)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.kind = FieldKind::Decimal;
    f.required = req;
    return f;
}

FieldDef int32(const char* name, bool req = false)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.kind = FieldKind::Integer;
    f.required = req;
    return f;
}

// The flag sends reads of the field to the calculate-fields handler in CfdiDataSet::value instead
// of the stored row, and CalcFields::setText refuses a field without it. The size does not limit
// the value there, as setText keeps the text whole.
FieldDef calc(const char* name, int size)
{
    FieldDef f = text(name, size);
    f.calculated = true;
    return f;
}

// The children are taken by value and moved in, so callers pass std::move of a list they no longer
// need.
FieldDef table(const char* name, std::vector<FieldDef> children)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.kind = FieldKind::Table;
    f.children = std::move(children);
    return f;
}

// Appends ten fields named prefix, underscore, part: "ExpedidoEn" gives "ExpedidoEn_calle" to
// "ExpedidoEn_codigoPostal". The ADDRESS macro of the original strings spells the same names, and
// a part missing here would make its lookup throw.
void address(std::vector<FieldDef>& out, const char* prefix)
{
    static const char* const parts[] = {"calle", "noExterior", "noInterior", "colonia", "localidad",
                                        "referencia", "municipio", "estado", "pais", "codigoPostal"};
    for (const char* p : parts) {
        const QString n = QString::fromLatin1(prefix) + QLatin1Char('_') + QString::fromLatin1(p);
        // Street, municipality, state, country and postal code are marked required, the other five
        // are not: "Domicilio_calle" is required, "Domicilio_colonia" optional. qstrcmp compares
        // the characters; comparing the pointers would not be reliable.
        const bool req = qstrcmp(p, "calle") == 0 || qstrcmp(p, "municipio") == 0 || qstrcmp(p, "estado") == 0
                         || qstrcmp(p, "pais") == 0 || qstrcmp(p, "codigoPostal") == 0;
        // The temporary byte array lives until the end of this statement, long enough for text to
        // copy the name.
        out.push_back(text(n.toLatin1().constData(), 255, req));
    }
}

// Each name becomes an optional text field of width 255 in the header, including those that read
// like amounts or dates. They sit between the stamp fields and the first nested table, so an
// insertion here shifts the index of everything after it.
const char* const kNonCfdi[] = {
    "cSerieDo01", "cFolio", "cReferen01", "cFechaVencimiento", "cObserva01", "cTextoEx01", "cTextoEx02",
    "cTextoEx03", "cFechaEx01", "cImporte01", "cImporte02", "cImporte03", "cImporte04", "cTotalUn01",
    "cTipoCam01", "cPendiente", "cDescuen01", "cDescuen04", "cImpuesto1", "cImpuesto2", "cImpuesto3",
    "cRetenci01", "cRetenci02", "cTotal", "cEsTrad", "cIniVig", "cFinVig", "cDescrip01", "cNombreM01",
    "cCodigoC01", "cDiasCre01", "cCurp", "cTextoExtra1", "cTextoExtra2", "cTextoExtra3", "cFechaExtra",
    "cImporteExtra1", "cImporteExtra2", "cImporteExtra3", "cImporteExtra4", "cLimiteC01", "cInteres01",
    "cCodigoA01", "cNombreA01", "cCurpEmp01", "cCFDImpu01", "cCFDImpu02", "cCFDImpu03", "cCFDImpu04",
    "cCFDImpu05", "DirCteEnv_cNombreC01", "DirCteEnv_cNumeroE01", "DirCteEnv_cNumeroI01", "cColonia",
    "cCodigoP01", "DirCteEnv_cTelefono1", "DirCteEnv_cTelefono2", "DirCteEnv_cTelefono3",
    "DirCteEnv_cTelefono4", "DirCteEnv_cEmail", "DirCteEnv_cDireccI01", "cPais", "cEstado", "cCiudad",
    "DirCteEnv_cTextoEx01", "cMunicipio", "DirCteFis_cNombreC01", "DirCteFis_cNumeroE01",
    "DirCteFis_cNumeroI01", "DirCteFis_cTelefono1", "DirCteFis_cTelefono2", "DirCteFis_cTelefono3",
    "DirCteFis_cTelefono4", "DirCteFis_cEmail", "DirCteFis_cDireccI01", "DirCteFis_cTextoEx01",
    "DirEmp_cNombreC01", "DirEmp_cNumeroE01", "DirEmp_cNumeroI01", "DirEmp_cTelefono1", "DirEmp_cTelefono2",
    "DirEmp_cTelefono3", "DirEmp_cTelefono4", "DirEmp_cEmail", "DirEmp_cDireccI01", "DirEmp_cTextoEx01",
    "f_NETOCONDESC", "f_TOTALLETRA", "f_TOTALLETRAING", "f_TOTALDESC1MOVTOS", "f_TOTALDESC2MOVTOS",
    "f_TOTALDESC3MOVTOS", "f_TOTALDESC4MOVTOS", "f_TOTALDESC5MOVTOS", "f_EFECTOPAGO", "f_TOTALEFECTOPAGO",
    "e_ADMINPAQ", "i_ADMINPAQ", "e_LOGOEMPRESA", "i_LOGOEMPRESA", "e_CEDULAEMPRESA", "i_CEDULAEMPRESA",
    "e_CBB", "i_CBB"};

// Used for both the transfers and the withholdings of a concept. It is wider than the header's tax
// tables, which have neither Base nor TipoFactor.
std::vector<FieldDef> taxConceptFields()
{
    return {dec("Base"), text("impuesto", 255), text("TipoFactor", 255), dec("tasa"), dec("importe")};
}

std::vector<FieldDef> paymentFields()
{
    // One row per document that a payment settles. The balances and the amount paid are decimals;
    // the exchange values EquivalenciaDR and TipoCambioDR are text and are not held to a decimal
    // field's precision.
    std::vector<FieldDef> doc;
    for (const char* n : {"IdDocumento", "Serie", "Folio", "MonedaDR", "EquivalenciaDR", "TipoCambioDR", "MetodoDePagoDR",
                          "NumParcialidad"})
        doc.push_back(text(n, 255));
    for (const char* n : {"ImpSaldoAnt", "ImpPagado", "ImpSaldoInsoluto"})
        doc.push_back(dec(n));
    doc.push_back(text("ObjetoImpDR", 255));
    std::vector<FieldDef> payment;
    for (const char* n : {"FechaPago", "FormaDePagoP", "MonedaP", "TipoCambioP"})
        payment.push_back(text(n, 255));
    payment.push_back(dec("Monto"));
    for (const char* n : {"NumOperacion", "RfcEmisorCtaOrd", "NomBancoOrdExt", "CtaOrdenante", "RfcEmisorCtaBen",
                          "CtaBeneficiario", "TipoCadPago", "CertPago", "CadPago", "SelloPago"})
        payment.push_back(text(n, 255));
    // Nested inside the payment, so its rows follow the current payment; the intake takes this
    // table from Pago, not from the header.
    payment.push_back(table("DoctoRelacionado", std::move(doc)));
    return payment;
}

// Shorthand for runs of optional text fields of width 255. A list that mixes in decimals is put
// together from several runs, to keep its order.
std::vector<FieldDef> texts(std::initializer_list<const char*> names)
{
    std::vector<FieldDef> f;
    for (const char* n : names)
        f.push_back(text(n, 255));
    return f;
}

// An address of the Carta Porte and Comercio Exterior complements, under the names of its attributes.
void addressFields(std::vector<FieldDef>& f, const char* prefix = "")
{
    // The prefix is joined as it is, with no underscore added as address does: "Receptor_" gives
    // "Receptor_Calle", and the empty default gives "Calle". None of these fields is marked
    // required.
    for (const char* n : {"Calle", "NumeroExterior", "NumeroInterior", "Colonia", "Localidad", "Referencia", "Municipio",
                          "Estado", "Pais", "CodigoPostal"})
        f.push_back(text((QByteArray(prefix) + n).constData(), 255));
}

// Carta Porte (2.0, 3.0, 3.1): the complement with its goods, vehicle and insurance in one row; its
// locations, goods, trailers and transport figures in tables of their own.
std::vector<FieldDef> cartaPorteTables()
{
    // Weights, distances and counts are text here, so they cannot be summed as decimals without
    // converting them first.
    std::vector<FieldDef> cp = texts({"Version", "IdCCP", "TranspInternac", "RegimenAduanero", "EntradaSalidaMerc",
                                      "PaisOrigenDestino", "ViaEntradaSalida", "TotalDistRec", "RegistroISTMO",
                                      "UbicacionPoloOrigen", "UbicacionPoloDestino", "PesoBrutoTotal", "UnidadPeso",
                                      "PesoNetoTotal", "NumTotalMercancias", "CargoPorTasacion",
                                      "LogisticaInversaRecoleccionDevolucion", "PermSCT", "NumPermisoSCT", "ConfigVehicular",
                                      "PesoBrutoVehicular", "PlacaVM", "AnioModeloVM", "AseguraRespCivil", "PolizaRespCivil",
                                      "AseguraMedAmbiente", "PolizaMedAmbiente", "AseguraCarga", "PolizaCarga",
                                      "PrimaSeguro", "TipoTransporte"});
    std::vector<FieldDef> location = texts({"TipoUbicacion", "IDUbicacion", "RFCRemitenteDestinatario",
                                             "NombreRemitenteDestinatario", "NumRegIdTrib", "ResidenciaFiscal", "NumEstacion",
                                             "NombreEstacion", "NavegacionTrafico", "FechaHoraSalidaLlegada", "TipoEstacion",
                                             "DistanciaRecorrida"});
    addressFields(location);
    std::vector<FieldDef> goods = texts({"BienesTransp", "ClaveSTCC", "Descripcion", "Cantidad", "ClaveUnidad", "Unidad",
                                             "Dimensiones", "MaterialPeligroso", "CveMaterialPeligroso", "Embalaje",
                                             "DescripEmbalaje", "PesoEnKg"});
    // The one decimal of the goods, placed between two runs of texts so that it keeps its
    // position.
    goods.push_back(dec("ValorMercancia"));
    // The temporary vector lives for the whole loop, so its elements can be moved out instead of
    // copied.
    for (FieldDef& f : texts({"Moneda", "FraccionArancelaria", "UUIDComercioExt", "TipoMateria", "NumPedimento"}))
        goods.push_back(std::move(f));
    std::vector<FieldDef> figure = texts({"TipoFigura", "RFCFigura", "NumLicencia", "NombreFigura", "NumRegIdTribFigura",
                                          "ResidenciaFiscalFigura", "ParteTransporte"});
    addressFields(figure);
    std::vector<FieldDef> out;
    // The five tables are siblings in the header, none inside another. The intake asks the header
    // for each by its full name, and the shared CartaPorte start keeps them apart from tables such
    // as ComercioExteriorMercancia.
    out.push_back(table("CartaPorte", std::move(cp)));
    out.push_back(table("CartaPorteUbicacion", std::move(location)));
    out.push_back(table("CartaPorteMercancia", std::move(goods)));
    out.push_back(table("CartaPorteRemolque", texts({"SubTipoRem", "Placa"})));
    out.push_back(table("CartaPorteFigura", std::move(figure)));
    return out;
}

// Comercio Exterior (1.1, 2.0): the complement with the issuer's CURP and the receiver's address in
// one row; the addressees, owners and goods in tables of their own.
std::vector<FieldDef> comercioExteriorTables()
{
    std::vector<FieldDef> ce = texts({"Version", "MotivoTraslado", "TipoOperacion", "ClaveDePedimento", "CertificadoOrigen",
                                      "NumCertificadoOrigen", "NumeroExportadorConfiable", "Incoterm", "Subdivision",
                                      "Observaciones", "TipoCambioUSD"});
    ce.push_back(dec("TotalUSD"));
    ce.push_back(text("Emisor_Curp", 255));
    // Issuer and receiver share this one row, so both addresses need a prefix: without it "Calle"
    // and the rest would appear twice. The underscore is part of the argument.
    addressFields(ce, "Emisor_");
    ce.push_back(text("Receptor_NumRegIdTrib", 255));
    addressFields(ce, "Receptor_");
    std::vector<FieldDef> recipient = texts({"NumRegIdTrib", "Nombre"});
    // No prefix is needed, as an addressee row holds a single address.
    addressFields(recipient);
    std::vector<FieldDef> goods = texts({"NoIdentificacion", "FraccionArancelaria", "CantidadAduana", "UnidadAduana"});
    goods.push_back(dec("ValorUnitarioAduana"));
    goods.push_back(dec("ValorDolares"));
    for (FieldDef& f : texts({"Marca", "Modelo", "SubModelo", "NumeroSerie"}))
        goods.push_back(std::move(f));
    std::vector<FieldDef> out;
    out.push_back(table("ComercioExterior", std::move(ce)));
    out.push_back(table("ComercioExteriorPropietario", texts({"NumRegIdTrib", "ResidenciaFiscal"})));
    out.push_back(table("ComercioExteriorDestinatario", std::move(recipient)));
    out.push_back(table("ComercioExteriorMercancia", std::move(goods)));
    return out;
}

// Nómina 1.2: the payslip with its employer and employee in one row; the perceptions (each with its
// overtime), deductions, other payments and disabilities in tables of their own.
std::vector<FieldDef> payrollTables()
{
    // Employer, employee and totals are flattened into one row. The decimals and texts are added
    // in alternating runs, and that sequence fixes the indexes.
    std::vector<FieldDef> payroll = texts({"Version", "TipoNomina", "FechaPago", "FechaInicialPago", "FechaFinalPago",
                                          "NumDiasPagados"});
    for (const char* n : {"TotalPercepciones", "TotalDeducciones", "TotalOtrosPagos"})
        payroll.push_back(dec(n));
    for (FieldDef& f : texts({"Emisor_Curp", "RegistroPatronal", "RfcPatronOrigen", "OrigenRecurso", "Curp",
                              "NumSeguridadSocial", "FechaInicioRelLaboral", "Antiguedad", "TipoContrato", "Sindicalizado",
                              "TipoJornada", "TipoRegimen", "NumEmpleado", "Departamento", "Puesto", "RiesgoPuesto",
                              "PeriodicidadPago", "Banco", "CuentaBancaria", "SalarioBaseCotApor", "SalarioDiarioIntegrado",
                              "ClaveEntFed"}))
        payroll.push_back(std::move(f));
    for (const char* n : {"TotalSueldos", "TotalSeparacionIndemnizacion", "TotalJubilacionPensionRetiro", "TotalGravado",
                          "TotalExento", "TotalOtrasDeducciones", "TotalImpuestosRetenidos"})
        payroll.push_back(dec(n));
    // The table HorasExtra also has a text column named HorasExtra. They do not clash, because one
    // is a field of the perception and the other a field of the overtime row.
    std::vector<FieldDef> hours = texts({"Dias", "TipoHoras", "HorasExtra"});
    hours.push_back(dec("ImportePagado"));
    // Concepto is a plain text in these rows, unrelated to the header's Concepto table; names have
    // to be unique only within one list.
    std::vector<FieldDef> perception = texts({"TipoPercepcion", "Clave", "Concepto"});
    perception.push_back(dec("ImporteGravado"));
    perception.push_back(dec("ImporteExento"));
    // Overtime belongs to a perception, so it hangs from that row. The intake reaches it through
    // NominaPercepcion, which must therefore be found first.
    perception.push_back(table("HorasExtra", std::move(hours)));
    std::vector<FieldDef> deduction = texts({"TipoDeduccion", "Clave", "Concepto"});
    deduction.push_back(dec("Importe"));
    std::vector<FieldDef> otherPayment = texts({"TipoOtroPago", "Clave", "Concepto"});
    for (const char* n : {"Importe", "SubsidioCausado", "SaldoAFavor", "RemanenteSalFav"})
        otherPayment.push_back(dec(n));
    otherPayment.push_back(text("Ano", 255));
    std::vector<FieldDef> disability = texts({"DiasIncapacidad", "TipoIncapacidad"});
    disability.push_back(dec("ImporteMonetario"));
    std::vector<FieldDef> out;
    out.push_back(table("Nomina", std::move(payroll)));
    out.push_back(table("NominaPercepcion", std::move(perception)));
    out.push_back(table("NominaDeduccion", std::move(deduction)));
    out.push_back(table("NominaOtroPago", std::move(otherPayment)));
    out.push_back(table("NominaIncapacidad", std::move(disability)));
    return out;
}

// Puts the groups together in index order. Later additions stand at the end, which leaves the
// indexes of the earlier fields as they were.
std::vector<FieldDef> buildHeader()
{
    std::vector<FieldDef> f;
    // Capacity only: the vector still grows past this number, so it need not follow each field
    // that is added.
    f.reserve(182);
    // The four calculated fields are filled by name in CfdiIntake::ClientDataSetXMLCalcFields.
    // That handler cuts fecha to 20 characters for fechahora, the same number as the width here.
    f.push_back(calc("fechahora", 20));
    f.push_back(calc("CadenaOriginal", StringWidth));
    f.push_back(calc("CadenaOriginalCFDI", StringWidth));
    f.push_back(calc("CadenaOriginalCCDS", StringWidth));
    f.push_back(text("version", 255, true));
    f.push_back(text("serie", 25));
    f.push_back(text("folio", 20));
    f.push_back(text("fecha", 255, true));
    f.push_back(text("sello", 255, true));
    // The approval number and year are the header's only integers. The 2.0 string writes both; the
    // 3.0 string leaves them out.
    f.push_back(int32("noAprobacion", true));
    f.push_back(int32("anoAprobacion", true));
    f.push_back(text("formaDePago", 255, true));
    f.push_back(text("noCertificado", 255, true));
    f.push_back(text("certificado", 255, true));
    f.push_back(text("condicionesDePago", 255));
    f.push_back(dec("subTotal", true));
    f.push_back(dec("descuento"));
    f.push_back(text("motivoDescuento", 255));
    f.push_back(text("TipoCambio", 255));
    f.push_back(text("Moneda", 255));
    f.push_back(dec("total", true));
    f.push_back(text("metodoDePago", 255));
    f.push_back(text("tipoDeComprobante", 255, true));
    // An RFC has 12 characters for a company and 13 for a person, so this width holds both.
    f.push_back(text("Emisor_rfc", 13, true));
    f.push_back(text("Emisor_nombre", 255, true));
    // The three addresses of the original strings. The issuer's and the receiver's are in both
    // versions, ExpedidoEn in the 2.0 string alone.
    address(f, "DomicilioFiscal");
    address(f, "ExpedidoEn");
    f.push_back(text("Receptor_rfc", 13, true));
    f.push_back(text("Receptor_nombre", 255, true));
    address(f, "Domicilio");
    f.push_back(dec("totalImpuestosRetenidos"));
    f.push_back(dec("totalImpuestosTrasladados"));
    // These nine local-tax fields close the shared part of both comprobante strings. They are
    // single fields rather than a table, so the record has room for one local withholding and one
    // local transfer.
    f.push_back(text("ImpuestosLocales_version", 255, true));
    f.push_back(dec("TotaldeRetenciones", true));
    f.push_back(dec("TotaldeTraslados", true));
    f.push_back(text("ImpLocRetenido", 255, true));
    f.push_back(dec("TasadeRetencion", true));
    f.push_back(dec("RetencionesLocales_Importe", true));
    f.push_back(text("ImpLocTrasladado", 255, true));
    f.push_back(dec("TasadeTraslado", true));
    f.push_back(dec("TrasladosLocales_Importe", true));
    // CadenaOriginalTimbre reads these six by name in its own order, with selloSAT before
    // noCertificadoSAT, so their order here does not affect the stamp string.
    f.push_back(text("TimbreFiscalDigital_version", 255, true));
    f.push_back(text("UUID", 255, true));
    f.push_back(text("FechaTimbrado", 255, true));
    f.push_back(text("selloCFD", 255, true));
    f.push_back(text("noCertificadoSAT", 255, true));
    f.push_back(text("selloSAT", 255, true));
    for (const char* n : kNonCfdi)
        f.push_back(text(n, 255));
    // The original strings need Concepto, Retencion and Traslado to be tables and throw otherwise.
    // When a file is read in parts, the intake also inserts the rows of the earlier parts into
    // Concepto.
    f.push_back(table("Concepto", conceptFields(defaultCustomsFields())));
    f.push_back(table("Retencion", defaultWithholdingFields()));
    f.push_back(table("Traslado", defaultTransferFields()));
    f.push_back(table("MGW10010", defaultMgw10010Fields()));
    // CFDI 3.3 and 4.0 (and what 2.2/3.2 carried without a field), after everything above.
    for (const char* n : {"LugarExpedicion", "Exportacion", "NumCtaPago", "RegimenFiscal", "UsoCFDI", "ResidenciaFiscal",
                          "NumRegIdTrib", "DomicilioFiscalReceptor", "RegimenFiscalReceptor", "RfcProvCertif", "Leyenda",
                          "Pagos_version"})
        f.push_back(text(n, 255));
    f.push_back(dec("MontoTotalPagos"));
    // Calculated like the strings at the top, but filled from the text built from the XML itself.
    f.push_back(calc("CadenaOriginalSAT", StringWidth));
    f.push_back(calc("CadenaOriginalTFD", StringWidth));
    // TipoRelacion is repeated on each row beside the related UUID. This UUID is a column of the
    // table and does not replace the header's own UUID field, which is the stamp's.
    f.push_back(table("CfdiRelacionado", {text("TipoRelacion", 255), text("UUID", 255)}));
    f.push_back(table("Pago", paymentFields()));
    for (FieldDef& t : cartaPorteTables())
        f.push_back(std::move(t));
    for (FieldDef& t : comercioExteriorTables())
        f.push_back(std::move(t));
    // The total as written: the QR expression keeps up to 6 decimals, the decimal field 4.
    f.push_back(text("TotalTexto", 255));
    for (FieldDef& t : payrollTables())
        f.push_back(std::move(t));
    return f;
}

} // namespace

const std::vector<FieldDef>& headerFields()
{
    // Built on the first call and kept for the life of the program, so each caller gets a
    // reference to the same list. CfdiDataSet::load skips its field-by-field comparison when two
    // records expose the same list object.
    static const std::vector<FieldDef> fields = buildHeader();
    return fields;
}

std::vector<FieldDef> partCustomsFields()
{
    // Narrower and stricter than defaultCustomsFields: the three are required, number and customs
    // office are 31 wide, and the date comes last instead of second.
    return {text("numero", 31, true), text("aduana", 31, true), text("fecha", 255, true)};
}

std::vector<FieldDef> partFields()
{
    // ClaveProdServ stands after the nested table, so the fields before it keep their indexes.
    return {dec("cantidad", true), text("unidad", 31), text("noIdentificacion", 31), text("descripcion", 31, true),
            dec("valorUnitario"), dec("importe"), table("InformacionAduanera", partCustomsFields()),
            text("ClaveProdServ", 255)};
}

// The caller supplies the columns of the customs table; the rest is fixed. The original strings
// read the first six fields, then the customs rows, then numero, matching names without regard to
// case. That numero belongs to the concept and is distinct from the numero inside
// InformacionAduanera. Traslado and Retencion here are the concept's own taxes, apart from the
// header tables of the same names.
std::vector<FieldDef> conceptFields(std::vector<FieldDef> aduana)
{
    return {dec("cantidad", true),
            text("unidad", 31),
            text("noIdentificacion", 31),
            text("descripcion", 31, true),
            dec("valorUnitario"),
            dec("importe"),
            text("numero", 31, true),
            table("InformacionAduanera", std::move(aduana)),
            table("Parte", partFields()),
            // CFDI 3.3 and 4.0
            text("ClaveProdServ", 255),
            text("ClaveUnidad", 255),
            dec("Descuento"),
            text("ObjetoImp", 255),
            text("RfcACuentaTerceros", 255),
            text("NombreACuentaTerceros", 255),
            text("RegimenFiscalACuentaTerceros", 255),
            text("DomicilioFiscalACuentaTerceros", 255),
            table("Traslado", taxConceptFields()),
            table("Retencion", taxConceptFields())};
}

// The customs columns that buildHeader gives to Concepto. The original strings write number, date
// and office from them for each row.
std::vector<FieldDef> defaultCustomsFields()
{
    return {text("numero", 255), text("fecha", 255), text("aduana", 255)};
}

std::vector<FieldDef> defaultWithholdingFields()
{
    // No rate column: the original strings write just tax and amount for a withholding, while a
    // transfer has its rate between the two.
    return {text("impuesto", 255), dec("importe")};
}

std::vector<FieldDef> defaultTransferFields()
{
    return {text("impuesto", 255), dec("tasa"), dec("importe")};
}

std::vector<FieldDef> defaultMgw10010Fields()
{
    // Leaves the table MGW10010 without columns. A loaded record that gives it columns has another
    // shape, for instance 2 children against 0, and CfdiDataSet::load then drops the follower kept
    // for it.
    return {};
}

} // namespace brevant::cfdi
