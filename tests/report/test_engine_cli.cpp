// `brevantinvoice plantilla` through the real program: the demo company's AdminPAQ database via
// the test DSN, PDFs and PNG pages read back with pdftotext, pdfinfo and Qt.
#include "support/OdbcDsn.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

using namespace brevant::test;

namespace {

QString tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Demo {
    Sandbox box;
    OdbcDsn dsn;
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = box.env();
        const QProcessEnvironment o = dsn.env();
        for (const QString& k : o.keys())
            e.insert(k, o.value(k));
        return e;
    }
    RunResult run(const QStringList& a) const { return runBrevant(a, env()); }
    void prepara()
    {
        ASSERT_TRUE(dsn.error().isEmpty()) << dsn.error().toStdString();
        const QString datos = box.file(QStringLiteral("datos"));
        for (const QStringList& a : {QStringList{"datos", "init", datos}, QStringList{"settings", "set", "DirectorioDatos", datos},
                                     QStringList{"empresa", "add", "Demo", "Alias=ODBCBrevantInvoice"},
                                     QStringList{"empresa", "selecciona", "Demo"}}) {
            const RunResult r = run(a);
            ASSERT_EQ(r.exitCode, 0) << a.join(' ').toStdString() << ": " << r.err.toStdString();
        }
    }
};

} // namespace

TEST(PlantillaCommand, RendersANonFiscalDocumentFromAdminPaqToPdfAndPng)
{
    Demo d;
    d.prepara();
    const QString pdf = d.box.file(QStringLiteral("RE7.pdf")), png = d.box.file(QStringLiteral("paginas"));
    const RunResult r = d.run({QStringLiteral("plantilla"), QStringLiteral("--formato"), sourcePath(QStringLiteral("data/templates/remision.rtm")),
                               QStringLiteral("--serie"), QStringLiteral("RE"), QStringLiteral("--folio"), QStringLiteral("7"),
                               QStringLiteral("--concepto"), QStringLiteral("REM"), QStringLiteral("--salida"), pdf,
                               QStringLiteral("--png"), png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QFileInfo(pdf).absoluteFilePath()));
    QString text = tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    for (const char* s : {"REMISION", "RE 7", "Distribuidora López & Asociados, S.C.", "DL&050622Q15", "Kit de herramientas",
                          "1 x Martillo de uña", "Multímetro digital", "Serie: SN-0002", "$1,340.00", "$214.40", "$1,554.40",
                          "UN MIL QUINIENTOS CINCUENTA Y CUATRO PESOS 40/100 M.N.", "Página 1 de 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
    // a package line is printed once, not once per part
    EXPECT_EQ(text.count(QStringLiteral("Kit de herramientas")), 1);
    const QString info = tool(QStringLiteral("pdfinfo"), {pdf});
    for (const char* s : {"Creator:         BrevantSys", "Author:          BrevantInvoice AdminPaq",
                          "Subject:         Documento Formateado con BrevantInvoice", "Title:           Remision RE7"})
        EXPECT_TRUE(info.contains(QString::fromUtf8(s))) << s << "\n" << info.toStdString();
    const QImage page(QDir(png).filePath(QStringLiteral("page-001.png")));
    EXPECT_EQ(page.size(), QSize(1275, 1650)); // letter at 150 dpi
    EXPECT_FALSE(QFileInfo::exists(QDir(png).filePath(QStringLiteral("page-002.png"))));
}

TEST(PlantillaCommand, ADocumentAdminPaqDoesNotHavePrintsTheNoDataLayout)
{
    Demo d;
    d.prepara();
    writeFile(d.box.file(QStringLiteral("t.rtm")),
              "<report master=\"DatosCompaqW\"><detail height=\"5\"><field x=\"0\" y=\"0\" width=\"50\" height=\"5\" field=\"mgw10005_cnombrep01\"/></detail>"
              "<noData height=\"5\"><label x=\"0\" y=\"0\" width=\"90\" height=\"5\">No hay renglones</label></noData></report>");
    const QString pdf = d.box.file(QStringLiteral("x.pdf"));
    const RunResult r = d.run({QStringLiteral("plantilla"), QStringLiteral("--formato"), d.box.file(QStringLiteral("t.rtm")),
                               QStringLiteral("--serie"), QStringLiteral("RE"), QStringLiteral("--folio"), QStringLiteral("999"),
                               QStringLiteral("--concepto"), QStringLiteral("REM"), QStringLiteral("--salida"), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).contains(QStringLiteral("No hay renglones")));
}

TEST(PlantillaCommand, BadTemplatesAndWordsFailWithoutWritingAFile)
{
    Demo d;
    d.prepara();
    writeFile(d.box.file(QStringLiteral("malo.rtm")),
              "<report master=\"DatosCompaqW\">\n<detail height=\"5\">\n"
              "<field x=\"0\" y=\"0\" width=\"50\" height=\"5\" field=\"mgw10005_cnombreXX\"/>\n</detail></report>");
    const QString pdf = d.box.file(QStringLiteral("x.pdf"));
    struct Case {
        const char* name;
        QStringList args;
        int exit;
        const char* err;
    };
    const QStringList doc{QStringLiteral("--serie"), QStringLiteral("RE"), QStringLiteral("--folio"), QStringLiteral("7"),
                          QStringLiteral("--concepto"), QStringLiteral("REM")};
    const Case cases[] = {
        {"unknown field", QStringList{"--formato", d.box.file("malo.rtm"), "--salida", pdf} + doc, 1,
         "malo.rtm, línea 3: campo desconocido \"DatosCompaqW.mgw10005_cnombreXX\""},
        {"missing template", QStringList{"--formato", d.box.file("no.rtm"), "--salida", pdf}, 1, "No existe el formato"},
        {"no output", QStringList{"--formato", sourcePath("data/templates/remision.rtm")}, 2, "--salida"},
        {"no template", QStringList{"--salida", pdf}, 2, "--formato"},
        {"folio without concept", QStringList{"--formato", sourcePath("data/templates/remision.rtm"), "--salida", pdf, "--folio", "7"}, 2,
         "--concepto"},
    };
    for (const Case& c : cases) {
        const RunResult r = d.run(QStringList{QStringLiteral("plantilla")} + c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << c.name << ": " << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdf)) << c.name;
    }
}
