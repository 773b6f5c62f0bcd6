// The verifica command on files sealed here with test keys: what verifies, what is rejected and
// what cannot be checked.
#include "support/TestSeal.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace brevant::test;

namespace {

// Returns the content of the template, not its name. What it returns is unsealed: a test passes it
// through sealCfdi or its own sealing step, and any change meant to be covered by the seal has to
// be made before that.
QByteArray templateName(const char* name)
{
    return readFile(sourcePath(QStringLiteral("tests/data/cfdi/") + QLatin1String(name)));
}

// A file, the exit code verifica gives it and a line its output holds.
struct Case {
    const char* name;
    QByteArray xml;
    int exitCode;
    // Looked for as a substring of the output, read as UTF-8. A leading \n ties the text to the
    // start of a line and a trailing one to its end, so "Sello: válido" cannot be satisfied by
    // part of another line.
    const char* line;
};

// A sandbox with the authority's certificate in a folder of NNNN.cer files.
struct Verifier {
    // Declared before folder, whose initialiser asks the sandbox for a path.
    Sandbox sb;
    QString folder = sb.file(QStringLiteral("sat"));
    Verifier()
    {
        QDir().mkpath(folder);
        // The file is named after the certificate's own number, because that is how the command
        // finds the certificate a stamp refers to. Under another name the stamp would be left
        // unchecked.
        writeFile(folder + QStringLiteral("/") + satKey().numero() + QStringLiteral(".cer"), satKey().der());
    }
    // Writes the XML to the sandbox and runs verifica on it. Each call overwrites the same
    // cfdi.xml, so a Verifier can serve many cases in a row. Without withFolder the certificate
    // option is left out, and mas is appended after the rest, as with --json.
    RunResult verify(const QByteArray& xml, bool withFolder = true, const QStringList& mas = {})
    {
        const QString f = sb.file(QStringLiteral("cfdi.xml"));
        writeFile(f, xml);
        QStringList args{QStringLiteral("verifica"), f};
        if (withFolder)
            args << QStringLiteral("--certificados-sat") << folder;
        return sb.run(args + mas);
    }
    void check(const Case& c)
    {
        // Names the row in any failure below. The checks are EXPECTs, so one failing row does not
        // keep the following ones from running.
        SCOPED_TRACE(c.name);
        const RunResult r = verify(c.xml);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.line))) << r.out.toStdString();
    }
};

// Replaces every occurrence of de, not just the first; the inserted text is not searched again, so
// a may contain de. The argument is a copy and the caller's document stays as it was. The check
// that de is present keeps a case from passing or failing on a document that was never altered.
QByteArray change(QByteArray xml, const QByteArray& de, const QByteArray& a)
{
    EXPECT_TRUE(xml.contains(de)) << de.toStdString();
    return xml.replace(de, a);
}

} // namespace

TEST(Verify, SealedFilesOfEveryKindVerify)
{
    Verifier v;
    // The list mixes versions 3.3 and 4.0 and several complements, since the original string is
    // formed by rules that depend on both.
    for (const char* f : {"cfdi40_factura.xml", "cfdi40_pago20.xml", "cfdi40_nomina12.xml", "cfdi33_relacionados.xml",
                          "cfdi40_cartaporte31.xml", "cfdi40_comercioexterior20.xml", "cfdi33_detallista.xml",
                          "cfdi40_detallista.xml"}) {
        SCOPED_TRACE(f);
        const RunResult r = v.verify(sealCfdi(templateName(f)));
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("\nSello: válido\n"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("\nCertificado: 30001000000500003416, vigente del 2020-01-01 00:00:00 al 2030-01-01 00:00:00 UTC\n")));
        EXPECT_TRUE(r.out.contains(QStringLiteral("\nSelloSAT: válido\n"))) << r.out.toStdString();
        // Warnings leave the exit code at 0, so their absence has to be checked on its own.
        EXPECT_FALSE(r.out.contains(QStringLiteral("Aviso:"))) << r.out.toStdString();
    }
    const RunResult r = v.verify(sealCfdi(templateName("cfdi33_relacionados.xml")));
    // The issuer's certificate number is one of the sealed values, here right after the 01.
    // Sealing therefore has to fill it in before the string is formed.
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Version: 3.3\nCadenaOriginalSAT: ||3.3|NC|330|2021-06-01T13:14:15|01|30001000000500003416|")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nCadenaOriginalTFD: ||1.1|8C4FA15D-6E70-4F91-82B3-4D5E6F708192|2021-06-01T13:15:00|"
                                              "SPR190613I52|Timbre de prueba|")));
}

