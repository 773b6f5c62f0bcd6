// A document type without its own template prints 3.3/4.0 documents with the built-in layout made
// for them: invoice or payment receipt, with the parts the authority asks for.
#include "core/Prompts.h"
#include "batch/DataModule.h"
#include "cfdi/CfdiTestSupport.h"
#include "report/PageModel.h"
#include "report/PdfExporter.h"
#include "support/TestSeal.h"
#include "support/TestPages.h"
#include "support/TestSupport.h"

#include <QRegularExpression>

#include <algorithm>
#include <numeric>

#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::test;

namespace {

QStringList pageTexts(const report::Page& p)
{
    QStringList out;
    for (const report::PageItem& it : p.items)
        if (it.kind == report::ItemKind::Text)
            out << it.text;
    return out;
}

// The band a text line takes: its item's width, one line's height where the item places it.
QRectF inked(const report::PageItem& it)
{
    const double h = std::min(it.rectMm.height(), it.font.sizePt * 25.4 / 72 * 1.15);
    const double top = it.vAlign == report::VAlign::Top      ? it.rectMm.top()
                       : it.vAlign == report::VAlign::Bottom ? it.rectMm.bottom() - h
                                                             : it.rectMm.center().y() - h / 2;
    return QRectF(it.rectMm.left(), top, it.rectMm.width(), h);
}

// Text lines of a page that lie over one another, as "first / second; ...".
std::string overlappingTexts(const report::Page& p)
{
    QStringList out;
    for (size_t i = 0; i < p.items.size(); ++i)
        for (size_t j = i + 1; j < p.items.size(); ++j) {
            const report::PageItem &a = p.items[i], &b = p.items[j];
            if (a.kind != report::ItemKind::Text || b.kind != report::ItemKind::Text || a.text.isEmpty() || b.text.isEmpty())
                continue;
            if (!inked(a).adjusted(0.1, 0.1, -0.1, -0.1).intersected(inked(b).adjusted(0.1, 0.1, -0.1, -0.1)).isEmpty())
                out << a.text + QStringLiteral(" / ") + b.text;
        }
    return out.join(QStringLiteral("; ")).toStdString();
}

// The data module with the built-in layouts, reading CFDI files it seals with the tests' keys.
struct BuiltIn {
    Sandbox box;
    HeadlessPrompts prompts;
    TDataModuleBrevantInvoice dm{prompts};
    BuiltIn()
    {
        box.applyToProcess();
        dm.loadTransformation(sourcePath(QStringLiteral("data/Transformation.xtr")));
        dm.loadLayout(QString());
    }
    void load(const QString& name, const QByteArray& templateName)
    {
        const QString f = box.file(name);
        writeFile(f, sealCfdi(templateName));
        ASSERT_TRUE(dm.LeeXML(f)) << dm.Cfdi().lastError().toStdString();
    }
    void load(const char* fixture) { load(QLatin1String(fixture), readFile(cfdiFixture(QLatin1String(fixture)))); }
};

} // namespace

TEST(BuiltInLayout, FollowsTheVersionAndKindOfEachDocument)
{
    BuiltIn in;
    TDataModuleBrevantInvoice& dm = in.dm;
    auto load = [&](const char* fixture) { in.load(fixture); };

    load("cfdi40_factura.xml");
    report::PageModel m = dm.fillReport();
    keepPages(m, QStringLiteral("factura40"));
    QString t = allText(m);
    EXPECT_EQ(dm.ppReport().fileName(), report::Report::builtInPath(QStringLiteral("factura40")));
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

    load("cfdi40_pago20.xml");
    m = dm.fillReport();
    keepPages(m, QStringLiteral("pago40"));
    t = allText(m);
    EXPECT_EQ(dm.ppReport().fileName(), report::Report::builtInPath(QStringLiteral("pago40")));
    for (const char* s : {"RECIBO DE PAGO\n", "2024-03-10T12:00:00", "03 Transferencia electrónica de fondos", "TRF-88",
                          "5F1C7E2A-3B4D-4C6E-9F80-1A2B3C4D5E6F", "F 2041", "$1,160.00", "Monto total de los pagos"}) {
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s;
    }
    EXPECT_FALSE(t.contains(QStringLiteral("CFDI relacionados")));

    // An older document goes back to the layout it always had.
    ASSERT_TRUE(dm.LeeXML(sourcePath(QStringLiteral("data/cfdi/FA1001.xml"))));
    dm.fillReport();
    EXPECT_EQ(dm.ppReport().fileName(), report::Report::builtInPath(QStringLiteral("factura")));
}

