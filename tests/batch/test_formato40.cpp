// A document type without its own template prints 3.3/4.0 documents with the built-in layout made
// for them: invoice or payment receipt, with the parts the authority asks for.
#include "core/Prompts.h"
#include "batch/DataModule.h"
#include "report/PageModel.h"
#include "support/SelloPrueba.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::test;

namespace {

// Each text item ends in a line break, which lets the expected strings say more than "contains":
// "FACTURA\n" must close an item, and "IVA 16%\n$232.00\n" needs the label and its amount in
// consecutive text items.
QString allText(const report::PageModel& m)
{
    QString s;
    for (const report::Page& p : m.pages)
        for (const report::PageItem& it : p.items)
            if (it.kind == report::ItemKind::Text)
                s += it.text + QLatin1Char('\n');
    return s;
}

} // namespace

// One module prints three documents in turn, without a new CargaFormato call between them, so the
// layout has to be chosen again for each document and nothing of the previous one may remain.
TEST(FormatoIntegrado, FollowsTheVersionAndKindOfEachDocument)
{
    Sandbox box;
    box.applyToProcess();
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm(prompts);
    dm.CargaTransformacion(sourcePath(QStringLiteral("data/Transformation.xtr")));
    // An empty path means no template of its own, the case in which the built-in layouts apply.
    dm.CargaFormato(QString());
    // The sample is sealed and written to the sandbox, so the source file is left untouched. A
    // failed ASSERT leaves only this lambda; the test body goes on after it.
    auto carga = [&](const char* plantilla) {
        const QString f = box.file(QLatin1String(plantilla));
        writeFile(f, sellaCfdi(readFile(sourcePath(QStringLiteral("tests/data/cfdi/") + QLatin1String(plantilla)))));
        ASSERT_TRUE(dm.LeeXML(f)) << dm.Cfdi().ultimoError().toStdString();
    };

    carga("cfdi40_factura.xml");
    QString t = allText(dm.LlenaReporte());
    EXPECT_EQ(dm.ppReport().fileName(), report::Report::builtInPath(QStringLiteral("factura40")));
    // The amounts hang together: the line's base of 950.00 gives 152.00 at 16% and 95.00 withheld
    // at 10%. The whole IVA of 232.00 stands for a base of 1,450.00, and 1,450.00 + 232.00 - 95.00
    // = 1,587.00, the total that is also spelled out in words.
    for (const char* s : {"FACTURA\n", "I Ingreso   versión 4.0", "5F1C7E2A-3B4D-4C6E-9F80-1A2B3C4D5E6F", "601 General de Ley Personas Morales",
                          "Lugar de expedición (C.P.): 64000", "612 Personas Físicas con Actividades Empresariales y Profesionales",
                          "G03 Gastos en general", "03 Transferencia electrónica de fondos", "PUE Pago en una sola exhibición",
                          "31161700\n", "Objeto de impuesto: 02 Sí objeto de impuesto", "Traslado IVA  base $950.00  16%  importe $152.00",
                          "Retención ISR  base $950.00  10%  importe $95.00", "IVA 16%\n$232.00\n", "Retención ISR\n$95.00\n",
                          "$1,587.00", "UN MIL QUINIENTOS OCHENTA Y SIETE PESOS 00/100 M.N.", "CFDI relacionados",
                          "Tipo de relación 07 CFDI por aplicación de anticipo", "2C3D4E5F-6071-4283-9495-A6B7C8D9EAFB",
                          "Sello digital del SAT", "Cadena original del complemento de certificación digital del SAT",
                          "||4.0|F|2040|2024-03-05T10:20:30|03|30001000000500003416|"}) {
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s;
    }

    carga("cfdi40_pago20.xml");
    t = allText(dm.LlenaReporte());
    EXPECT_EQ(dm.ppReport().fileName(), report::Report::builtInPath(QStringLiteral("pago40")));
    for (const char* s : {"RECIBO DE PAGO\n", "2024-03-10T12:00:00", "03 Transferencia electrónica de fondos", "TRF-88",
                          "5F1C7E2A-3B4D-4C6E-9F80-1A2B3C4D5E6F", "F 2041", "$1,160.00", "Monto total de los pagos"}) {
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s;
    }
    // The invoice printed just before did have this section, so finding it here would mean that
    // its data or layout had carried over.
    EXPECT_FALSE(t.contains(QStringLiteral("CFDI relacionados")));

    // An older document goes back to the layout it always had.
    ASSERT_TRUE(dm.LeeXML(sourcePath(QStringLiteral("data/cfdi/FA1001.xml"))));
    // The text is not needed this time, but the call is: the layout is looked at after the report
    // is filled, as for the two documents before.
    dm.LlenaReporte();
    EXPECT_EQ(dm.ppReport().fileName(), report::Report::builtInPath(QStringLiteral("factura")));
}