TEST(Verify, TamperedFilesAreRejected)
{
    Verifier v;
    const QByteArray good = sealCfdi(templateName("cfdi40_factura.xml"));
    // The searched text is 7 characters long, so 20 from its start is 13 past the first character
    // of the seal. SelloCFD and SelloSAT do not match, because the quote must follow the equals
    // sign directly.
    const qsizetype at = good.indexOf("Sello=\"") + 20;
    QByteArray changedSeal = good;
    // Picks a letter that surely differs from the present one and is still valid Base64, so the
    // case tests a wrong seal and not an unreadable one.
    changedSeal[at] = changedSeal[at] == 'A' ? 'B' : 'A';
    // The comprobante's seal broken over lines, as some issuers write it, is still the stamp's.
    QByteArray split = good;
    // An XML parser turns a line break inside an attribute into a blank, so the seal arrives with
    // a blank in its Base64. It has to be ignored both when decoding the seal and when comparing
    // it with the copy in the stamp.
    split.insert(good.indexOf("Sello=\"") + 30, "\r\n");
    const char* const doesNotMatch =
        "\nSello: inválido (el sello no corresponde a la cadena original con el certificado 30001000000500003416)\n";
    // Every row alters a document that was already sealed. Swapping the values turns F|2040 into
    // 2040|F and breaks the seal; swapping the attributes leaves F|2040 and does not. Moving
    // FechaTimbrado by one second touches the stamp's string, so the message is about SelloSAT and
    // names the authority's certificate. In the certificate row NoCertificado still holds the
    // issuer's number, which gives the mismatch away.
    const Case cases[] = {
        {"one byte of a value", change(good, "Descripcion=\"Instalación\"", "Descripcion=\"Instalacion\""), 1, doesNotMatch},
        {"two values swapped", change(good, "Serie=\"F\" Folio=\"2040\"", "Serie=\"2040\" Folio=\"F\""), 1, doesNotMatch},
        {"the seal", changedSeal, 1, doesNotMatch},
        {"the stamp", change(good, "FechaTimbrado=\"2024-03-05T10:21:00\"", "FechaTimbrado=\"2024-03-05T10:21:01\""), 1,
         "\nSelloSAT: inválido (el SelloSAT no corresponde a la cadena del timbre con el certificado 00001000000509846663)\n"},
        {"the seal over two lines", split, 0, "\nSelloSAT: válido\n"},
        {"another certificate", change(good, issuerKey().der().toBase64(), satKey().der().toBase64()), 1,
         "(no coincide: NoCertificado del comprobante es 30001000000500003416)"},
        // The published order decides, not the file's: the same values in another order still verify.
        {"source order of two attributes", change(good, "Serie=\"F\" Folio=\"2040\"", "Folio=\"2040\" Serie=\"F\""), 0, "\nSello: válido\n"},
    };
    for (const Case& c : cases)
        v.check(c);
}