// A long invoice: the first page carries the whole header, every later page a short one (issuer,
// series and folio, page of pages) above as many concepts as fit, and the column titles stand only
// above concepts.
TEST(BuiltInLayout, ContinuationPagesAreDenseUnderAShortHeader)
{
    BuiltIn in;
    in.load(QStringLiteral("conceptos-500.xml"), cfdi40WithConcepts(500));
    const report::PageModel m = in.dm.fillReport();
    keepPages(m, QStringLiteral("conceptos-500"));
    const int pages = int(m.pages.size());
    static const QRegularExpression conceptCode(QStringLiteral("^Tornillo hexagonal de prueba \\d{6}$"));
    std::vector<int> concepts;
    for (const report::Page& p : m.pages)
        concepts.push_back(int(pageTexts(p).filter(conceptCode).size()));
    const int last = int(std::find_if(concepts.rbegin(), concepts.rend(), [](int n) { return n > 0; }).base() - concepts.begin()) - 1;
    EXPECT_EQ(std::accumulate(concepts.begin(), concepts.end(), 0), 500);
    EXPECT_LE(last + 1, 19);
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE(p + 1);
        const QStringList t = pageTexts(m.pages[size_t(p)]);
        const int n = concepts[size_t(p)];
        EXPECT_TRUE(t.contains(QStringLiteral("Página %1 de %2").arg(p + 1).arg(pages)));
        EXPECT_EQ(t.contains(QStringLiteral("Receptor")), p == 0);
        EXPECT_EQ(t.contains(QStringLiteral("Descripción")), n > 0);
        if (p > 0) {
            EXPECT_TRUE(t.contains(QStringLiteral("COMERCIALIZADORA BREVANT DEMO")));
            EXPECT_TRUE(t.contains(QStringLiteral("FACTURA  F 2040")));
        }
        if (p > 0 && p < last)
            EXPECT_GE(n, 25);
    }
}

// A payslip prints with its own layout: the employer, the employee and the period, then every part
// of the complement, the net pay and what every printed CFDI carries; the PDF's text shows them.
TEST(BuiltInLayout, PayslipShowsTheEmployeeAndEveryPartOfItsComplement)
{
    BuiltIn in;
    in.load("cfdi40_nomina12_completa.xml");
    const report::PageModel m = in.dm.fillReport();
    keepPages(m, QStringLiteral("nomina40"));
    EXPECT_EQ(in.dm.ppReport().fileName(), report::Report::builtInPath(QStringLiteral("nomina40")));
    ASSERT_EQ(m.pages.size(), 1u);
    const QString pdf = in.box.file(QStringLiteral("nomina.pdf"));
    report::PdfExporter::write(m, pdf);
    const QString t = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_FALSE(t.isEmpty());
    for (const char* s : {"RECIBO DE NÓMINA", "N 16", "Registro patronal: B5510768108", "MARÍA PÉREZ IBARRA",
                          "PEIM800101MNLRBR09", "04078873454", "No. de empleado 120", "Vendedora", "4 años 2 meses 25 días",
                          "01 Por tiempo indeterminado", "01 Diurna", "02 Sueldos", "O Ordinaria, 04 Quincenal",
                          "del 16/03/2024 al 31/03/2024", "Percepciones", "Sueldo", "$4,500.00",
                          "Horas extra: 2 días, 5 horas dobles, importe pagado $400.00",
                          "Horas extra: 1 día, 1 horas triples, importe pagado $100.00", "Deducciones",
                          "Descuento por incapacidad", "$900.00", "Otros pagos", "Subsidio para el empleo subsidio causado $200.00",
                          "Incapacidades", "02 Enfermedad en general", "$300.00", "Neto pagado", "$4,150.00",
                          "CUATRO MIL CIENTO CINCUENTA PESOS 00/100 M.N.", "Sello digital del SAT",
                          "Este documento es una representación impresa de un CFDI"}) {
        EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s;
    }

    // A payslip without overtime, other payments or disabilities prints no heading for them.
    in.load("cfdi40_nomina12.xml");
    const QString simple = allText(in.dm.fillReport());
    EXPECT_TRUE(simple.contains(QStringLiteral("Percepciones")));
    EXPECT_TRUE(simple.contains(QStringLiteral("218 semanas")));
    for (const char* s : {"Otros pagos", "Incapacidades"})
        EXPECT_FALSE(simple.contains(QString::fromUtf8(s))) << s;

    // Without its complement a payslip prints as any other CFDI, seals and all.
    QByteArray sin = readFile(cfdiFixture(QStringLiteral("cfdi40_nomina12.xml")));
    const qsizetype from = sin.indexOf("<nomina12:Nomina "), to = sin.indexOf("</nomina12:Nomina>") + 18;
    sin.remove(from, to - from);
    in.load(QStringLiteral("sin-complemento.xml"), sin);
    const QString t2 = allText(in.dm.fillReport());
    EXPECT_EQ(in.dm.ppReport().fileName(), report::Report::builtInPath(QStringLiteral("factura40")));
    EXPECT_TRUE(t2.contains(QStringLiteral("RECIBO DE NÓMINA")));
    EXPECT_TRUE(t2.contains(QStringLiteral("Sello digital del SAT")));
}

