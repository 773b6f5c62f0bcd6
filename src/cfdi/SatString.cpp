/*
 * Builds the original string that the seal of a CFD/CFDI covers, and the one its stamp's seal
 * covers, by walking the XML with tables of rules. A Node lists Steps in output order;
 * Builder::apply runs them on an element and recurses into its children, while ruleOf picks a
 * complement's table by namespace, name and voucher version. identifyVoucher has to accept the
 * document before voucherRule chooses the top table. SatStringInParts gathers concepts from
 * partial documents, and its finish puts them in place. A complement without a rule leaves the
 * text empty and is reported by name.
 */
#include "cfdi/SatString.h"

#include "core/Error.h"

#include <libxml/tree.h>

#include <cstring>
#include <vector>

namespace brevant::cfdi {
namespace {

// Compared whole with an element's namespace, so a different letter case or an extra slash matches
// nothing. NsCfd3 serves 3.0, 3.2 and 3.3 alike, which is why identifyVoucher still has to read
// the version attribute.
const char* const NsCfd2 = "http://www.sat.gob.mx/cfd/2";
const char* const NsCfd3 = "http://www.sat.gob.mx/cfd/3";
const char* const NsCfd4 = "http://www.sat.gob.mx/cfd/4";
const char* const NsTfd = "http://www.sat.gob.mx/TimbreFiscalDigital";
const char* const NsImpLocal = "http://www.sat.gob.mx/implocal";
const char* const NsPagos10 = "http://www.sat.gob.mx/Pagos";
const char* const NsPagos20 = "http://www.sat.gob.mx/Pagos20";
const char* const NsNomina11 = "http://www.sat.gob.mx/nomina";
const char* const NsNomina12 = "http://www.sat.gob.mx/nomina12";
const char* const NsCartaPorte20 = "http://www.sat.gob.mx/CartaPorte20";
const char* const NsCartaPorte30 = "http://www.sat.gob.mx/CartaPorte30";
const char* const NsCartaPorte31 = "http://www.sat.gob.mx/CartaPorte31";
const char* const NsComercioExterior11 = "http://www.sat.gob.mx/ComercioExterior11";
const char* const NsComercioExterior20 = "http://www.sat.gob.mx/ComercioExterior20";

// One rule: the items of a node in the published order.
struct Node;
// kind decides how name is read. node is set only for the kinds that apply another rule (Each,
// Call and Desc), and it is a bare pointer: the rule given must live as long as the tables, as the
// constants below do. A temporary would leave it dangling.
struct Step {
    enum Kind { Req, Opt, ReqText, OptText, Each, Call, Desc, Complementos } kind;
    const char* name;           // attribute; child path "A/B/C" (Each, Call, texts; "" the node itself); descendant name (Desc)
    const Node* node = nullptr; // the rule of the children reached
};
// The steps give the order of the items in the string, whatever their order in the XML. The seal
// is computed over exactly these bytes, so a step moved, added or dropped can make a good seal
// fail.
struct Node {
    std::vector<Step> steps;
};

// A missing attribute still leaves its "|". With a="1" and c="3", the steps R("a"), R("b"), R("c")
// write "|1||3".
Step R(const char* a) { return {Step::Req, a}; }
// A missing attribute leaves nothing, so O("b") in the same place gives "|1|3". One that is
// present but empty still writes its "|", as a required one does.
Step O(const char* a) { return {Step::Opt, a}; }
// The text of the first element reached by the path ("" the node itself), as the item: required
// leaves its "|" when there is no such element, optional leaves nothing.
Step RT(const char* path) { return {Step::ReqText, path}; }
Step OT(const char* path) { return {Step::OptText, path}; }
// Every child reached by the path, in document order.
Step Each(const char* path, const Node& n) { return {Step::Each, path, &n}; }
// The first child reached by the path, or none at all (its required items still leave their "|").
Step Call(const char* path, const Node& n) { return {Step::Call, path, &n}; }
// Every descendant of that name, in document order, at any depth.
Step Desc(const char* name, const Node& n) { return {Step::Desc, name, &n}; }
// Each child element by the rule of its own namespace.
Step Complementos() { return {Step::Complementos, nullptr}; }

// ---- CFD 2.0, 2.2 and CFDI 3.0, 3.2
const Node UbicacionFiscal{{R("calle"), O("noExterior"), O("noInterior"), O("colonia"), O("localidad"), O("referencia"),
                            R("municipio"), R("estado"), R("pais"), R("codigoPostal")}};
// Only pais is required. An address with just pais="MEXICO" gives "|MEXICO" here but "||||MEXICO|"
// under UbicacionFiscal, whose calle, municipio, estado and codigoPostal leave their separators.
const Node Ubicacion{{O("calle"), O("noExterior"), O("noInterior"), O("colonia"), O("localidad"), O("referencia"),
                      O("municipio"), O("estado"), R("pais"), O("codigoPostal")}};
const Node Regimen{{R("Regimen")}};
const Node CuentaPredial2{{R("numero")}};
// The wrapper adds no item of its own; its children go to ruleOf one by one, each in its own
// namespace.
const Node ComplementoConcepto{{Complementos()}};
const Node Aduana20{{R("numero"), R("fecha"), R("aduana")}};
// Differs from Aduana20 in one letter: a missing aduana leaves nothing here and a bare "|" there.
const Node Aduana22{{R("numero"), R("fecha"), O("aduana")}};
// Desc looks at any depth, so an InformacionAduanera inside another child of the concept is
// written at this point too, before CuentaPredial, even if it comes later in the document.
const Node Concepto20{{R("cantidad"), O("unidad"), O("noIdentificacion"), R("descripcion"), R("valorUnitario"),
                       R("importe"), Desc("InformacionAduanera", Aduana20), Each("CuentaPredial", CuentaPredial2),
                       Each("ComplementoConcepto", ComplementoConcepto)}};
// unidad is required here. A concept without it leaves an empty item after cantidad, where
// Concepto20 skips it.
const Node Concepto22{{R("cantidad"), R("unidad"), O("noIdentificacion"), R("descripcion"), R("valorUnitario"),
                       R("importe"), Desc("InformacionAduanera", Aduana22), Each("CuentaPredial", CuentaPredial2),
                       Each("ComplementoConcepto", ComplementoConcepto)}};
// conceptRule finds the rule of a single concept by the step name "Concepto", here and in the
// other Conceptos rules. A renamed step would make it return null and the reading in parts lose
// its concepts.
const Node Conceptos20{{Each("Concepto", Concepto20)}};
const Node Conceptos22{{Each("Concepto", Concepto22)}};
const Node Retencion2{{R("impuesto"), R("importe")}};
const Node Traslado2{{R("impuesto"), R("tasa"), R("importe")}};
// Each total follows its own lines: one Retencion with impuesto="ISR" and importe="10" plus
// totalImpuestosRetenidos="10" gives "|ISR|10|10". The Retenciones wrapper is only a step of the
// path and writes nothing.
const Node Impuestos2{{Each("Retenciones/Retencion", Retencion2), O("totalImpuestosRetenidos"),
                       Each("Traslados/Traslado", Traslado2), O("totalImpuestosTrasladados")}};
const Node Complemento{{Complementos()}};

// nombre is required here and optional in Emisor22, so an issuer without a name gives an empty
// item under this rule only.
const Node Emisor20{{R("rfc"), R("nombre"), Each("DomicilioFiscal", UbicacionFiscal), Each("ExpedidoEn", Ubicacion)}};
const Node Emisor22{{R("rfc"), O("nombre"), Each("DomicilioFiscal", UbicacionFiscal), Each("ExpedidoEn", Ubicacion),
                     Each("RegimenFiscal", Regimen)}};
// Call and Each part ways when there is no Domicilio. Call still applies Ubicacion to nothing, and
// its required pais leaves one "|"; the Each of Receptor3x writes nothing. With several Domicilio
// elements, Call takes the first and Each takes them all.
const Node Receptor2x{{R("rfc"), O("nombre"), Call("Domicilio", Ubicacion)}};
const Node Receptor3x{{R("rfc"), O("nombre"), Each("Domicilio", Ubicacion)}};

// An attribute not listed never reaches the string. That holds for sello in all the voucher rules,
// as it must: a seal can't be part of the text it covers.
const Node Comprobante20{{R("version"), O("serie"), R("folio"), R("fecha"), R("noAprobacion"), R("anoAprobacion"),
                          R("tipoDeComprobante"), R("formaDePago"), O("condicionesDePago"), R("subTotal"), O("descuento"),
                          R("total"), Each("Emisor", Emisor20), Each("Receptor", Receptor2x), Each("Conceptos", Conceptos20),
                          Each("Impuestos", Impuestos2), Each("Complemento", Complemento)}};
const Node Comprobante22{{R("version"), O("serie"), R("folio"), R("fecha"), R("noAprobacion"), R("anoAprobacion"),
                          R("tipoDeComprobante"), R("formaDePago"), O("condicionesDePago"), R("subTotal"), O("descuento"),
                          R("total"), R("metodoDePago"), R("LugarExpedicion"), O("NumCtaPago"), O("TipoCambio"), O("Moneda"),
                          O("FolioFiscalOrig"), O("SerieFolioFiscalOrig"), O("FechaFolioFiscalOrig"),
                          O("MontoFolioFiscalOrig"), Each("Emisor", Emisor22), Each("Receptor", Receptor2x),
                          Each("Conceptos", Conceptos22), Each("Impuestos", Impuestos2), Each("Complemento", Complemento)}};
// Combines the issuer and concepts of 2.0 with the receiver of 3.x. serie and folio are not steps
// here or in Comprobante32, so a change to them alters neither string.
const Node Comprobante30{{R("version"), R("fecha"), R("tipoDeComprobante"), R("formaDePago"), O("condicionesDePago"),
                          R("subTotal"), O("descuento"), O("TipoCambio"), O("Moneda"), R("total"), Each("Emisor", Emisor20),
                          Each("Receptor", Receptor3x), Each("Conceptos", Conceptos20), Each("Impuestos", Impuestos2),
                          Each("Complemento", Complemento)}};
const Node Comprobante32{{R("version"), R("fecha"), R("tipoDeComprobante"), R("formaDePago"), O("condicionesDePago"),
                          R("subTotal"), O("descuento"), O("TipoCambio"), O("Moneda"), R("total"), R("metodoDePago"),
                          R("LugarExpedicion"), O("NumCtaPago"), O("FolioFiscalOrig"), O("SerieFolioFiscalOrig"),
                          O("FechaFolioFiscalOrig"), O("MontoFolioFiscalOrig"), Each("Emisor", Emisor22),
                          Each("Receptor", Receptor3x), Each("Conceptos", Conceptos22), Each("Impuestos", Impuestos2),
                          Each("Complemento", Complemento)}};

// ---- CFDI 3.3 and 4.0
const Node Relacionado{{R("UUID")}};
// A block with TipoRelacion "01" and two related documents A and B gives "|01|A|B"; with several
// blocks, each writes its own type before its documents.
const Node Relacionados{{R("TipoRelacion"), Each("CfdiRelacionado", Relacionado)}};
// TasaOCuota and Importe are optional only for transfers. A transfer without them gives three
// items, while a RetencionConcepto without them still gives five, the last two empty.
const Node TrasladoConcepto{{R("Base"), R("Impuesto"), R("TipoFactor"), O("TasaOCuota"), O("Importe")}};
const Node RetencionConcepto{{R("Base"), R("Impuesto"), R("TipoFactor"), R("TasaOCuota"), R("Importe")}};
const Node Aduana33{{R("NumeroPedimento")}};
const Node CuentaPredial33{{R("Numero")}};
const Node Parte33{{R("ClaveProdServ"), O("NoIdentificacion"), R("Cantidad"), O("Unidad"), R("Descripcion"),
                    O("ValorUnitario"), O("Importe"), Desc("InformacionAduanera", Aduana33)}};
const Node ACuentaTerceros{{R("RfcACuentaTerceros"), R("NombreACuentaTerceros"), R("RegimenFiscalACuentaTerceros"),
                            R("DomicilioFiscalACuentaTerceros")}};
// InformacionAduanera is taken with Each, so only the concept's direct children count at this
// point. Those inside a Parte are written by Parte33, next to that part's own items. With Desc
// here, as in Concepto20, they would come out twice.
const Node Concepto33{{R("ClaveProdServ"), O("NoIdentificacion"), R("Cantidad"), R("ClaveUnidad"), O("Unidad"),
                       R("Descripcion"), R("ValorUnitario"), R("Importe"), O("Descuento"),
                       Each("Impuestos/Traslados/Traslado", TrasladoConcepto),
                       Each("Impuestos/Retenciones/Retencion", RetencionConcepto), Each("InformacionAduanera", Aduana33),
                       Each("CuentaPredial", CuentaPredial33), Each("ComplementoConcepto", ComplementoConcepto),
                       Desc("Parte", Parte33)}};
// Compared with Concepto33, ObjetoImp closes the attributes and ACuentaTerceros goes between the
// taxes and the customs data. Both positions matter as much as the items themselves.
const Node Concepto40{{R("ClaveProdServ"), O("NoIdentificacion"), R("Cantidad"), R("ClaveUnidad"), O("Unidad"),
                       R("Descripcion"), R("ValorUnitario"), R("Importe"), O("Descuento"), R("ObjetoImp"),
                       Each("Impuestos/Traslados/Traslado", TrasladoConcepto),
                       Each("Impuestos/Retenciones/Retencion", RetencionConcepto), Each("ACuentaTerceros", ACuentaTerceros),
                       Each("InformacionAduanera", Aduana33), Each("CuentaPredial", CuentaPredial33),
                       Each("ComplementoConcepto", ComplementoConcepto), Desc("Parte", Parte33)}};
const Node Conceptos33{{Each("Concepto", Concepto33)}};
const Node Conceptos40{{Each("Concepto", Concepto40)}};
const Node Retencion33{{R("Impuesto"), R("Importe")}};
const Node Traslado33{{R("Impuesto"), R("TipoFactor"), R("TasaOCuota"), R("Importe")}};
// Base opens the line and the rate and amount are optional. The values 100, 002, Tasa, 0.160000,
// 16.00 give five items here, while Traslado33 writes four and ignores a Base even when the
// element has one.
const Node Traslado40{{R("Base"), R("Impuesto"), R("TipoFactor"), O("TasaOCuota"), O("Importe")}};
// Applied to the Impuestos directly under the Comprobante. Each follows direct children only, so
// the Impuestos inside a Concepto are not picked up again here.
const Node Impuestos33{{Each("Retenciones/Retencion", Retencion33), O("TotalImpuestosRetenidos"),
                        Each("Traslados/Traslado", Traslado33), O("TotalImpuestosTrasladados")}};
const Node Impuestos40{{Each("Retenciones/Retencion", Retencion33), O("TotalImpuestosRetenidos"),
                        Each("Traslados/Traslado", Traslado40), O("TotalImpuestosTrasladados")}};
const Node Emisor33{{R("Rfc"), O("Nombre"), R("RegimenFiscal")}};
const Node Emisor40{{R("Rfc"), R("Nombre"), R("RegimenFiscal"), O("FacAtrAdquirente")}};
const Node Receptor33{{R("Rfc"), O("Nombre"), O("ResidenciaFiscal"), O("NumRegIdTrib"), R("UsoCFDI")}};
// Four of the seven items are required, against two in Receptor33, so an incomplete 4.0 receiver
// shows as empty items instead of a shorter string.
const Node Receptor40{{R("Rfc"), R("Nombre"), R("DomicilioFiscalReceptor"), O("ResidenciaFiscal"), O("NumRegIdTrib"),
                       R("RegimenFiscalReceptor"), R("UsoCFDI")}};
// libxml2 keeps names in UTF-8, so the ñ is spelled as its two bytes and compared as such,
// whatever encoding the compiler assumes for the source.
const Node InformacionGlobal{{R("Periodicidad"), R("Meses"), R("A\xC3\xB1o")}};

// NoCertificado is an item from this version on, so exchanging the certificate number changes the
// string. The rules for 2.0 to 3.2 don't list it.
const Node Comprobante33{{R("Version"), O("Serie"), O("Folio"), R("Fecha"), O("FormaPago"), R("NoCertificado"),
                          O("CondicionesDePago"), R("SubTotal"), O("Descuento"), R("Moneda"), O("TipoCambio"), R("Total"),
                          R("TipoDeComprobante"), O("MetodoPago"), R("LugarExpedicion"), O("Confirmacion"),
                          Each("CfdiRelacionados", Relacionados), Each("Emisor", Emisor33), Each("Receptor", Receptor33),
                          Each("Conceptos", Conceptos33), Each("Impuestos", Impuestos33), Each("Complemento", Complemento)}};
// The order of the children is fixed by these steps: InformacionGlobal comes before
// CfdiRelacionados, and both come before Emisor. An element that is absent adds nothing, since all
// of them are reached with Each.
const Node Comprobante40{{R("Version"), O("Serie"), O("Folio"), R("Fecha"), O("FormaPago"), R("NoCertificado"),
                          O("CondicionesDePago"), R("SubTotal"), O("Descuento"), R("Moneda"), O("TipoCambio"), R("Total"),
                          R("TipoDeComprobante"), R("Exportacion"), O("MetodoPago"), R("LugarExpedicion"), O("Confirmacion"),
                          Each("InformacionGlobal", InformacionGlobal), Each("CfdiRelacionados", Relacionados),
                          Each("Emisor", Emisor40), Each("Receptor", Receptor40), Each("Conceptos", Conceptos40),
                          Each("Impuestos", Impuestos40), Each("Complemento", Complemento)}};

// ---- complements
const Node RetencionLocal{{R("ImpLocRetenido"), R("TasadeRetencion"), R("Importe")}};
const Node TrasladoLocal{{R("ImpLocTrasladado"), R("TasadeTraslado"), R("Importe")}};
// All retentions come before all transfers, even when the document mixes them, because each Each
// makes its own pass over the children.
const Node ImpuestosLocales{{R("version"), R("TotaldeRetenciones"), R("TotaldeTraslados"),
                             Each("RetencionesLocales", RetencionLocal), Each("TrasladosLocales", TrasladoLocal)}};

const Node DoctoRelacionado10{{R("IdDocumento"), O("Serie"), O("Folio"), R("MonedaDR"), O("TipoCambioDR"),
                               R("MetodoDePagoDR"), O("NumParcialidad"), O("ImpSaldoAnt"), O("ImpPagado"),
                               O("ImpSaldoInsoluto")}};
const Node RetencionPago10{{R("Impuesto"), R("Importe")}};
const Node TrasladoPago10{{R("Impuesto"), R("TipoFactor"), R("TasaOCuota"), R("Importe")}};
// The totals come before the lines here, the reverse of Impuestos33, so the two rules can't be
// merged.
const Node ImpuestosPago10{{O("TotalImpuestosRetenidos"), O("TotalImpuestosTrasladados"),
                            Each("Retenciones/Retencion", RetencionPago10), Each("Traslados/Traslado", TrasladoPago10)}};
// The attributes common to both payment versions. It is a macro because the items must expand
// inside the braced list of steps; a separate Node would need a child element to apply to. A
// change here reaches Pago10 and Pago20 at once.
#define PAGO_ATRIBUTOS                                                                                                 \
    R("FechaPago"), R("FormaDePagoP"), R("MonedaP"), O("TipoCambioP"), R("Monto"), O("NumOperacion"),                  \
        O("RfcEmisorCtaOrd"), O("NomBancoOrdExt"), O("CtaOrdenante"), O("RfcEmisorCtaBen"), O("CtaBeneficiario"),      \
        O("TipoCadPago"), O("CertPago"), O("CadPago"), O("SelloPago")
const Node Pago10{{PAGO_ATRIBUTOS, Each("DoctoRelacionado", DoctoRelacionado10), Each("Impuestos", ImpuestosPago10)}};
const Node Pagos10{{R("Version"), Each("Pago", Pago10)}};

const Node RetencionDR{{R("BaseDR"), R("ImpuestoDR"), R("TipoFactorDR"), R("TasaOCuotaDR"), R("ImporteDR")}};
const Node TrasladoDR{{R("BaseDR"), R("ImpuestoDR"), R("TipoFactorDR"), O("TasaOCuotaDR"), O("ImporteDR")}};
// The document's taxes are reached through two wrapper levels that write nothing. All its
// retentions come out before its transfers.
const Node DoctoRelacionado20{{R("IdDocumento"), O("Serie"), O("Folio"), R("MonedaDR"), O("EquivalenciaDR"),
                               R("NumParcialidad"), R("ImpSaldoAnt"), R("ImpPagado"), R("ImpSaldoInsoluto"),
                               R("ObjetoImpDR"), Each("ImpuestosDR/RetencionesDR/RetencionDR", RetencionDR),
                               Each("ImpuestosDR/TrasladosDR/TrasladoDR", TrasladoDR)}};
const Node RetencionP{{R("ImpuestoP"), R("ImporteP")}};
const Node TrasladoP{{R("BaseP"), R("ImpuestoP"), R("TipoFactorP"), O("TasaOCuotaP"), O("ImporteP")}};
// No totals at this level in 2.0; they are in TotalesPago20.
const Node ImpuestosP{{Each("RetencionesP/RetencionP", RetencionP), Each("TrasladosP/TrasladoP", TrasladoP)}};
const Node Pago20{{PAGO_ATRIBUTOS, Each("DoctoRelacionado", DoctoRelacionado20), Each("ImpuestosP", ImpuestosP)}};
const Node TotalesPago20{{O("TotalRetencionesIVA"), O("TotalRetencionesISR"), O("TotalRetencionesIEPS"),
                          O("TotalTrasladosBaseIVA16"), O("TotalTrasladosImpuestoIVA16"), O("TotalTrasladosBaseIVA8"),
                          O("TotalTrasladosImpuestoIVA8"), O("TotalTrasladosBaseIVA0"), O("TotalTrasladosImpuestoIVA0"),
                          O("TotalTrasladosBaseIVAExento"), R("MontoTotalPagos")}};
// Totales is written before the payments wherever it stands in the document.
const Node Pagos20{{R("Version"), Each("Totales", TotalesPago20), Each("Pago", Pago20)}};
#undef PAGO_ATRIBUTOS

const Node Percepcion11{{R("TipoPercepcion"), R("Clave"), R("Concepto"), R("ImporteGravado"), R("ImporteExento")}};
const Node Percepciones11{{R("TotalGravado"), R("TotalExento"), Each("Percepcion", Percepcion11)}};
const Node Deduccion11{{R("TipoDeduccion"), R("Clave"), R("Concepto"), R("ImporteGravado"), R("ImporteExento")}};
const Node Deducciones11{{R("TotalGravado"), R("TotalExento"), Each("Deduccion", Deduccion11)}};
const Node Incapacidad11{{R("DiasIncapacidad"), R("TipoIncapacidad"), R("Descuento")}};
const Node HorasExtra11{{R("Dias"), R("TipoHoras"), R("HorasExtra"), R("ImportePagado")}};
// ruleOf gives this rule only to a Nomina whose Version is exactly "1.1". Overtime and
// incapacities are children of the payroll itself here, while Nomina12 has the overtime inside
// each Percepcion.
const Node Nomina11{{R("Version"), O("RegistroPatronal"), R("NumEmpleado"), R("CURP"), R("TipoRegimen"),
                     O("NumSeguridadSocial"), R("FechaPago"), R("FechaInicialPago"), R("FechaFinalPago"),
                     R("NumDiasPagados"), O("Departamento"), O("CLABE"), O("Banco"), O("FechaInicioRelLaboral"),
                     O("Antiguedad"), O("Puesto"), O("TipoContrato"), O("TipoJornada"), R("PeriodicidadPago"),
                     O("SalarioBaseCotApor"), O("RiesgoPuesto"), O("SalarioDiarioIntegrado"),
                     Each("Percepciones", Percepciones11), Each("Deducciones", Deducciones11),
                     Each("Incapacidades/Incapacidad", Incapacidad11), Each("HorasExtras/HorasExtra", HorasExtra11)}};

const Node EntidadSNCF{{R("OrigenRecurso"), O("MontoRecursoPropio")}};
const Node EmisorNomina12{{O("Curp"), O("RegistroPatronal"), O("RfcPatronOrigen"), Each("EntidadSNCF", EntidadSNCF)}};
const Node SubContratacion{{R("RfcLabora"), R("PorcentajeTiempo")}};
// The literal is split after \xBC on purpose: a hex escape takes every hex digit that follows, and
// the "eda" of "edad" would be swallowed. The other names with escapes go on with a letter that is
// not a hex digit, such as the "o" after \xB1, and need no split.
const Node ReceptorNomina12{{R("Curp"), O("NumSeguridadSocial"), O("FechaInicioRelLaboral"), O("Antig\xC3\xBC" "edad"),
                             R("TipoContrato"), O("Sindicalizado"), O("TipoJornada"), R("TipoRegimen"), R("NumEmpleado"),
                             O("Departamento"), O("Puesto"), O("RiesgoPuesto"), R("PeriodicidadPago"), O("Banco"),
                             O("CuentaBancaria"), O("SalarioBaseCotApor"), O("SalarioDiarioIntegrado"), R("ClaveEntFed"),
                             Each("SubContratacion", SubContratacion)}};
const Node AccionesOTitulos{{R("ValorMercado"), R("PrecioAlOtorgarse")}};
const Node HorasExtra12{{R("Dias"), R("TipoHoras"), R("HorasExtra"), R("ImportePagado")}};
// The children of a Percepcion are written right after its own items, so the overtime of the first
// one comes before the TipoPercepcion of the second.
const Node Percepcion12{{R("TipoPercepcion"), R("Clave"), R("Concepto"), R("ImporteGravado"), R("ImporteExento"),
                         Each("AccionesOTitulos", AccionesOTitulos), Each("HorasExtra", HorasExtra12)}};
const Node JubilacionPensionRetiro{{O("TotalUnaExhibicion"), O("TotalParcialidad"), O("MontoDiario"),
                                    R("IngresoAcumulable"), R("IngresoNoAcumulable")}};
const Node SeparacionIndemnizacion{{R("TotalPagado"), R("NumA\xC3\xB1osServicio"), R("UltimoSueldoMensOrd"),
                                    R("IngresoAcumulable"), R("IngresoNoAcumulable")}};
// The Percepcion lines come first and the two summary elements after them, whatever their order in
// the XML.
const Node Percepciones12{{O("TotalSueldos"), O("TotalSeparacionIndemnizacion"), O("TotalJubilacionPensionRetiro"),
                           R("TotalGravado"), R("TotalExento"), Each("Percepcion", Percepcion12),
                           Each("JubilacionPensionRetiro", JubilacionPensionRetiro),
                           Each("SeparacionIndemnizacion", SeparacionIndemnizacion)}};
const Node Deduccion12{{R("TipoDeduccion"), R("Clave"), R("Concepto"), R("Importe")}};
const Node Deducciones12{{O("TotalOtrasDeducciones"), O("TotalImpuestosRetenidos"), Each("Deduccion", Deduccion12)}};
const Node SubsidioAlEmpleo{{R("SubsidioCausado")}};
const Node CompensacionSaldosAFavor{{R("SaldoAFavor"), R("A\xC3\xB1o"), R("RemanenteSalFav")}};
const Node OtroPago{{R("TipoOtroPago"), R("Clave"), R("Concepto"), R("Importe"), Each("SubsidioAlEmpleo", SubsidioAlEmpleo),
                     Each("CompensacionSaldosAFavor", CompensacionSaldosAFavor)}};
const Node Incapacidad12{{R("DiasIncapacidad"), R("TipoIncapacidad"), O("ImporteMonetario")}};
const Node Nomina12{{R("Version"), R("TipoNomina"), R("FechaPago"), R("FechaInicialPago"), R("FechaFinalPago"),
                     R("NumDiasPagados"), O("TotalPercepciones"), O("TotalDeducciones"), O("TotalOtrosPagos"),
                     Each("Emisor", EmisorNomina12), Each("Receptor", ReceptorNomina12),
                     Each("Percepciones", Percepciones12), Each("Deducciones", Deducciones12),
                     Each("OtrosPagos/OtroPago", OtroPago), Each("Incapacidades/Incapacidad", Incapacidad12)}};

// Carta Porte 2.0, 3.0 and 3.1: the transport of goods.
#define DOMICILIO_CP(calle)                                                                                            \
    calle("Calle"), O("NumeroExterior"), O("NumeroInterior"), O("Colonia"), O("Localidad"), O("Referencia"),          \
        O("Municipio"), R("Estado"), R("Pais"), R("CodigoPostal")
// The macro's argument is the step builder used for Calle: R makes it required in 2.0, O makes it
// optional in 3.x. Without a Calle the first leaves a "|" and the second nothing; the other items
// are alike.
const Node DomicilioCP20{{DOMICILIO_CP(R)}};
const Node DomicilioCP3x{{DOMICILIO_CP(O)}};
#define UBICACION_CP                                                                                                   \
    R("TipoUbicacion"), O("IDUbicacion"), R("RFCRemitenteDestinatario"), O("NombreRemitenteDestinatario"),            \
        O("NumRegIdTrib"), O("ResidenciaFiscal"), O("NumEstacion"), O("NombreEstacion"), O("NavegacionTrafico"),      \
        R("FechaHoraSalidaLlegada"), O("TipoEstacion"), O("DistanciaRecorrida")
const Node UbicacionCP20{{UBICACION_CP, Each("Domicilio", DomicilioCP20)}};
const Node UbicacionCP3x{{UBICACION_CP, Each("Domicilio", DomicilioCP3x)}};
const Node PedimentoCP{{R("Pedimento")}};
const Node DocumentacionAduaneraCP{{R("TipoDocumento"), O("NumPedimento"), O("IdentDocAduanero"), O("RFCImpo")}};
const Node GuiaIdentificacionCP{{R("NumeroGuiaIdentificacion"), R("DescripGuiaIdentificacion"), R("PesoGuiaIdentificacion")}};
const Node CantidadTransportaCP{{R("Cantidad"), R("IDOrigen"), R("IDDestino"), O("CvesTransporte")}};
const Node DetalleMercanciaCP{{R("UnidadPesoMerc"), R("PesoBruto"), R("PesoNeto"), R("PesoTara"), O("NumPiezas")}};
// The goods are split into an opening and a closing macro because the versions differ only in what
// stands between them. An item added to either one lands in both MercanciaCP20 and MercanciaCP3x.
#define MERCANCIA_CP_INICIO                                                                                            \
    R("BienesTransp"), O("ClaveSTCC"), R("Descripcion"), R("Cantidad"), R("ClaveUnidad"), O("Unidad"),                \
        O("Dimensiones"), O("MaterialPeligroso"), O("CveMaterialPeligroso"), O("Embalaje"), O("DescripEmbalaje")
#define MERCANCIA_CP_HIJOS                                                                                             \
    Each("GuiasIdentificacion", GuiaIdentificacionCP), Each("CantidadTransporta", CantidadTransportaCP),              \
        Each("DetalleMercancia", DetalleMercanciaCP)
const Node MercanciaCP20{{MERCANCIA_CP_INICIO, R("PesoEnKg"), O("ValorMercancia"), O("Moneda"), O("FraccionArancelaria"),
                          O("UUIDComercioExt"), Each("Pedimentos", PedimentoCP), MERCANCIA_CP_HIJOS}};
// The added attributes stand before PesoEnKg, and DocumentacionAduanera takes the place that
// Pedimentos has in 2.0.
const Node MercanciaCP3x{{MERCANCIA_CP_INICIO, O("SectorCOFEPRIS"), O("NombreIngredienteActivo"), O("NomQuimico"),
                          O("DenominacionGenericaProd"), O("DenominacionDistintivaProd"), O("Fabricante"),
                          O("FechaCaducidad"), O("LoteMedicamento"), O("FormaFarmaceutica"), O("CondicionesEspTransp"),
                          O("RegistroSanitarioFolioAutorizacion"), O("PermisoImportacion"), O("FolioImpoVUCEM"),
                          O("NumCAS"), O("RazonSocialEmpImp"), O("NumRegSanPlagCOFEPRIS"), O("DatosFabricante"),
                          O("DatosFormulador"), O("DatosMaquilador"), O("UsoAutorizado"), R("PesoEnKg"),
                          O("ValorMercancia"), O("Moneda"), O("FraccionArancelaria"), O("UUIDComercioExt"),
                          O("TipoMateria"), O("DescripcionMateria"), Each("DocumentacionAduanera", DocumentacionAduaneraCP),
                          MERCANCIA_CP_HIJOS}};
const Node IdentificacionVehicular20{{R("ConfigVehicular"), R("PlacaVM"), R("AnioModeloVM")}};
// PesoBrutoVehicular is required and goes between the other items, so this can't be the 2.0 rule
// plus an item at its end.
const Node IdentificacionVehicular3x{{R("ConfigVehicular"), R("PesoBrutoVehicular"), R("PlacaVM"), R("AnioModeloVM")}};
const Node SegurosCP{{R("AseguraRespCivil"), R("PolizaRespCivil"), O("AseguraMedAmbiente"), O("PolizaMedAmbiente"),
                      O("AseguraCarga"), O("PolizaCarga"), O("PrimaSeguro")}};
const Node RemolqueCP{{R("SubTipoRem"), R("Placa")}};
const Node Autotransporte20{{R("PermSCT"), R("NumPermisoSCT"), Each("IdentificacionVehicular", IdentificacionVehicular20),
                             Each("Seguros", SegurosCP), Each("Remolques/Remolque", RemolqueCP)}};
const Node Autotransporte3x{{R("PermSCT"), R("NumPermisoSCT"), Each("IdentificacionVehicular", IdentificacionVehicular3x),
                             Each("Seguros", SegurosCP), Each("Remolques/Remolque", RemolqueCP)}};
const Node Contenedor20{{R("MatriculaContenedor"), R("TipoContenedor"), O("NumPrecinto")}};
const Node RemolqueCCP{{R("SubTipoRemCCP"), R("PlacaCCP")}};
// The first two items swap places against Contenedor20: registration M1 and type T1 give "|M1|T1"
// there and "|T1|M1" here. The registration also turns optional.
const Node Contenedor3x{{R("TipoContenedor"), O("MatriculaContenedor"), O("NumPrecinto"), O("IdCCPRelacionado"),
                         O("PlacaVMCCP"), O("FechaCertificacionCCP"), Each("RemolquesCCP/RemolqueCCP", RemolqueCCP)}};
// Ends at TipoCarga, the last point where the three versions agree; 2.0 goes on with NumCertITC
// and the later ones with Eslora.
#define MARITIMO_CP_INICIO                                                                                             \
    O("PermSCT"), O("NumPermisoSCT"), O("NombreAseg"), O("NumPolizaSeguro"), R("TipoEmbarcacion"), R("Matricula"),    \
        R("NumeroOMI"), O("AnioEmbarcacion"), O("NombreEmbarc"), R("NacionalidadEmbarc"), R("UnidadesDeArqBruto"),    \
        R("TipoCarga")
const Node Maritimo20{{MARITIMO_CP_INICIO, R("NumCertITC"), O("Eslora"), O("Manga"), O("Calado"), O("LineaNaviera"),
                       R("NombreAgenteNaviero"), R("NumAutorizacionNaviero"), O("NumViaje"), O("NumConocEmbarc"),
                       Each("Contenedor", Contenedor20)}};
const Node Maritimo30{{MARITIMO_CP_INICIO, O("Eslora"), O("Manga"), O("Calado"), O("Puntal"), O("LineaNaviera"),
                       O("NombreAgenteNaviero"), R("NumAutorizacionNaviero"), O("NumViaje"), O("NumConocEmbarc"),
                       Each("Contenedor", Contenedor3x)}};
// The 3.0 rule with PermisoTempNavegacion before the containers. It is a rule of its own because
// an optional item would otherwise enter the string of a 3.0 document that carried the attribute.
const Node Maritimo31{{MARITIMO_CP_INICIO, O("Eslora"), O("Manga"), O("Calado"), O("Puntal"), O("LineaNaviera"),
                       O("NombreAgenteNaviero"), R("NumAutorizacionNaviero"), O("NumViaje"), O("NumConocEmbarc"),
                       O("PermisoTempNavegacion"), Each("Contenedor", Contenedor3x)}};
const Node AereoCP{{R("PermSCT"), R("NumPermisoSCT"), O("MatriculaAeronave"), O("NombreAseg"), O("NumPolizaSeguro"),
                    R("NumeroGuia"), O("LugarContrato"), R("CodigoTransportista"), O("RFCEmbarcador"),
                    O("NumRegIdTribEmbar"), O("ResidenciaFiscalEmbar"), O("NombreEmbarcador")}};
const Node DerechoDePasoCP{{R("TipoDerechoDePaso"), R("KilometrajePagado")}};
const Node ContenedorCarroCP{{R("TipoContenedor"), R("PesoContenedorVacio"), R("PesoNetoMercancia")}};
const Node CarroCP{{R("TipoCarro"), R("MatriculaCarro"), R("GuiaCarro"), R("ToneladasNetasCarro"),
                    Each("Contenedor", ContenedorCarroCP)}};
const Node FerroviarioCP{{R("TipoDeServicio"), R("TipoDeTrafico"), O("NombreAseg"), O("NumPolizaSeguro"),
                          Each("DerechosDePaso", DerechoDePasoCP), Each("Carro", CarroCP)}};
#define MERCANCIAS_CP R("PesoBrutoTotal"), R("UnidadPeso"), O("PesoNetoTotal"), R("NumTotalMercancias"), O("CargoPorTasacion")
// In all three versions the goods come before the means of transport. Each means is an Each, so
// those not used add nothing.
const Node Mercancias20{{MERCANCIAS_CP, Each("Mercancia", MercanciaCP20), Each("Autotransporte", Autotransporte20),
                         Each("TransporteMaritimo", Maritimo20), Each("TransporteAereo", AereoCP),
                         Each("TransporteFerroviario", FerroviarioCP)}};
const Node Mercancias30{{MERCANCIAS_CP, Each("Mercancia", MercanciaCP3x), Each("Autotransporte", Autotransporte3x),
                         Each("TransporteMaritimo", Maritimo30), Each("TransporteAereo", AereoCP),
                         Each("TransporteFerroviario", FerroviarioCP)}};
const Node Mercancias31{{MERCANCIAS_CP, O("LogisticaInversaRecoleccionDevolucion"), Each("Mercancia", MercanciaCP3x),
                         Each("Autotransporte", Autotransporte3x), Each("TransporteMaritimo", Maritimo31),
                         Each("TransporteAereo", AereoCP), Each("TransporteFerroviario", FerroviarioCP)}};
const Node ParteTransporteCP{{R("ParteTransporte")}};
// Cut in two around NombreFigura, which is optional in 2.0 and required in 3.x while its position
// stays the same.
#define FIGURA_CP R("TipoFigura"), O("RFCFigura"), O("NumLicencia")
#define FIGURA_CP_FIN O("NumRegIdTribFigura"), O("ResidenciaFiscalFigura"), Each("PartesTransporte", ParteTransporteCP)
const Node FiguraCP20{{FIGURA_CP, O("NombreFigura"), FIGURA_CP_FIN, Each("Domicilio", DomicilioCP20)}};
const Node FiguraCP3x{{FIGURA_CP, R("NombreFigura"), FIGURA_CP_FIN, Each("Domicilio", DomicilioCP3x)}};
const Node RegimenAduaneroCCP{{R("RegimenAduanero")}};
#define CARTA_PORTE_FIN O("EntradaSalidaMerc"), O("PaisOrigenDestino"), O("ViaEntradaSalida"), O("TotalDistRec")
#define CARTA_PORTE_POLOS O("RegistroISTMO"), O("UbicacionPoloOrigen"), O("UbicacionPoloDestino")
const Node CartaPorte20{{R("Version"), R("TranspInternac"), CARTA_PORTE_FIN, Each("Ubicaciones/Ubicacion", UbicacionCP20),
                         Each("Mercancias", Mercancias20), Each("FiguraTransporte/TiposFigura", FiguraCP20)}};
// The customs regime is a single attribute here, between TranspInternac and the first item of
// CARTA_PORTE_FIN. CartaPorte31 takes it from child elements instead, so there it follows the
// attributes and may give several items.
const Node CartaPorte30{{R("Version"), R("IdCCP"), R("TranspInternac"), O("RegimenAduanero"), CARTA_PORTE_FIN,
                         CARTA_PORTE_POLOS, Each("Ubicaciones/Ubicacion", UbicacionCP3x), Each("Mercancias", Mercancias30),
                         Each("FiguraTransporte/TiposFigura", FiguraCP3x)}};
const Node CartaPorte31{{R("Version"), R("IdCCP"), R("TranspInternac"), CARTA_PORTE_FIN, CARTA_PORTE_POLOS,
                         Each("RegimenesAduaneros/RegimenAduaneroCCP", RegimenAduaneroCCP),
                         Each("Ubicaciones/Ubicacion", UbicacionCP3x), Each("Mercancias", Mercancias31),
                         Each("FiguraTransporte/TiposFigura", FiguraCP3x)}};
#undef DOMICILIO_CP
#undef UBICACION_CP
#undef MERCANCIA_CP_INICIO
#undef MERCANCIA_CP_HIJOS
#undef MARITIMO_CP_INICIO
#undef MERCANCIAS_CP
#undef FIGURA_CP
#undef FIGURA_CP_FIN
#undef CARTA_PORTE_FIN
#undef CARTA_PORTE_POLOS

// Comercio Exterior 1.1 and 2.0: export invoices.
const Node DomicilioCE{{R("Calle"), O("NumeroExterior"), O("NumeroInterior"), O("Colonia"), O("Localidad"), O("Referencia"),
                        O("Municipio"), R("Estado"), R("Pais"), R("CodigoPostal")}};
const Node EmisorCE{{O("Curp"), Each("Domicilio", DomicilioCE)}};
const Node PropietarioCE{{R("NumRegIdTrib"), R("ResidenciaFiscal")}};
const Node ReceptorCE{{O("NumRegIdTrib"), Each("Domicilio", DomicilioCE)}};
const Node DestinatarioCE{{O("NumRegIdTrib"), O("Nombre"), Each("Domicilio", DomicilioCE)}};
const Node DescripcionesEspecificasCE{{R("Marca"), O("Modelo"), O("SubModelo"), O("NumeroSerie")}};
const Node MercanciaCE{{R("NoIdentificacion"), O("FraccionArancelaria"), O("CantidadAduana"), O("UnidadAduana"),
                        O("ValorUnitarioAduana"), R("ValorDolares"), Each("DescripcionesEspecificas", DescripcionesEspecificasCE)}};
// The children both versions share, always after the attributes.
#define COMERCIO_EXTERIOR_HIJOS                                                                                        \
    Each("Emisor", EmisorCE), Each("Propietario", PropietarioCE), Each("Receptor", ReceptorCE),                       \
        Each("Destinatario", DestinatarioCE), Each("Mercancias/Mercancia", MercanciaCE)
const Node ComercioExterior11{{R("Version"), O("MotivoTraslado"), R("TipoOperacion"), O("ClaveDePedimento"),
                               O("CertificadoOrigen"), O("NumCertificadoOrigen"), O("NumeroExportadorConfiable"),
                               O("Incoterm"), O("Subdivision"), O("Observaciones"), O("TipoCambioUSD"), O("TotalUSD"),
                               COMERCIO_EXTERIOR_HIJOS}};
// TipoOperacion and Subdivision are not steps here, and several items that 1.1 leaves optional are
// required, so a document missing TotalUSD, for instance, ends its attributes with a bare "|".
const Node ComercioExterior20{{R("Version"), O("MotivoTraslado"), R("ClaveDePedimento"), R("CertificadoOrigen"),
                               O("NumCertificadoOrigen"), O("NumeroExportadorConfiable"), O("Incoterm"), O("Observaciones"),
                               R("TipoCambioUSD"), R("TotalUSD"), COMERCIO_EXTERIOR_HIJOS}};
#undef COMERCIO_EXTERIOR_HIJOS

const Node Timbre10{{R("version"), R("UUID"), R("FechaTimbrado"), R("selloCFD"), R("noCertificadoSAT")}};
// CadenaOriginalTFD applies the two stamp rules directly. They are not in the rule tables, where
// the stamp is known but adds nothing, because it is put in after the voucher is sealed.
const Node Timbre11{{R("Version"), R("UUID"), R("FechaTimbrado"), R("RfcProvCertif"), O("Leyenda"), R("SelloCFD"),
                     R("NoCertificadoSAT")}};

// ---- the other complements of the authority's 3.2, 3.3 and 4.0 rules
const Node Leyenda{{O("disposicionFiscal"), O("norma"), R("textoLeyenda")}};
const Node LeyendasFiscales{{R("version"), Each("Leyenda", Leyenda)}};
const Node Donatarias{{R("version"), R("noAutorizacion"), R("fechaAutorizacion"), R("leyenda")}};
const Node Divisas{{R("version"), R("tipoOperacion")}};
const Node ContabilidadIne{{R("IdContabilidad")}};
const Node EntidadIne11{{R("ClaveEntidad"), O("Ambito"), Each("Contabilidad", ContabilidadIne)}};
const Node Ine{{R("Version"), R("TipoProceso"), O("TipoComite"), O("IdContabilidad"), Each("Entidad", EntidadIne11)}};
const Node InstEducativas{{R("version"), R("nombreAlumno"), R("CURP"), R("nivelEducativo"), R("autRVOE"), O("rfcPago")}};
const Node InformacionFiscalTercero{{R("calle"), O("noExterior"), O("noInterior"), O("colonia"), O("localidad"),
                                     O("referencia"), R("municipio"), R("estado"), R("pais"), R("codigoPostal")}};
const Node AduanaTerceros{{R("numero"), R("fecha"), O("aduana")}};
const Node ParteTerceros{{R("cantidad"), O("unidad"), O("noIdentificacion"), R("descripcion"), O("valorUnitario"),
                          O("importe"), Each("InformacionAduanera", AduanaTerceros)}};
// Borrows CuentaPredial2, Retencion2 and Traslado2 from the 2.0 to 3.2 vouchers; apply looks for
// them in this complement's namespace. Changing one of those for this complement would also change
// the voucher strings.
const Node PorCuentadeTerceros{{R("version"), R("rfc"), O("nombre"), Each("InformacionFiscalTercero", InformacionFiscalTercero),
                                Each("InformacionAduanera", AduanaTerceros), Each("Parte", ParteTerceros),
                                Each("CuentaPredial", CuentaPredial2), Each("Impuestos/Retenciones/Retencion", Retencion2),
                                Each("Impuestos/Traslados/Traslado", Traslado2)}};
const Node VentaVehiculos{{R("version"), R("ClaveVehicular"), R("Niv"), Each("InformacionAduanera", AduanaTerceros),
                           Each("Parte", ParteTerceros)}};
const Node CargoAerolinea{{R("CodigoCargo"), R("Importe")}};
// TotalCargos goes before the single charges, and a charge gives its code and amount.
const Node OtrosCargosAerolinea{{R("TotalCargos"), Each("Cargo", CargoAerolinea)}};
const Node Aerolineas{{R("Version"), R("TUA"), Each("OtrosCargos", OtrosCargosAerolinea)}};
const Node ConceptoVales{{R("identificador"), R("fecha"), R("rfc"), R("curp"), R("nombre"), O("numSeguridadSocial"),
                          R("importe")}};
const Node ValesDeDespensa{{R("version"), R("tipoOperacion"), O("registroPatronal"), R("numeroDeCuenta"), R("total"),
                            Each("Conceptos/Concepto", ConceptoVales)}};
const Node TrasladoEcc{{R("Impuesto"), R("TasaOCuota"), R("Importe")}};
const Node ConceptoEcc11{{R("Identificador"), R("Fecha"), R("Rfc"), R("ClaveEstacion"), R("Cantidad"), R("NombreCombustible"),
                          R("FolioOperacion"), R("ValorUnitario"), R("Importe"), Each("Traslados/Traslado", TrasladoEcc)}};
const Node Ecc11{{R("Version"), R("TipoOperacion"), R("NumeroDeCuenta"), O("SubTotal"), R("Total"),
                  Each("Conceptos/ConceptoEstadoDeCuentaCombustible", ConceptoEcc11)}};
const Node ConceptoEcc12{{R("Identificador"), R("Fecha"), R("Rfc"), R("ClaveEstacion"), R("Cantidad"), R("TipoCombustible"),
                          O("Unidad"), R("NombreCombustible"), R("FolioOperacion"), R("ValorUnitario"), R("Importe"),
                          Each("Traslados/Traslado", TrasladoEcc)}};
// Shares the element name with Ecc11; only the namespace in Reglas tells them apart. SubTotal is
// required here, and the concept has its fuel type plus an optional unit.
const Node Ecc12{{R("Version"), R("TipoOperacion"), R("NumeroDeCuenta"), R("SubTotal"), R("Total"),
                  Each("Conceptos/ConceptoEstadoDeCuentaCombustible", ConceptoEcc12)}};
const Node DeterminadoConsumo{{R("impuesto"), R("tasaOCuota"), R("importe")}};
const Node ConceptoConsumo{{R("identificador"), R("fecha"), R("rfc"), R("claveEstacion"), R("tipoCombustible"),
                            R("cantidad"), R("nombreCombustible"), R("folioOperacion"), R("valorUnitario"), R("importe"),
                            Each("Determinados/Determinado", DeterminadoConsumo)}};
const Node ConsumoDeCombustibles{{R("version"), R("tipoOperacion"), R("numeroDeCuenta"), O("subTotal"), R("total"),
                                  Each("Conceptos/ConceptoConsumoDeCombustibles", ConceptoConsumo)}};
// 1.0: the concept has no fuel type.
const Node ConceptoConsumo10{{R("identificador"), R("fecha"), R("rfc"), R("claveEstacion"), R("cantidad"),
                              R("nombreCombustible"), R("folioOperacion"), R("valorUnitario"), R("importe"),
                              Each("Determinados/Determinado", DeterminadoConsumo)}};
const Node ConsumoDeCombustibles10{{R("version"), R("tipoOperacion"), R("numeroDeCuenta"), O("subTotal"), R("total"),
                                    Each("Conceptos/ConceptoConsumoDeCombustibles", ConceptoConsumo10)}};
const Node DescInmueble{{R("TipoInmueble"), R("Calle"), O("NoExterior"), O("NoInterior"), O("Colonia"), O("Localidad"),
                         O("Referencia"), R("Municipio"), R("Estado"), R("Pais"), R("CodigoPostal")}};
const Node DatosOperacionNotario{{R("NumInstrumentoNotarial"), R("FechaInstNotarial"), R("MontoOperacion"), R("Subtotal"),
                                  R("IVA")}};
const Node DatosNotario{{R("CURP"), R("NumNotaria"), R("EntidadFederativa"), O("Adscripcion")}};
const Node PersonaNotario{{R("Nombre"), O("ApellidoPaterno"), O("ApellidoMaterno"), R("RFC"), O("CURP")}};
const Node CopropietarioNotario{{R("Nombre"), O("ApellidoPaterno"), O("ApellidoMaterno"), R("RFC"), O("CURP"),
                                 R("Porcentaje")}};
const Node EnajenanteNotario{{R("Nombre"), R("ApellidoPaterno"), O("ApellidoMaterno"), R("RFC"), R("CURP")}};
const Node EnajenanteCopropietario{{R("Nombre"), R("ApellidoPaterno"), O("ApellidoMaterno"), R("RFC"), R("CURP"),
                                    R("Porcentaje")}};
// A single seller and co-owners are two separate steps. Whichever is present is written, and the
// other adds nothing; each co-owner also ends with a Porcentaje.
const Node DatosEnajenante{{R("CoproSocConyugalE"), Each("DatosUnEnajenante", EnajenanteNotario),
                            Each("DatosEnajenantesCopSC/DatosEnajenanteCopSC", EnajenanteCopropietario)}};
const Node DatosAdquiriente{{R("CoproSocConyugalE"), Each("DatosUnAdquiriente", PersonaNotario),
                             Each("DatosAdquirientesCopSC/DatosAdquirienteCopSC", CopropietarioNotario)}};
const Node NotariosPublicos{{R("Version"), Each("DescInmuebles/DescInmueble", DescInmueble),
                             Each("DatosOperacion", DatosOperacionNotario), Each("DatosNotario", DatosNotario),
                             Each("DatosEnajenante", DatosEnajenante), Each("DatosAdquiriente", DatosAdquiriente)}};
const Node AduanaVehiculoUsado{{R("numero"), R("fecha"), R("aduana")}};
const Node VehiculoUsado{{R("Version"), R("montoAdquisicion"), R("montoEnajenacion"), R("claveVehicular"), R("marca"),
                          R("tipo"), R("modelo"), O("numeroMotor"), O("numeroSerie"), R("NIV"), R("valor"),
                          Each("InformacionAduanera", AduanaVehiculoUsado)}};
const Node InmuebleConstruccion{{R("Calle"), O("NoExterior"), O("NoInterior"), O("Colonia"), O("Localidad"), O("Referencia"),
                                 R("Municipio"), R("Estado"), R("CodigoPostal")}};
const Node ParcialesConstruccion{{R("Version"), R("NumPerLicoAut"), Each("Inmueble", InmuebleConstruccion)}};
// Shared by the two decrees, whose rules differ only in the items that follow. It needs the same
// byte spelling of "Año" as the other rules.
#define VEHICULO_USADO_DECRETO                                                                                         \
    R("PrecioVehUsado"), R("TipoVeh"), R("Marca"), R("TipooClase"), R("A\xC3\xB1o"), O("Modelo"), O("NIV"),           \
        O("NumSerie"), R("NumPlacas"), O("NumMotor"), R("NumFolTarjCir")
const Node VehiculoNuevoDecreto{{R("A\xC3\xB1o"), O("Modelo"), R("NumPlacas"), O("RFC")}};
const Node VehUsadoRenov{{VEHICULO_USADO_DECRETO, O("NumPedIm"), O("Aduana"), O("FechaRegulVeh"), R("Foliofiscal")}};
// The customs items are required here and optional in VehUsadoRenov. With NumPedIm, Aduana and
// FechaRegulVeh all missing, this rule leaves "|||" for them and the other leaves nothing.
const Node VehUsadoSustit{{VEHICULO_USADO_DECRETO, R("NumFolAvisoint"), R("NumPedIm"), R("Aduana"), R("FechaRegulVeh"),
                           R("Foliofiscal")}};
#undef VEHICULO_USADO_DECRETO
// These element names are compared byte for byte with the document's. A spelling tidied up here
// would stop matching, and the vehicle would drop out of the string without an error.
const Node DecretoRenovVehicular{{R("VehEnaj"), Each("VehiculosUsadosEnajenadoPermAlFab", VehUsadoRenov),
                                  Each("VehiculoNuvoSemEnajenadoFabAlPerm", VehiculoNuevoDecreto)}};
const Node DecretoSustitVehicular{{R("VehEnaj"), Each("VehiculoUsadoEnajenadoPermAlFab", VehUsadoSustit),
                                   Each("VehiculoNuvoSemEnajenadoFabAlPerm", VehiculoNuevoDecreto)}};
const Node RenovacionVehiculos{{R("Version"), R("TipoDeDecreto"), Each("DecretoRenovVehicular", DecretoRenovVehicular),
                                Each("DecretoSustitVehicular", DecretoSustitVehicular)}};
const Node VehiculoDestruido{{R("Marca"), R("TipooClase"), R("A\xC3\xB1o"), O("Modelo"), O("NIV"), O("NumSerie"),
                              R("NumPlacas"), O("NumMotor"), R("NumFolTarjCir")}};
const Node AduanaDestruccion{{R("NumPedImp"), R("Fecha"), R("Aduana")}};
const Node CertificadoDestruccion{{R("Version"), R("Serie"), R("NumFolDesVeh"), Each("VehiculoDestruido", VehiculoDestruido),
                                   Each("InformacionAduanera", AduanaDestruccion)}};
const Node ObrasArte{{R("Version"), R("TipoBien"), O("OtrosTipoBien"), R("TituloAdquirido"), O("OtrosTituloAdquirido"),
                      O("Subtotal"), O("IVA"), R("FechaAdquisicion"), R("Caracter\xC3\xADsticasDeObraoPieza")}};
const Node PagoEnEspecie{{R("Version"), R("CvePIC"), R("FolioSolDon"), R("PzaArtNombre"), R("PzaArtTecn"), R("PzaArtAProd"),
                          R("PzaArtDim")}};
const Node TransitData{{R("Via"), R("TipoId"), R("NumeroId"), R("Nacionalidad"), R("EmpresaTransporte"), O("IdTransporte")}};
const Node TuristaPasajeroExtranjero{{R("version"), R("fechadeTransito"), R("tipoTransito"), Each("datosTransito", TransitData)}};
const Node DocumentoRelacionadoIngresos{{R("FolioFiscalVinculado"), R("FechaFolioFiscalVinculado"), R("Mes")}};
const Node IngresosHidrocarburos{{R("Version"), R("NumeroContrato"), R("ContraprestacionPagadaOperador"), R("Porcentaje"),
                                  Each("DocumentoRelacionado", DocumentoRelacionadoIngresos)}};
// With so many optional items a value has no fixed position: the string does not show which ones
// were left out. It can be compared with a seal but not read back into fields.
const Node DocumentoRelacionadoGastos{{R("OrigenErogacion"), O("FolioFiscalVinculado"), O("RFCProveedor"),
                                       O("MontoTotalIVA"), O("MontoRetencionISR"), O("MontoRetencionIVA"),
                                       O("MontoRetencionOtrosImpuestos"), O("NumeroPedimentoVinculado"),
                                       O("ClavePedimentoVinculado"), O("ClavePagoPedimentoVinculado"), O("MontoIVAPedimento"),
                                       O("OtrosImpuestosPagadosPedimento"), O("FechaFolioFiscalVinculado"), R("Mes"),
                                       R("MontoTotalErogaciones")}};
const Node TareaGastos{{O("TareaRelacionada")}};
const Node SubActividadGastos{{O("SubActividadRelacionada"), Each("Tareas", TareaGastos)}};
const Node ActividadGastos{{O("ActividadRelacionada"), Each("SubActividades", SubActividadGastos)}};
const Node PozoGastos{{O("Pozo")}};
const Node YacimientoGastos{{O("Yacimiento"), Each("Pozos", PozoGastos)}};
const Node CentroCostosGastos{{O("Campo"), Each("Yacimientos", YacimientoGastos)}};
// The nested levels come out depth first and without any mark of their level. An activity A with
// subactivity B (task t1) and subactivity C gives "|A|B|t1|C".
const Node ErogacionGastos{{R("TipoErogacion"), R("MontocuErogacion"), R("Porcentaje"),
                            Each("DocumentoRelacionado", DocumentoRelacionadoGastos), Each("Actividades", ActividadGastos),
                            Each("CentroCostos", CentroCostosGastos)}};
const Node GastosHidrocarburos{{R("Version"), R("NumeroContrato"), O("AreaContractual"), Each("Erogacion", ErogacionGastos)}};
const Node PersonaSpei{{R("BancoEmisor"), R("Nombre"), R("TipoCuenta"), R("Cuenta"), R("RFC")}};
const Node BeneficiarioSpei{{R("BancoReceptor"), R("Nombre"), R("TipoCuenta"), R("Cuenta"), R("RFC"), R("Concepto"), O("IVA"),
                             R("MontoPago")}};
const Node SpeiTercero{{R("FechaOperacion"), R("Hora"), R("ClaveSPEI"), R("sello"), R("numeroCertificado"), R("cadenaCDA"),
                        Each("Ordenante", PersonaSpei), Each("Beneficiario", BeneficiarioSpei)}};
// No attribute of this element is an item; only the transfers inside it are.
const Node ComplementoSpei{{Each("SPEI_Tercero", SpeiTercero)}};
const Node RegistroFiscal{{R("Version"), R("Folio")}};
const Node PFintegranteCoordinado{{R("version"), R("ClaveVehicular"), R("Placa"), O("RFCPF")}};
// Detallista: element texts besides one attribute; every specialServicesType of the allowances
// comes before every Amount of them.
const Node RequiredText{{RT("")}};
// Used through Each, which only hands over elements that exist, so it writes the same as
// RequiredText: "|" and the text. The two would differ only if applied to no element.
const Node OptionalText{{OT("")}};
// Two passes over the same allowances give the grouped order: types X and Y with amounts 1 and 2
// come out as "|X|Y|1|2". The RT items leave a bare "|" when their element is missing, and take
// the first one when there are several.
const Node Detallista{{R("documentStructureVersion"), Each("orderIdentification/referenceIdentification", RequiredText),
                       OT("orderIdentification/ReferenceDate"), RT("buyer/gln"), RT("seller/gln"),
                       RT("seller/alternatePartyIdentification"), RT("totalAmount/Amount"),
                       Each("TotalAllowanceCharge/specialServicesType", OptionalText),
                       Each("TotalAllowanceCharge/Amount", OptionalText)}};

// The complements each version's rules know: namespace, element, rule, and the versions whose
// published rules include it.
enum Versiones : unsigned { V32 = 1, V33 = 2, V40 = 4, V3x = V32 | V33 | V40, Desde33 = V33 | V40 };
// versions is a set of bits: V3x is 1 + 2 + 4 = 7 and Desde33 is 2 + 4 = 6. A rule that gives no
// versions applies to 3.2, 3.3 and 4.0.
struct Rule {
    const char* ns;
    const char* name;
    const Node* node; // nullptr: known, and adds nothing to the string (the stamp)
    unsigned versions = V3x;
};
// Looked up without a version check, so these two are also known in 2.0, 2.2 and 3.0 vouchers, for
// which versionBit returns 0.
const Rule ReglasComunes[] = {{NsTfd, "TimbreFiscalDigital", nullptr}, {NsImpLocal, "ImpuestosLocales", &ImpuestosLocales}};
// ruleOf stops at the first entry with the namespace and element name, and only then checks the
// versions. A second entry with the same pair for another version would never be reached; such a
// case needs its own test, like the one for Nomina11.
const Rule Reglas[] = {
    {NsNomina11, "Nomina", &Nomina11, V32},
    {NsNomina12, "Nomina", &Nomina12},
    {NsPagos10, "Pagos", &Pagos10, V33},
    {NsPagos20, "Pagos", &Pagos20, V40},
    {NsCartaPorte20, "CartaPorte", &CartaPorte20, Desde33},
    {NsCartaPorte30, "CartaPorte", &CartaPorte30, V40},
    {NsCartaPorte31, "CartaPorte", &CartaPorte31, V40},
    {NsComercioExterior11, "ComercioExterior", &ComercioExterior11},
    {NsComercioExterior20, "ComercioExterior", &ComercioExterior20, V40},
    {"http://www.sat.gob.mx/leyendasFiscales", "LeyendasFiscales", &LeyendasFiscales},
    {"http://www.sat.gob.mx/donat", "Donatarias", &Donatarias},
    {"http://www.sat.gob.mx/divisas", "Divisas", &Divisas},
    {"http://www.sat.gob.mx/ine", "INE", &Ine},
    {"http://www.sat.gob.mx/iedu", "instEducativas", &InstEducativas},
    {"http://www.sat.gob.mx/terceros", "PorCuentadeTerceros", &PorCuentadeTerceros, V32 | V33},
    {"http://www.sat.gob.mx/ventavehiculos", "VentaVehiculos", &VentaVehiculos},
    {"http://www.sat.gob.mx/aerolineas", "Aerolineas", &Aerolineas},
    {"http://www.sat.gob.mx/valesdedespensa", "ValesDeDespensa", &ValesDeDespensa},
    {"http://www.sat.gob.mx/EstadoDeCuentaCombustible", "EstadoDeCuentaCombustible", &Ecc11, V33},
    {"http://www.sat.gob.mx/EstadoDeCuentaCombustible12", "EstadoDeCuentaCombustible", &Ecc12, V40},
    {"http://www.sat.gob.mx/consumodecombustibles", "ConsumoDeCombustibles", &ConsumoDeCombustibles10, V32 | V33},
    {"http://www.sat.gob.mx/ConsumoDeCombustibles11", "ConsumoDeCombustibles", &ConsumoDeCombustibles, Desde33},
    {"http://www.sat.gob.mx/notariospublicos", "NotariosPublicos", &NotariosPublicos},
    {"http://www.sat.gob.mx/vehiculousado", "VehiculoUsado", &VehiculoUsado},
    {"http://www.sat.gob.mx/servicioparcialconstruccion", "parcialesconstruccion", &ParcialesConstruccion},
    {"http://www.sat.gob.mx/renovacionysustitucionvehiculos", "renovacionysustitucionvehiculos", &RenovacionVehiculos},
    {"http://www.sat.gob.mx/certificadodestruccion", "certificadodedestruccion", &CertificadoDestruccion},
    {"http://www.sat.gob.mx/arteantiguedades", "obrasarteantiguedades", &ObrasArte},
    {"http://www.sat.gob.mx/pagoenespecie", "PagoEnEspecie", &PagoEnEspecie},
    {"http://www.sat.gob.mx/TuristaPasajeroExtranjero", "TuristaPasajeroExtranjero", &TuristaPasajeroExtranjero},
    {"http://www.sat.gob.mx/GastosHidrocarburos10", "GastosHidrocarburos", &GastosHidrocarburos, Desde33},
    {"http://www.sat.gob.mx/IngresosHidrocarburos10", "IngresosHidrocarburos", &IngresosHidrocarburos, Desde33},
    {"http://www.sat.gob.mx/spei", "Complemento_SPEI", &ComplementoSpei},
    {"http://www.sat.gob.mx/registrofiscal", "CFDIRegistroFiscal", &RegistroFiscal},
    {"http://www.sat.gob.mx/pfic", "PFintegranteCoordinado", &PFintegranteCoordinado},
    {"http://www.sat.gob.mx/detallista", "detallista", &Detallista},
};

// Versions 2.0, 2.2 and 3.0 give 0, which shares no bit with any mask, so no entry of Reglas
// applies to them.
unsigned versionBit(const QString& v)
{
    if (v == QLatin1String("3.2"))
        return V32;
    if (v == QLatin1String("3.3"))
        return V33;
    return v == QLatin1String("4.0") ? unsigned(V40) : 0u;
}

// Only attributes without a namespace count, so a prefixed one with the same local name is passed
// over. Comparing the first byte spares most of the strcmp calls. The names are case-sensitive:
// "version" does not find "Version".
const xmlAttr* attributeOf(const xmlNode* n, const char* name)
{
    for (const xmlAttr* a = n->properties; a; a = a->next)
        if (!a->ns && a->name[0] == uchar(name[0]) && std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0)
            return a;
    return nullptr;
}

// The rule of a complement element in a voucher of that version; nullptr when it has none.
const Rule* ruleOf(const xmlNode* c, const QString& version, bool& known)
{
    // An element without a namespace can't match any entry and ends up as unknown.
    const xmlChar* ns = c->ns ? c->ns->href : nullptr;
    auto find = [&](const Rule* begin, const Rule* end) -> const Rule* {
        for (const Rule* r = begin; r != end; ++r)
            if (ns && xmlStrEqual(ns, BAD_CAST r->ns) && xmlStrEqual(c->name, BAD_CAST r->name))
                return r;
        return nullptr;
    };
    const Rule* r = find(std::begin(ReglasComunes), std::end(ReglasComunes));
    // An entry found but not meant for this voucher version is treated like no entry at all: the
    // complement is then reported instead of being written by a rule that may not fit.
    if (!r && (r = find(std::begin(Reglas), std::end(Reglas))) && !(r->versions & versionBit(version)))
        r = nullptr;
    // Nómina 1.1 has its own rule; the 1.0 form of the same namespace has none here.
    if (r && r->node == &Nomina11) {
        const xmlAttr* v = attributeOf(c, "Version");
        if (!v || !v->children || !xmlStrEqual(v->children->content, BAD_CAST "1.1"))
            r = nullptr;
    }
    // Not the same as having something to write: the stamp is known, yet its rule has a null node.
    known = r != nullptr;
    return r;
}

// The elements of one namespace declaration share its text: compare the pointers first.
bool sameNs(const xmlChar* a, const xmlChar* b)
{
    return a == b || xmlStrEqual(a, b);
}

// An element without a namespace never matches, even if the name is right.
bool isElement(const xmlNode* n, const char* name, const xmlChar* ns)
{
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0 && n->ns
           && sameNs(n->ns->href, ns);
}

QString name(const xmlNode* n)
{
    const QString local = QString::fromUtf8(reinterpret_cast<const char*>(n->name));
    if (n->ns && n->ns->href)
        return QStringLiteral("%1 (%2)").arg(local, QString::fromUtf8(reinterpret_cast<const char*>(n->ns->href)));
    return local;
}

// Collects one string. The caller runs apply and then finish once, which moves the bytes out and
// leaves the builder spent. apply keeps no position of its own: all output goes to the end of
// m_out, so the order of the calls is the order of the string.
class Builder {
public:
    explicit Builder(QString version, qsizetype capacity = 4096) : m_version(std::move(version))
    {
        m_out.reserve(capacity);
        // Each item brings its own "|" in front, so together with this one the string starts with
        // "||", as in "||3.2|".
        m_out += '|';
    }

