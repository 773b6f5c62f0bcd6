/*
 * Builds one invoice as two record sets, one row per product line and one row for the document,
 * and attaches them to a report. The line rows come from a count given by the caller, with
 * products, prices and quantities that cycle, so the same count gives the same data. Document
 * totals are added up first because each line row repeats them, and the header's total is taken
 * from the same sum. The report receives raw pointers, so the fixture must outlive any fill of
 * that report.
 */
#pragma once
// An invoice like the demo's FA 1001 as in-memory pipelines: the AdminPAQ rows ("DatosCompaqW",
// one per line) and the CFDI header ("DatosFactura"). Shared by the engine tests and benchmarks.
#include "core/Decimal.h"
#include "core/RecordSet.h"
#include "report/Report.h"

#include <QDate>
#include <QStringList>

#include <memory>

namespace brevant::test {

// Owns both record sets through pointers, so moving the struct out of makeInvoice leaves the
// record sets where they are and earlier addresses stay valid.
struct InvoiceFixture {
    std::unique_ptr<MemoryRecordSet> compaq;
    std::unique_ptr<MemoryRecordSet> invoice;
};

// Gives lineCount rows in compaq and one row in invoice. A count of zero leaves compaq with its
// fields but no rows, and the totals at zero. A non-empty string replaces the built-in original
// string, which lets a caller try other lengths.
inline InvoiceFixture makeInvoice(int lineCount, const QString& string = {})
{
    InvoiceFixture f;
    // Fields are declared by kind and later set by name, so their order does not matter to the
    // code below. A name set further down must appear in one of these lists. Some fields stay
    // without a value: a template may refer to them, and loading one fails on a field that the
    // pipeline does not have.
    std::vector<FieldDef> cols;
    for (const char* n : {"mgw10008_cseriedo01", "mgw10002_ccodigoc01", "mgw10002_crfc", "mgw10002_crazonso01",
                          "mgw10005_cnombrep01", "mgw10011_ctelefono1", "mgw10011_cnombrec01", "mgw10011_cnumeroe01",
                          "mgw10011_ccolonia", "mgw10011_cciudad", "mgw10011_cestado", "mgw10011_ccodigop01",
                          "mgw10001_cnombrea01", "mgw10034_cnombrem01", "mgw10034_cdescrip01", "mgw10008_cobserva01", "mgw10008_creferen01",
                          "NombreLargoCliente", "ImporteconLetra", "mgw10032_cnumeros01",
                          "mgw10025_cnumerol01", "mgw10025_cpedimento", "mgw10025_caduana", "mgw10005paquetes_cnombrep01"})
        cols.push_back({QString::fromLatin1(n), FieldKind::Text, 255});
    for (const char* n : {"mgw10008_cfolio", "mgw10002_cdiascre01", "mgw10010_cidmovim01"})
        cols.push_back({QString::fromLatin1(n), FieldKind::Integer});
    for (const char* n : {"mgw10010_cunidades", "mgw10010_cprecio", "mgw10010_cneto", "mgw10010_cimpuesto1",
                          "mgw10008_cimpuesto1", "mgw10008_cdescuen01", "mgw10008_ctotal", "mgw10015_ccantida01"})
        cols.push_back({QString::fromLatin1(n), FieldKind::Float});
    for (const char* n : {"mgw10008_cfecha", "mgw10008_cfechave01"})
        cols.push_back({QString::fromLatin1(n), FieldKind::Date});
    f.compaq = std::make_unique<MemoryRecordSet>(QStringLiteral("QueryDatosDocumentos"), cols);

    // Parallel to prices: index i % 5 picks the name here and the price there, and the built-in
    // original string walks the five entries of both. Change the two lists together.
    static const QStringList products{QStringLiteral("Tornillo hexagonal 1/2\""), QStringLiteral("Llave española 3/4\""),
                                      QStringLiteral("Martillo de uña"), QStringLiteral("Agua purificada 1 L"),
                                      QStringLiteral("Cinta aislante 19 mm")};
    static const double prices[] = {12.50, 85.00, 150.00, 9.00, 14.50};
    // A first pass for the totals alone, since the first row already needs the sums over all
    // lines.
    double net = 0, iva = 0;
    for (int i = 0; i < lineCount; ++i) {
        // Quantities run from 1 to 10 and start over. Line index 12, for instance, has quantity 3
        // of product 2 at 150.00, an amount of 450.00.
        const double qty = 1 + i % 10, price = prices[i % 5], amount = qty * price;
        // The product at index 3, at 9.00, adds to the net amount but carries no tax.
        const bool exempt = i % 5 == 3;
        net += amount;
        iva += exempt ? 0 : amount * 0.16;
    }
    // Five lines give 741.00 net, 112.80 of tax on the 705.00 that is not exempt, and 853.80 in
    // total, the figure that ImporteconLetra spells out. That text is constant and does not follow
    // lineCount.
    const double total = net + iva;
    for (int i = 0; i < lineCount; ++i) {
        MemoryRecordSet& r = *f.compaq;
        // The values that follow go to the row appended here.
        r.appendRow();
        // Quantity, price and exemption repeat the formulas of the first pass. Change both passes
        // together, or the lines no longer add up to the totals in their own rows.
        const double qty = 1 + i % 10, price = prices[i % 5];
        const bool exempt = i % 5 == 3;
        r.setValue(QStringLiteral("mgw10008_cseriedo01"), QStringLiteral("FA"));
        r.setValue(QStringLiteral("mgw10008_cfolio"), 1001);
        // Differs from row to row, starting at 1000, while the series, folio and customer are the
        // same throughout, as in a joined query.
        r.setValue(QStringLiteral("mgw10010_cidmovim01"), 1000 + i);
        r.setValue(QStringLiteral("mgw10002_ccodigoc01"), QStringLiteral("C0001"));
        r.setValue(QStringLiteral("mgw10002_crfc"), QStringLiteral("FNH920315T47"));
        r.setValue(QStringLiteral("mgw10002_crazonso01"), QStringLiteral("Ferretería Núñez y Hermanos, S.A. de C.V."));
        r.setValue(QStringLiteral("NombreLargoCliente"), QStringLiteral("Ferretería Núñez y Hermanos, S.A. de C.V."));
        r.setValue(QStringLiteral("mgw10005_cnombrep01"), products[i % 5]);
        r.setValue(QStringLiteral("mgw10011_ctelefono1"), QStringLiteral("81 8340 1200"));
        r.setValue(QStringLiteral("mgw10011_cnombrec01"), QStringLiteral("Calle Hidalgo"));
        r.setValue(QStringLiteral("mgw10011_cnumeroe01"), QStringLiteral("45"));
        r.setValue(QStringLiteral("mgw10011_ccolonia"), QStringLiteral("Centro"));
        r.setValue(QStringLiteral("mgw10011_cciudad"), QStringLiteral("Monterrey"));
        r.setValue(QStringLiteral("mgw10011_cestado"), QStringLiteral("Nuevo León"));
        r.setValue(QStringLiteral("mgw10011_ccodigop01"), QStringLiteral("64000"));
        r.setValue(QStringLiteral("mgw10001_cnombrea01"), QStringLiteral("Mostrador"));
        r.setValue(QStringLiteral("mgw10034_cnombrem01"), QStringLiteral("Peso Mexicano"));
        r.setValue(QStringLiteral("mgw10034_cdescrip01"), QStringLiteral("M.N."));
        r.setValue(QStringLiteral("ImporteconLetra"), QStringLiteral("OCHOCIENTOS CINCUENTA Y TRES PESOS 80/100 M.N."));
        r.setValue(QStringLiteral("mgw10002_cdiascre01"), 30);
        r.setValue(QStringLiteral("mgw10010_cunidades"), qty);
        r.setValue(QStringLiteral("mgw10010_cprecio"), price);
        r.setValue(QStringLiteral("mgw10010_cneto"), qty * price);
        r.setValue(QStringLiteral("mgw10010_cimpuesto1"), exempt ? 0.0 : qty * price * 0.16);
        // Totals of the whole document, repeated in each row; the fields set just above belong to
        // the line.
        r.setValue(QStringLiteral("mgw10008_cimpuesto1"), iva);
        r.setValue(QStringLiteral("mgw10008_cdescuen01"), 0.0);
        r.setValue(QStringLiteral("mgw10008_ctotal"), total);
        r.setValue(QStringLiteral("mgw10008_cfecha"), QDate(2012, 1, 16));
        // Thirty days after 16 January 2012, in step with the 30 set in mgw10002_cdiascre01.
        r.setValue(QStringLiteral("mgw10008_cfechave01"), QDate(2012, 2, 15));
    }

    std::vector<FieldDef> hdr;
    for (const char* n : {"fechahora", "CadenaOriginal", "CadenaOriginalCFDI", "CadenaOriginalCCDS", "version", "serie", "folio",
                          "fecha", "sello", "noCertificado", "Emisor_rfc", "Emisor_nombre", "DomicilioFiscal_calle",
                          "DomicilioFiscal_noExterior", "DomicilioFiscal_colonia", "DomicilioFiscal_municipio",
                          "DomicilioFiscal_estado", "DomicilioFiscal_pais", "DomicilioFiscal_codigoPostal", "Receptor_rfc",
                          "Receptor_nombre", "Domicilio_calle", "Domicilio_noExterior", "Domicilio_noInterior",
                          "Domicilio_colonia", "Domicilio_municipio", "Domicilio_estado", "Domicilio_codigoPostal", "UUID",
                          "selloSAT", "i_LOGOEMPRESA", "ImpLocTrasladado", "ImpLocRetenido"})
        hdr.push_back({QString::fromLatin1(n), FieldKind::Memo});
    // The two integers stay unset, and of the decimals below just "total" gets a value.
    hdr.push_back({QStringLiteral("noAprobacion"), FieldKind::Integer});
    hdr.push_back({QStringLiteral("anoAprobacion"), FieldKind::Integer});
    for (const char* n : {"total", "TasadeTraslado", "TrasladosLocales_Importe", "TasadeRetencion", "RetencionesLocales_Importe"})
        hdr.push_back({QString::fromLatin1(n), FieldKind::Decimal});
    f.invoice = std::make_unique<MemoryRecordSet>(QStringLiteral("ClientDataSetXML"), hdr);
    MemoryRecordSet& h = *f.invoice;
    h.appendRow();
    // One text serves for both sello and selloSAT.
    const QString sello = QStringLiteral("mG3xZ8Qf0nP1s2T4u5V6w7Y8z9A0bC1dE2fG3hI4jK5lM6nO7pQ8rS9tU0vW1xY2zA3bB4cC5dD6eE7fF8gG9hH0iI1jJ2kK3lL4"
                                         "mM5nN6oO7pP8qQ9rR0sS1tT2uU3vV4wW5xX6yY7zZ8aA9bB0cC1dD2eE3fF4gG5hH6iI7jJ8kK9lL0mM1nN2oO3pP4qQ5rR6=");
    const QString fecha = QStringLiteral("2012-01-16T10:25:33");
    // Keys are plain ASCII field names, hence fromLatin1, while the values are QString literals
    // because several have accents. The same fecha goes into two fields.
    for (auto [k, v] : std::initializer_list<std::pair<const char*, QString>>{
             {"fechahora", fecha}, {"fecha", fecha}, {"version", QStringLiteral("3.0")}, {"serie", QStringLiteral("FA")},
             {"folio", QStringLiteral("1001")}, {"sello", sello}, {"selloSAT", sello},
             {"noCertificado", QStringLiteral("00001000000102345678")}, {"Emisor_rfc", QStringLiteral("CBD020304K51")},
             {"Emisor_nombre", QStringLiteral("Comercializadora Brevant Demo, S.A. de C.V.")},
             {"DomicilioFiscal_calle", QStringLiteral("Av. Constitución")}, {"DomicilioFiscal_noExterior", QStringLiteral("1500")},
             {"DomicilioFiscal_colonia", QStringLiteral("Centro")}, {"DomicilioFiscal_municipio", QStringLiteral("Monterrey")},
             {"DomicilioFiscal_estado", QStringLiteral("Nuevo León")}, {"DomicilioFiscal_pais", QStringLiteral("México")},
             {"DomicilioFiscal_codigoPostal", QStringLiteral("64000")}, {"Receptor_rfc", QStringLiteral("FNH920315T47")},
             {"Receptor_nombre", QStringLiteral("Ferretería Núñez y Hermanos, S.A. de C.V.")},
             {"Domicilio_calle", QStringLiteral("Calle Hidalgo")}, {"Domicilio_noExterior", QStringLiteral("45")},
             {"Domicilio_noInterior", QStringLiteral("B")}, {"Domicilio_colonia", QStringLiteral("Centro")},
             {"Domicilio_municipio", QStringLiteral("Monterrey")}, {"Domicilio_estado", QStringLiteral("Nuevo León")},
             {"Domicilio_codigoPostal", QStringLiteral("64000")}, {"UUID", QStringLiteral("6F3A2B1C-0D4E-4F5A-8B9C-112233445566")}})
        h.setValue(QString::fromLatin1(k), v);
    // An empty argument counts as none given, so the header cannot be built with an empty original
    // string.
    QString co = string;
    if (co.isEmpty()) {
        co = QStringLiteral("||3.0|FA|1001|2012-01-16T10:25:33|ingreso|PAGO EN UNA SOLA EXHIBICION|765.00|887.40|CBD020304K51|"
                            "Comercializadora Brevant Demo, S.A. de C.V.|Av. Constitución|1500|Centro|Monterrey|Nuevo León|México|64000|"
                            "FNH920315T47|Ferretería Núñez y Hermanos, S.A. de C.V.|Calle Hidalgo|45|B|Centro|Monterrey|Nuevo León|México|64000|");
        // Five concepts whatever lineCount is, so this text has a fixed length. For i = 1 it adds
        // "2|pieza|Llave española 3/4\"|85.00|170.00|". The calls to arg are chained, so a product
        // name must not contain a marker such as %3: a later call would replace it.
        for (int i = 0; i < 5; ++i)
            co += QStringLiteral("%1|pieza|%2|%3|%4|").arg(1 + i).arg(products[i]).arg(prices[i], 0, 'f', 2).arg((1 + i) * prices[i], 0, 'f', 2);
        co += QStringLiteral("IVA|16.00|122.40|122.40||");
    }
    h.setValue(QStringLiteral("CadenaOriginalCFDI"), co);
    // The total was summed in double and becomes a Decimal here; the line rows keep the double.
    h.setValue(QStringLiteral("total"), QVariant::fromValue(Decimal::fromDouble(total)));
    return f;
}

// The invoice as the report's pipelines (the CFDI detail pipelines empty) with the parameter "RAP".
inline void bindInvoice(report::Report& report, const InvoiceFixture& data)
{
    // The name given here is the one templates use, not the record set's own name:
    // "QueryDatosDocumentos" is bound as "DatosCompaqW". The fixture keeps ownership.
    report.setPipeline(QStringLiteral("DatosCompaqW"), data.compaq.get());
    report.setPipeline(QStringLiteral("DatosFactura"), data.invoice.get());
    // Bound to null, these names are known to the report but have no rows. Left out altogether, a
    // template that mentions one would be refused as naming an unknown pipeline.
    for (const char* name : {"DatosDetalleFactura", "DatosRetencion", "DatosTraslado"})
        report.setPipeline(QString::fromLatin1(name), nullptr);
    report.setParameter(QStringLiteral("RAP"), QStringLiteral("True"));
}

} // namespace brevant::test