// The invoice prints the transport and export complements in sections of their own, each only when
// the document carries it.
TEST(BuiltInLayout, TransportAndExportSectionsOnlyWhenTheDocumentHasThem)
{
    const char* const cartaPorte[] = {"Complemento Carta Porte 3.1", "Ubicaciones", "DE000002", "10/06/2024 13:30",
                                      "230 km", "Mercancías transportadas", "1000.500", "Pedimento 24 47 3807 4000123",
                                      "configuración T3S2", "placa ABC123D", "Remolque CTR004  placa XYZ987A",
                                      "Figuras de transporte", "01 Operador", "licencia NL123456"};
    const char* const trade[] = {"Complemento Comercio Exterior 2.0", "Incoterm FCA Franco transportista",
                                    "Tipo de cambio USD 17.1234", "Destinatario: LAREDO WAREHOUSE INC", "Mercancías exportadas",
                                    "BREVANT HX-12", "Observaciones: Entrega"};
    const struct {
        const char* fixture;
        bool cp, ce;
    } cases[] = {{"cfdi40_cartaporte31.xml", true, false}, {"cfdi40_comercioexterior20.xml", false, true},
                 {"cfdi40_factura.xml", false, false}};
    BuiltIn in;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        in.load(c.fixture);
        const report::PageModel m = in.dm.fillReport();
        keepPages(m, QLatin1String(c.fixture));
        const QString t = allText(m);
        EXPECT_EQ(in.dm.ppReport().fileName(), report::Report::builtInPath(QStringLiteral("factura40")));
        for (const char* s : cartaPorte)
            EXPECT_EQ(t.contains(QString::fromUtf8(s)), c.cp) << s;
        for (const char* s : trade)
            EXPECT_EQ(t.contains(QString::fromUtf8(s)), c.ce) << s;
        EXPECT_EQ(t.contains(QStringLiteral("7318150100")), c.cp || c.ce); // the tariff code of the goods
    }
}