    // The items of concepts read before (a voucher read in parts) go in front of this one's.
    void conceptsBefore(const Node* conceptRule, const QByteArray* items)
    {
        // Only the pointer is kept: the bytes must stay alive and unchanged until apply has passed
        // the concepts.
        m_conceptRule = conceptRule;
        m_conceptsBefore = items;
    }
    // Drops the opening "|" for a fragment that will be placed in the middle of another string.
    void startEmpty() { m_out.clear(); }
    QByteArray& out() { return m_out; }
    const QString& withoutRule() const { return m_withoutRule; }
    void addWithoutRule(const QString& names)
    {
        if (names.isEmpty())
            return;
        // The names passed in come from concepts read earlier, so they go in front.
        m_withoutRule = m_withoutRule.isEmpty() ? names : names + QStringLiteral(", ") + m_withoutRule;
    }

    // n may be null: that is how Call asks for the separators of a child that does not exist. In
    // that case only required items write anything, and nested Call steps pass the null on. ns is
    // the namespace in which all the child elements are looked for.
    void apply(const xmlNode* n, const Node& rule, const xmlChar* ns)
    {
        for (const Step& s : rule.steps) {
            // Reached inside the Conceptos element, just before its own concepts are walked: saved
            // A and B followed by C in this document give A, B, C. The document must therefore
            // still have a Conceptos element, even an empty one; without it this step is never
            // run.
            if (m_conceptsBefore && s.node == m_conceptRule && s.kind == Step::Each) {
                m_out += *m_conceptsBefore;
                // Cleared after use, so a second Conceptos element does not write the same
                // concepts again.
                m_conceptsBefore = nullptr;
            }
            switch (s.kind) {
            case Step::Req:
            case Step::Opt: {
                const xmlAttr* a = n ? attribute(n, s.name) : nullptr;
                // The "|" depends on the attribute being there, not on its value: an empty or
                // blank optional attribute still counts as an item.
                if (a || s.kind == Step::Req) {
                    m_out += '|';
                    if (a)
                        normalized(a);
                }
                break;
            }
            case Step::ReqText:
            case Step::OptText: {
                // An empty path means the element itself; a null n stays null either way.
                const xmlNode* e = n && *s.name ? first(n, s.name, ns) : n;
                if (e || s.kind == Step::ReqText) {
                    m_out += '|';
                    if (e)
                        text(e);
                }
                break;
            }
            case Step::Each:
            case Step::Call: {
                bool any = false;
                if (n)
                    walk(n, s.name, ns, [&](const xmlNode* c) {
                        // walk can't be stopped halfway, so the later matches are passed over
                        // here.
                        if (s.kind == Step::Call && any)
                            return;
                        any = true;
                        apply(c, *s.node, ns);
                    });
                // For example, a 2.0 receiver without Domicilio gets the "|" of the required pais
                // through this call.
                if (s.kind == Step::Call && !any)
                    apply(nullptr, *s.node, ns);
                break;
            }
            case Step::Desc:
                if (n)
                    descendants(n, s.name, ns, *s.node);
                break;
            case Step::Complementos:
                // The complements are written in document order, not in the order of Reglas.
                for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
                    if (c->type == XML_ELEMENT_NODE)
                        complement(c);
                break;
            }
        }
    }