TEST(Verify, DetallistaTextsAreSealed)
{
    // The retail complement's string takes element texts: one changed after sealing breaks the
    // seal; a text its published rule leaves out does not.
    Verifier v;
    // Both versions are sealed first and altered afterwards, in the table, so each row shows
    // whether the altered text takes part in the string.
    const QByteArray v33 = sealCfdi(templateName("cfdi33_detallista.xml"));
    const QByteArray v40 = sealCfdi(templateName("cfdi40_detallista.xml"));
    const char* const doesNotMatch =
        "\nSello: inválido (el sello no corresponde a la cadena original con el certificado 30001000000500003416)\n";
    // The blanks row replaces three blanks with a blank, a line break and a blank. Both collapse
    // to a single blank in the string, so the seal holds. Changing one digit of the location
    // number or of the order reference does not survive in the same way.
    const Case cases[] = {
        {"3.3: the buyer's location number", change(v33, "<detallista:gln>7504000000017<", "<detallista:gln>7504000000018<"), 1,
         doesNotMatch},
        {"3.3: the total of the allowances", change(v33, "<detallista:Amount>20.00<", "<detallista:Amount>21.00<"), 1,
         doesNotMatch},
        {"4.0: an order's reference", change(v40, ">OC-5120<", ">OC-5129<"), 1, doesNotMatch},
        {"4.0: blanks inside an order's reference", change(v40, "OC-5121   BIS", "OC-5121 \n BIS"), 0, "\nSello: válido\n"},
        {"4.0: the amount in words, not in the rule",
         change(v40, "MIL CIENTO DOS PESOS 00/100 M.N.", "MIL CIENTO DOS PESOS"), 0, "\nSello: válido\n"},
    };
    for (const Case& c : cases)
        v.check(c);
}

TEST(Verify, DigestOfEachVersion)
{
    // A CFDI 3.0 is sealed with SHA-1 whatever its date; a CFD 2.0 of before 2011 with MD5, from 2011 on with SHA-1.
    const QByteArray cfdi30 =
        "<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/3\" version=\"3.0\" fecha=\"2010-11-20T10:00:00\" sello=\"@SELLO@\" "
        "formaDePago=\"Pago en una sola exhibición\" noCertificado=\"@NOCERT@\" certificado=\"@CERT@\" subTotal=\"100.00\" "
        "total=\"100.00\" tipoDeComprobante=\"ingreso\"><cfdi:Emisor rfc=\"CBD020304K51\" nombre=\"X\"/><cfdi:Receptor "
        "rfc=\"XAXX010101000\"/><cfdi:Conceptos><cfdi:Concepto cantidad=\"1\" descripcion=\"Pieza\" valorUnitario=\"100.00\" "
        "importe=\"100.00\"/></cfdi:Conceptos><cfdi:Impuestos/></cfdi:Comprobante>";
    // Dated in the last second of 2010, the latest moment at which MD5 is still asked for.
    const QByteArray cfd20 =
        "<cfd:Comprobante xmlns:cfd=\"http://www.sat.gob.mx/cfd/2\" version=\"2.0\" folio=\"1\" fecha=\"2010-12-31T23:59:59\" "
        "sello=\"@SELLO@\" noAprobacion=\"1\" anoAprobacion=\"2010\" tipoDeComprobante=\"ingreso\" formaDePago=\"Contado\" "
        "noCertificado=\"@NOCERT@\" certificado=\"@CERT@\" subTotal=\"1\" total=\"1\"><cfd:Emisor rfc=\"CBD020304K51\" nombre=\"X\"/>"
        "<cfd:Receptor rfc=\"XAXX010101000\"/></cfd:Comprobante>";
    // Seals with a digest chosen by the caller, so a wrong one can be used on purpose. The order
    // matters: the number and the certificate go in first, because the string is formed from the
    // parsed document and holds the number. The seal's placeholder can still be there at that
    // point, as the seal is not part of the string it signs.
    const auto seal = [](QByteArray xml, const EVP_MD* md) {
        xml.replace("@NOCERT@", issuerKey().numero().toLatin1()).replace("@CERT@", issuerKey().der().toBase64());
        const brevant::cfdi::XmlDoc doc = brevant::cfdi::parseXmlSafe(xml, QStringLiteral("prueba"));
        return xml.replace("@SELLO@", issuerKey().signature(brevant::cfdi::CadenaOriginalSAT(doc.get()).text, md));
    };
    // One second later than cfd20, on the other side of the limit. The date is changed before
    // sealing because it is itself a sealed value; the copy leaves cfd20 untouched.
    const QByteArray cfd2011 = QByteArray(cfd20).replace("2010-12-31T23:59:59", "2011-01-01T00:00:00");
    // In the rejected rows the signature is genuine for the digest used, so the digest alone
    // causes the rejection, and the message names both the one found and the one required. That is
    // a different message from the one for a seal that does not match its string.
    const Case cases[] = {
        {"3.0 of 2010 with SHA-1", seal(cfdi30, EVP_sha1()), 0, "\nSello: válido\n"},
        {"3.0 of 2010 with MD5", seal(cfdi30, EVP_md5()), 1,
         "\nSello: inválido (el sello se hizo con MD5; la regla de la versión 3.0 pide SHA-1)\n"},
        {"2.0 of 2010 with MD5", seal(cfd20, EVP_md5()), 0, "\nSello: válido\n"},
        {"2.0 of 2010 with SHA-1", seal(cfd20, EVP_sha1()), 1,
         "\nSello: inválido (el sello se hizo con SHA-1; la regla de la versión 2.0 antes de 2011 pide MD5)\n"},
        {"2.0 of 2011 with SHA-1", seal(cfd2011, EVP_sha1()), 0, "\nSello: válido\n"},
        {"2.0 of 2011 with MD5", seal(cfd2011, EVP_md5()), 1,
         "\nSello: inválido (el sello se hizo con MD5; la regla de la versión 2.0 desde 2011 pide SHA-1)\n"},
        {"4.0 with SHA-1", seal(templateName("cfdi40_factura.xml"), EVP_sha1()), 1,
         "\nSello: inválido (el sello se hizo con SHA-1; la regla de la versión 4.0 pide SHA-256)\n"},
    };
    Verifier v;
    for (const Case& c : cases)
        v.check(c);
}