// A payment of many documents: its later pages carry the short header, and the column titles of the
// paid documents stand only above them, not above the seals.
TEST(BuiltInLayout, LongPaymentReceiptHasShortHeadersAndTitlesOnlyAboveDocuments)
{
    QByteArray xml = readFile(cfdiFixture(QStringLiteral("cfdi40_pago20.xml")));
    const qsizetype from = xml.indexOf("<pago20:DoctoRelacionado "),
                    to = xml.indexOf("</pago20:DoctoRelacionado>") + qsizetype(qstrlen("</pago20:DoctoRelacionado>"));
    QByteArray docs;
    for (int i = 0; i < 150; ++i)
        docs += xml.mid(from, to - from).replace("Folio=\"2041\"", QByteArray("Folio=\"") + QByteArray::number(3000 + i) + '"');
    xml.replace(from, to - from, docs);
    BuiltIn in;
    in.load(QStringLiteral("pago-150.xml"), xml);
    const report::PageModel m = in.dm.fillReport();
    keepPages(m, QStringLiteral("pago-150"));
    ASSERT_GE(m.pages.size(), 3u);
    for (size_t p = 0; p < m.pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        const QStringList t = pageTexts(m.pages[p]);
        const bool documents = !t.filter(QRegularExpression(QStringLiteral("^F \\d{4}$"))).isEmpty();
        EXPECT_EQ(t.contains(QStringLiteral("Receptor")), p == 0);
        EXPECT_EQ(t.contains(QStringLiteral("Documento relacionado")), documents);
        EXPECT_TRUE(t.contains(QStringLiteral("Página %1 de %2").arg(p + 1).arg(m.pages.size())));
    }
}

// A transport invoice of one concept prints on one page; when its transport data cannot fit there,
// the next page starts under the short header and the titles of the table it continues, and every
// seal and original string prints whole and clear of everything else.
TEST(BuiltInLayout, TransportInvoiceFitsItsPageOrContinuesUnderTheShortHeader)
{
    const QByteArray one = readFile(cfdiFixture(QStringLiteral("cfdi40_cartaporte31.xml")));
    // a route of many stops: the destination repeated
    QByteArray muchas = one;
    const qsizetype from = one.indexOf("<cartaporte31:Ubicacion TipoUbicacion=\"Destino\""),
                    to = one.indexOf("</cartaporte31:Ubicaciones>");
    muchas.insert(to, one.mid(from, to - from).repeated(30));
    const struct {
        const char* name;
        QByteArray xml;
        size_t pages;
    } cases[] = {{"cartaporte", one, 1}, {"cartaporte-30-destinos", muchas, 2}};
    BuiltIn in;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        in.load(QLatin1String(c.name) + QStringLiteral(".xml"), c.xml);
        const report::PageModel m = in.dm.fillReport();
        keepPages(m, QLatin1String(c.name));
        EXPECT_EQ(m.pages.size(), c.pages);
        const QString pdf = in.box.file(QLatin1String(c.name) + QStringLiteral(".pdf"));
        report::PdfExporter::write(m, pdf);
        QString todo;
        for (size_t p = 0; p < m.pages.size(); ++p) {
            SCOPED_TRACE(p + 1);
            EXPECT_EQ(overlappingTexts(m.pages[p]), "");
            // the locations' column titles head every page the table runs on
            const QStringList items = pageTexts(m.pages[p]);
            EXPECT_EQ(items.count(QStringLiteral("Salida o llegada")), items.contains(QStringLiteral("DE000002")) ? 1 : 0);
            const QString n = QString::number(p + 1);
            QStringList lines = pdfText(pdf, {QStringLiteral("-f"), n, QStringLiteral("-l"), n}).split(QLatin1Char('\n'));
            for (QString& l : lines)
                l = l.simplified();
            const QString page = QStringLiteral("Página %1 de %2").arg(p + 1).arg(m.pages.size());
            EXPECT_TRUE(lines.contains(page));
            if (p > 0) {
                // the short header, taken out so that what it interrupts reads whole
                const QStringList shortForm{QStringLiteral("COMERCIALIZADORA BREVANT DEMO"), QStringLiteral("RFC: CBD020304K51"),
                                        QStringLiteral("FACTURA CP 310"), page};
                for (const QString& l : shortForm)
                    EXPECT_TRUE(lines.removeOne(l)) << l.toStdString();
                EXPECT_FALSE(lines.contains(QStringLiteral("Receptor")));
            }
            todo += lines.join(QString());
        }
        todo.remove(QLatin1Char(' '));
        for (const char* field : {"sello", "selloSAT", "CadenaOriginalTFD", "CadenaOriginalSAT"}) {
            QString value = in.dm.Cfdi().ClientDataSetXML.text(QLatin1String(field));
            ASSERT_GT(value.size(), 100) << field;
            EXPECT_TRUE(todo.contains(value.remove(QLatin1Char(' ')))) << field;
        }
    }
}