    SatString finish()
    {
        SatString r;
        // One unknown complement is enough to give up the text: a string lacking its items could
        // never match the seal, and would look like a forged voucher instead of one that can't be
        // checked.
        if (!m_withoutRule.isEmpty()) {
            r.withoutRule = m_withoutRule;
            return r;
        }
        // Closes the string with the two bars that mirror its start.
        m_out += "||";
        r.text = std::move(m_out);
        return r;
    }

private:
    static const xmlAttr* attribute(const xmlNode* n, const char* name) { return attributeOf(n, name); }

    void normalized(const xmlAttr* a)
    {
        const xmlNode* c = a->children;
        xmlChar* owned = nullptr;
        const char* v = "";
        // The usual attribute is one text node and is read in place without a copy. Otherwise
        // libxml2 joins the nodes into a new string, which must live until normalized has copied
        // it. An attribute with no node is the empty value.
        if (c && !c->next && c->type == XML_TEXT_NODE)
            v = reinterpret_cast<const char*>(c->content);
        else if (c)
            v = reinterpret_cast<const char*>(owned = xmlNodeListGetString(a->doc, c, 1));
        normalized(v);
        if (owned)
            xmlFree(owned);
    }

    // An element's string value: all the text beneath it, CDATA included.
    void text(const xmlNode* e)
    {
        xmlChar* v = xmlNodeGetContent(e);
        normalized(reinterpret_cast<const char*>(v));
        xmlFree(v);
    }