TEST(Verify, WhatCannotBeCheckedIsSaidNotGuessed)
{
    Verifier v;
    const QByteArray good = sealCfdi(templateName("cfdi40_factura.xml"));
    // A complement without a rule here: no string, no verdict on the seal.
    // Carta Porte 1.0 ended before 4.0: its rules have no place for it.
    const QByteArray withoutRule = change(good, "<cfdi:Complemento>",
                                       "<cfdi:Complemento><cartaporte:CartaPorte xmlns:cartaporte=\"http://www.sat.gob.mx/CartaPorte\" "
                                       "Version=\"1.0\" TranspInternac=\"No\"/>");
    RunResult r = v.verify(withoutRule);
    // Not being able to check is not a rejection: "sin verificar" leaves the exit code at 0, while
    // "inválido" makes it 1.
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nCadenaOriginalSAT: sin formar (no hay regla para CartaPorte "
                                              "(http://www.sat.gob.mx/CartaPorte))\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nSello: sin verificar (no hay regla para CartaPorte"))) << r.out.toStdString();

    // Without the authority's certificate the stamp is not judged.
    r = v.verify(good, false);
    EXPECT_EQ(r.exitCode, 0);
    // The seal can still be judged without the folder, since the issuer's certificate travels
    // inside the comprobante. The folder is needed for the stamp, whose certificate is named by
    // number.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nSello: válido\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nSelloSAT: sin verificar (no se indicó la carpeta de certificados del SAT)\n")));
    // The folder is still passed but no longer holds the certificate, which has to give another
    // reason than a folder that was not named. From here on v cannot check stamps, so the last
    // part uses a new Verifier.
    QFile::remove(v.folder + QStringLiteral("/") + satKey().numero() + QStringLiteral(".cer"));
    r = v.verify(good);
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nSelloSAT: sin verificar (no está el certificado "))) << r.out.toStdString();

    // The installation setting names the folder when the option does not.
    Verifier w;
    // The option is left out of the next run, so a valid stamp there can only come from this
    // setting. The file belongs to w's own sandbox and does not affect v.
    writeFile(w.sb.installationFile(), (QStringLiteral("[CFDI]\nCertificadosSAT=") + w.folder + QStringLiteral("\n")).toUtf8());
    r = w.verify(good, false);
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nSelloSAT: válido\n"))) << r.out.toStdString();
}