    // normalize-space: no blanks at the ends, one blank for every run inside.
    void normalized(const char* v)
    {
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        const char* p = v ? v : "";
        // Only the four XML blanks are trimmed; other spaces, such as a non-breaking one, stay as
        // part of the value.
        while (blank(*p))
            ++p;
        // A word at a time: most values are one.
        while (*p) {
            const char* word = p;
            while (*p && !blank(*p))
                ++p;
            m_out.append(word, p - word);
            while (blank(*p))
                ++p;
            // The blank is written only when another word follows, so "  a \n b  " becomes "a b"
            // and a value of blanks alone adds nothing after its "|".
            if (*p)
                m_out += ' ';
        }
    }

    // The first match in document order, or null. The walk goes on to its end, and later matches
    // are ignored.
    static const xmlNode* first(const xmlNode* n, const char* path, const xmlChar* ns)
    {
        const xmlNode* found = nullptr;
        walk(n, path, ns, [&](const xmlNode* c) {
            if (!found)
                found = c;
        });
        return found;
    }

    // Calls f for each element at the end of the path, in document order. It follows every branch,
    // so "Retenciones/Retencion" reaches the lines of all Retenciones elements, not only the
    // first. All the elements on the way must be in namespace ns.
    template <typename F>
    static void walk(const xmlNode* n, const char* path, const xmlChar* ns, F&& f)
    {
        const char* slash = std::strchr(path, '/');
        const size_t len = slash ? size_t(slash - path) : std::strlen(path);
        for (const xmlNode* c = n->children; c; c = c->next) {
            // strncmp compares just this part of the path, so the byte after it must end the name:
            // otherwise "Pago" would also match "Pagos". Reading that byte is within bounds,
            // because the part before it already matched.
            if (c->type != XML_ELEMENT_NODE || std::strncmp(reinterpret_cast<const char*>(c->name), path, len) != 0
                || c->name[len] != 0 || !c->ns || !sameNs(c->ns->href, ns))
                continue;
            if (slash)
                walk(c, slash + 1, ns, f);
            else
                f(c);
        }
    }