TEST(Verify, TotalsThatDoNotAddUpAreWarnings)
{
    Verifier v;
    // The total is changed before sealing, so the seal covers the wrong amount and is valid. What
    // remains is the arithmetic: 1600.00 is declared where the other amounts give 1587.00.
    const RunResult r = v.verify(sealCfdi(change(templateName("cfdi40_factura.xml"), "Total=\"1587.00\"", "Total=\"1600.00\"")));
    // A document whose amounts disagree is still authentic, so the warning does not change the
    // exit code.
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nSello: válido\n")));
    // Matching the end of the output also fixes that warnings come after the verdicts and that
    // this one is the last.
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("Aviso: El Total (1600.00) no es SubTotal - Descuento + impuestos trasladados - "
                                              "retenidos (1587.00)\n"))) << r.out.toStdString();
}

TEST(Verify, FilesThatAreNoComprobanteAndUsage)
{
    // Used here for its sandbox; the runs below go straight to sb.run, because verify passes
    // exactly one file that it has written itself.
    Verifier v;
    const QString withholdings = v.sb.file(QStringLiteral("ret.xml"));
    writeFile(withholdings, "<retenciones:Retenciones xmlns:retenciones=\"http://www.sat.gob.mx/esquemas/retencionpago/2\" Version=\"2.0\"/>");
    struct Case {
        const char* name;
        QStringList args;
        // 1 when the single file given cannot be read or is no comprobante, 2 when the number of
        // files is wrong.
        int exitCode;
        const char* err;
    } cases[] = {
        {"retenciones", {QStringLiteral("verifica"), withholdings}, 1, "constancia de retenciones e información de pagos"},
        {"plain xml", {QStringLiteral("verifica"), sourcePath(QStringLiteral("tests/data/cfdi/no_comprobante.xml"))}, 1,
         "su elemento raíz es Factura"},
        {"missing file", {QStringLiteral("verifica"), v.sb.file(QStringLiteral("nada.xml"))}, 1, "nada.xml"},
        {"no file", {QStringLiteral("verifica")}, 2, ""},
        {"two files", {QStringLiteral("verifica"), withholdings, withholdings}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = v.sb.run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
        // A refused file leaves standard output empty and the reason goes to the error output, so
        // a caller never takes a message for a result.
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(Verify, JsonForMachines)
{
    Verifier v;
    const QStringList json{QStringLiteral("--json")};
    const QByteArray good = sealCfdi(templateName("cfdi40_cartaporte31.xml"));
    RunResult r = v.verify(good, true, json);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    // The whole output must be one JSON document. If anything else were printed around it, parsing
    // would give an empty object and the checks below would fail.
    QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("Version")).toString(), QStringLiteral("4.0"));
    EXPECT_TRUE(o.value(QStringLiteral("CadenaOriginalSAT")).toString().startsWith(QStringLiteral("||4.0|CP|310|")));
    EXPECT_EQ(o.value(QStringLiteral("Sello")).toObject().value(QStringLiteral("veredicto")).toString(), QStringLiteral("válido"));
    const QJsonObject cert = o.value(QStringLiteral("Certificado")).toObject();
    EXPECT_EQ(cert.value(QStringLiteral("numero")).toString(), QStringLiteral("30001000000500003416"));
    // The dates are in ISO 8601 form with a Z for UTC here, unlike the text output, which writes a
    // blank between date and time and the letters UTC.
    EXPECT_EQ(cert.value(QStringLiteral("vigenteHasta")).toString(), QStringLiteral("2030-01-01T00:00:00Z"));
    EXPECT_TRUE(o.value(QStringLiteral("CadenaOriginalTFD")).toString().startsWith(QStringLiteral("||1.1|7A2B3C4D-")));
    EXPECT_EQ(o.value(QStringLiteral("SelloSAT")).toObject().value(QStringLiteral("veredicto")).toString(), QStringLiteral("válido"));
    EXPECT_TRUE(o.value(QStringLiteral("Aprobado")).toBool());
    const QJsonArray comp = o.value(QStringLiteral("Complementos")).toArray();
    // The stamp is itself a complement and is listed with the others, hence two entries for a
    // document with one Carta Porte. The assertion guards the indexing that follows.
    ASSERT_EQ(comp.size(), 2);
    EXPECT_EQ(comp.at(0).toObject().value(QStringLiteral("espacio")).toString(), QStringLiteral("http://www.sat.gob.mx/CartaPorte31"));
    EXPECT_EQ(comp.at(0).toObject().value(QStringLiteral("version")).toString(), QStringLiteral("3.1"));
    EXPECT_TRUE(comp.at(0).toObject().value(QStringLiteral("conRegla")).toBool());
    EXPECT_EQ(comp.at(1).toObject().value(QStringLiteral("nombre")).toString(), QStringLiteral("TimbreFiscalDigital"));

    // A complement without a rule is listed as such, the string is null and the verdict says why;
    // a tampered stamp makes the whole check fail as in the text form.
    QByteArray otherOne = change(good, "<cfdi:Complemento>",
                             "<cfdi:Complemento><cartaporte:CartaPorte xmlns:cartaporte=\"http://www.sat.gob.mx/CartaPorte\" "
                             "Version=\"1.0\" TranspInternac=\"No\"/>");
    // This is what brings the exit code to 1. The missing rule alone would leave the seal
    // unverified and the code at 0.
    otherOne = change(otherOne, "FechaTimbrado=\"2024-06-10T08:01:00\"", "FechaTimbrado=\"2024-06-10T08:01:01\"");
    // Adds a complement inside the concept that does have a rule, so the list below holds both
    // places and both values of conRegla.
    otherOne = change(otherOne, "</cfdi:Concepto>",
                  "<cfdi:ComplementoConcepto><iedu:instEducativas xmlns:iedu=\"http://www.sat.gob.mx/iedu\" version=\"1.0\" "
                  "nombreAlumno=\"Ana\" CURP=\"X\" nivelEducativo=\"Primaria\" autRVOE=\"1\"/></cfdi:ComplementoConcepto></cfdi:Concepto>");
    r = v.verify(otherOne, true, json);
    EXPECT_EQ(r.exitCode, 1);
    o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // The key has to be present with a null value: for a missing key Qt returns an undefined
    // value, and isNull() is false for that.
    EXPECT_TRUE(o.value(QStringLiteral("CadenaOriginalSAT")).isNull());
    // Names the complement that stopped the string, with its namespace; instEducativas is not
    // mentioned because it has a rule.
    EXPECT_EQ(o.value(QStringLiteral("SinRegla")).toString(), QStringLiteral("CartaPorte (http://www.sat.gob.mx/CartaPorte)"));
    EXPECT_EQ(o.value(QStringLiteral("Sello")).toObject().value(QStringLiteral("veredicto")).toString(), QStringLiteral("sin verificar"));
    EXPECT_EQ(o.value(QStringLiteral("SelloSAT")).toObject().value(QStringLiteral("veredicto")).toString(), QStringLiteral("inválido"));
    EXPECT_FALSE(o.value(QStringLiteral("Aprobado")).toBool());
    // The concepts' complements come first, as in the document, and say where they were.
    const QJsonArray found = o.value(QStringLiteral("Complementos")).toArray();
    // The four are instEducativas from the concept, the inserted Carta Porte 1.0, the template's
    // own Carta Porte 3.1 and the stamp.
    ASSERT_EQ(found.size(), 4);
    // Carta Porte 1.0 was inserted right after the opening tag of Complemento, so it precedes 3.1
    // and takes index 1.
    const QJsonObject iedu = found.at(0).toObject(), cp10 = found.at(1).toObject();
    EXPECT_EQ(iedu.value(QStringLiteral("nombre")).toString(), QStringLiteral("instEducativas"));
    EXPECT_TRUE(iedu.value(QStringLiteral("deConcepto")).toBool());
    EXPECT_TRUE(iedu.value(QStringLiteral("conRegla")).toBool());
    EXPECT_EQ(cp10.value(QStringLiteral("espacio")).toString(), QStringLiteral("http://www.sat.gob.mx/CartaPorte"));
    EXPECT_FALSE(cp10.value(QStringLiteral("deConcepto")).toBool());
    EXPECT_FALSE(cp10.value(QStringLiteral("conRegla")).toBool());
}