    void descendants(const xmlNode* n, const char* name, const xmlChar* ns, const Node& rule)
    {
        for (const xmlNode* c = n->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            if (isElement(c, name, ns))
                apply(c, rule, ns);
            // Goes on below a match as well, so an element of that name nested in another is
            // written too, after the outer one.
            descendants(c, name, ns, rule);
        }
    }

    void complement(const xmlNode* c)
    {
        bool known = false;
        const Rule* r = ruleOf(c, m_version, known);
        if (!known) {
            if (!m_withoutRule.isEmpty())
                m_withoutRule += QStringLiteral(", ");
            // Names are gathered instead of stopping at the first, so the result lists every
            // occurrence, repeated ones included.
            m_withoutRule += name(c);
            return;
        }
        // From here on the children are looked up in the complement's own namespace, not the
        // voucher's. c->ns can't be null, since an element without one has no rule.
        if (r->node)
            apply(c, *r->node, c->ns->href);
    }

    QString m_version;
    QByteArray m_out;
    QString m_withoutRule;
    // These two work as a pair: the saved items are written at the Each step whose node is this
    // rule. Neither is owned.
    const Node* m_conceptRule = nullptr;
    const QByteArray* m_conceptsBefore = nullptr;
};

// A missing attribute gives a null string and an empty one an empty string; the callers here treat
// both the same through isEmpty() or a comparison.
QString attrText(const xmlNode* n, const char* name)
{
    xmlChar* v = xmlGetNoNsProp(n, BAD_CAST name);
    const QString s = v ? QString::fromUtf8(reinterpret_cast<const char*>(v)) : QString();
    xmlFree(v);
    return s;
}

const xmlNode* root(const xmlDoc* doc)
{
    return doc ? xmlDocGetRootElement(const_cast<xmlDoc*>(doc)) : nullptr;
}

// To be called only with a version that identifyVoucher returned: anything not listed falls
// through to the 4.0 rule without an error.
const Node* voucherRule(const QString& v)
{
    if (v == QLatin1String("2.0"))
        return &Comprobante20;
    if (v == QLatin1String("2.2"))
        return &Comprobante22;
    if (v == QLatin1String("3.0"))
        return &Comprobante30;
    if (v == QLatin1String("3.2"))
        return &Comprobante32;
    if (v == QLatin1String("3.3"))
        return &Comprobante33;
    return &Comprobante40;
}

// The rule of one Concepto: the Each "Concepto" step of the version's Conceptos rule.
const Node* conceptRule(const Node& voucher)
{
    // Derived from the tables instead of listed again, so the rule used for concepts read in parts
    // can't drift from the one used for a whole voucher.
    for (const Step& s : voucher.steps)
        if (s.kind == Step::Each && std::strcmp(s.name, "Conceptos") == 0 && s.node)
            for (const Step& c : s.node->steps)
                if (c.kind == Step::Each && std::strcmp(c.name, "Concepto") == 0)
                    return c.node;
    return nullptr;
}

} // namespace

// Namespace and version must agree. Each branch returns only for the versions its namespace
// allows; one that finds another version falls out to the last throw. A caller that gets a result
// can rely on a root with a namespace and a version voucherRule knows.
CfdiVersion identifyVoucher(const xmlDoc* doc)
{
    const xmlNode* r = root(doc);
    if (!r)
        throw XmlError(QStringLiteral("El archivo no contiene un documento XML"));
    const QString ns = r->ns && r->ns->href ? QString::fromUtf8(reinterpret_cast<const char*>(r->ns->href)) : QString();
    const bool voucher = xmlStrEqual(r->name, BAD_CAST "Comprobante");
    CfdiVersion v;
    if (voucher && ns == QLatin1String(NsCfd2)) {
        v.version = attrText(r, "version");
        if (v.version == QLatin1String("2.0") || v.version == QLatin1String("2.2"))
            return v;
    } else if (voucher && ns == QLatin1String(NsCfd3)) {
        v.cfdi = true;
        // Attribute names are case-sensitive, and both spellings occur under this namespace: 3.3
        // writes Version, the earlier ones version.
        v.version = attrText(r, "version");
        if (v.version.isEmpty())
            v.version = attrText(r, "Version");
        if (v.version == QLatin1String("3.0") || v.version == QLatin1String("3.2") || v.version == QLatin1String("3.3"))
            return v;
    } else if (voucher && ns == QLatin1String(NsCfd4)) {
        v.cfdi = true;
        v.version = attrText(r, "Version");
        if (v.version == QLatin1String("4.0"))
            return v;
    } else if (ns.startsWith(QLatin1String("http://www.sat.gob.mx/esquemas/retencionpago/"))) {
        // Its own message, because such a file is a genuine tax document and only the wrong kind
        // for this program.
        throw XmlError(QStringLiteral("El XML es una constancia de retenciones e información de pagos (%1), no un "
                                      "comprobante CFD/CFDI")
                           .arg(name(r)));
    } else {
        throw XmlError(QStringLiteral("El XML no es un comprobante CFD/CFDI: su elemento raíz es %1").arg(name(r)));
    }
    // Reached, for example, by a 4.0 namespace with Version "3.3", or by a missing version, which
    // shows as ''.
    throw XmlError(QStringLiteral("El comprobante declara la versión '%1', que no corresponde a su espacio de nombres %2")
                       .arg(v.version, ns));
}

SatString CadenaOriginalSAT(const xmlDoc* doc)
{
    const CfdiVersion v = identifyVoucher(doc);
    const xmlNode* r = root(doc);
    Builder b(v.version);
    // r->ns is not null here: identifyVoucher has already compared its text.
    b.apply(r, *voucherRule(v.version), r->ns->href);
    return b.finish();
}

// Adds the concepts of one partial document to those of earlier calls, so the parts must come in
// document order and before finish. Each part needs the Comprobante root with its namespace and
// version, or identifyVoucher throws.
void SatStringInParts::concepts(const xmlDoc* partial)
{
    const CfdiVersion v = identifyVoucher(partial);
    const xmlNode* r = root(partial);
    const Node* rule = conceptRule(*voucherRule(v.version));
    if (!rule)
        return;
    Builder b(v.version);
    // Only items are wanted: an opening "|" would end up between two concepts.
    b.startEmpty();
    for (const xmlNode* c = r->children; c; c = c->next) {
        // Everything outside Conceptos is skipped here, since finish reads it from the whole
        // document.
        if (!isElement(c, "Conceptos", r->ns->href))
            continue;
        for (const xmlNode* k = c->children; k; k = k->next)
            if (isElement(k, "Concepto", r->ns->href))
                b.apply(k, *rule, r->ns->href);
    }
    m_concepts += b.out();
    // Kept apart from the items, because a complement without a rule in any part must still void
    // the final string.
    if (!b.withoutRule().isEmpty())
        m_withoutRule += (m_withoutRule.isEmpty() ? QString() : QStringLiteral(", ")) + b.withoutRule();
}

// Takes a document with everything except the concepts already given to concepts(). Any it still
// holds are written after the saved ones.
SatString SatStringInParts::finish(const xmlDoc* whole)
{
    const CfdiVersion v = identifyVoucher(whole);
    const xmlNode* r = root(whole);
    const Node& voucher = *voucherRule(v.version);
    Builder b(v.version);
    // Must be set before apply, which writes the saved concepts on its way.
    b.conceptsBefore(conceptRule(voucher), &m_concepts);
    b.addWithoutRule(m_withoutRule);
    b.apply(r, voucher, r->ns->href);
    SatString out = b.finish();
    // Emptied for the next voucher. When identifyVoucher throws, this point is not reached and the
    // gathered concepts remain.
    m_concepts.clear();
    m_withoutRule.clear();
    return out;
}

// Lists the complements with a count instead of one entry per element. Those at voucher level and
// those inside concepts are kept apart even when name and namespace agree.
std::vector<FoundComplement> complementsFound(const xmlDoc* doc)
{
    const CfdiVersion v = identifyVoucher(doc);
    const xmlNode* r = root(doc);
    std::vector<FoundComplement> out;
    const auto note = [&](const xmlNode* c, bool conceptCode) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(c->name));
        const QString ns = c->ns && c->ns->href ? QString::fromUtf8(reinterpret_cast<const char*>(c->ns->href)) : QString();
        // Entries stay in the order of first appearance. The version kept is that of the first
        // occurrence; later ones only raise the count.
        for (FoundComplement& h : out)
            if (h.name == name && h.space == ns && h.fromConcept == conceptCode) {
                ++h.times;
                return;
            }
        FoundComplement h;
        h.name = name;
        h.space = ns;
        h.version = attrText(c, "Version");
        if (h.version.isEmpty())
            h.version = attrText(c, "version");
        h.fromConcept = conceptCode;
        // Uses the same lookup as Builder::complement, so an entry marked as lacking a rule here
        // is one that voids the original string.
        ruleOf(c, v.version, h.withRule);
        out.push_back(std::move(h));
    };
    const auto children = [&](const xmlNode* n, bool conceptCode) {
        for (const xmlNode* c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                note(c, conceptCode);
    };
    // Only these two places are searched: directly under Complemento, and under the
    // ComplementoConcepto of each Concepto.
    for (const xmlNode* c = r->children; c; c = c->next) {
        if (isElement(c, "Complemento", r->ns->href))
            children(c, false);
        else if (isElement(c, "Conceptos", r->ns->href))
            for (const xmlNode* k = c->children; k; k = k->next)
                if (isElement(k, "Concepto", r->ns->href))
                    for (const xmlNode* cc = k->children; cc; cc = cc->next)
                        if (isElement(cc, "ComplementoConcepto", r->ns->href))
                            children(cc, true);
    }
    return out;
}

// Does not call identifyVoucher, so it returns an empty result instead of throwing when there is
// no document, no stamp or a root without a namespace. The first stamp found decides, even if more
// follow.
SatString CadenaOriginalTFD(const xmlDoc* doc)
{
    const xmlNode* r = root(doc);
    if (!r || !r->ns)
        return {};
    for (const xmlNode* c = r->children; c; c = c->next) {
        if (!isElement(c, "Complemento", r->ns->href))
            continue;
        for (const xmlNode* t = c->children; t; t = t->next) {
            if (!isElement(t, "TimbreFiscalDigital", BAD_CAST NsTfd))
                continue;
            // 1.1 writes the attribute as Version and 1.0 as version, so each spelling is tested
            // for its own number.
            const QString v11 = attrText(t, "Version");
            const bool once = v11 == QLatin1String("1.1");
            if (!once && attrText(t, "version") != QLatin1String("1.0")) {
                // An unknown stamp version is reported in withoutRule, which sets it apart from a
                // voucher with no stamp, where both text and withoutRule are empty.
                SatString s;
                s.withoutRule = name(t) + QStringLiteral(" versión ") + (v11.isEmpty() ? attrText(t, "version") : v11);
                return s;
            }
            Builder b{QString(), 1024 - 64}; // a seal and a few items: no large block for it
            // The voucher version can stay empty because the stamp rules have no Complementos
            // step, the only one that uses it.
            b.apply(t, once ? Timbre11 : Timbre10, BAD_CAST NsTfd);
            return b.finish();
        }
    }
    return {};
}

} // namespace brevant::cfdi
