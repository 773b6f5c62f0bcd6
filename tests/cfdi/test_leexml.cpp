// LeeXML: its log lines, its failure rule on real broken files, and the transformation's limits.
#include "core/Error.h"
#include "cfdi/CfdiTestSupport.h"
#include "cfdi/RecordJson.h"
#include "cfdi/XmlSafe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace brevant;
using namespace brevant::test;

namespace {

// These tests drive CfdiIntake directly: a transformation is compiled first, then LeeXML reads a
// file through it, logs its steps and fills the record, the tables and the original strings. A
// load that fails returns false, logs its reason and leaves the previous document as it was, which
// many of the checks compare field by field. The clock is pinned where whole log lines are
// compared. The Transformation tests write their own stylesheets and look at the disk and at
// loopback sockets to see what a stylesheet managed to do.
const QDateTime Pinned(QDate(2026, 12, 31), QTime(5, 0, 1));

// The messages of the log lines from `from` on, without their time.
QStringList messages(const RunLog& log, qsizetype from = 0)
{
    // With the clock pinned, every line ends in the same space and timestamp, so cutting a fixed
    // length leaves exactly the message.
    const QString suffix = QLatin1Char(' ') + RunLog::timestamp(Pinned);
    QStringList out;
    for (qsizetype i = from; i < log.size(); ++i) {
        const QString& l = log.lines()[i];
        EXPECT_TRUE(l.endsWith(suffix)) << l.toStdString();
        out << l.left(l.size() - suffix.size());
    }
    return out;
}

// The base constructor has already loaded the transformation when the clock is pinned, so the
// fixed time holds for lines logged after construction, which is what messages() expects.
struct PinnedIntake : Intake {
    PinnedIntake()
    {
        log.setClock([] { return Pinned; });
    }
};

} // namespace

TEST(LeeXML, LogLinesOfBothFlows)
{
    PinnedIntake in;
    QString serie;
    // With false as the second argument the log gets only the two reading lines. With true, as
    // below, four more follow for the record and its three data sources.
    ASSERT_TRUE(in.cfdi.LeeXML(cfdiData(QStringLiteral("FA1001.xml")), false, &serie));
    EXPECT_EQ(serie, QStringLiteral("FA"));
    EXPECT_EQ(in.log.size(), 2);
    EXPECT_TRUE(in.log.lines()[0].startsWith(QStringLiteral("Inicia Lectura XML ")));
    EXPECT_TRUE(in.log.lines()[1].startsWith(QStringLiteral("Termina Lectura XML ")));

    // The log keeps growing from load to load, so the lines of the second one are taken from this
    // position on.
    const qsizetype before = in.log.size();
    ASSERT_TRUE(in.cfdi.LeeXML(cfdiData(QStringLiteral("NC51.xml")), true, &serie));
    EXPECT_EQ(serie, QStringLiteral("NC"));
    QStringList got;
    for (qsizetype i = before; i < in.log.size(); ++i)
        got << in.log.lines()[i].section(QLatin1Char(' '), 0, 2);
    EXPECT_EQ(got, (QStringList{"Inicia Lectura XML", "Termina Lectura XML", "Termina Lectura ClientDataSetXML.XMLData",
                                "Termina Lectura DataSourceConcepto.DataSet", "Termina Lectura DataSourceRetencion.DataSet",
                                "Termina Lectura DataSourceTraslado.DataSet"}));
}

TEST(LeeXML, BrokenFilesAreOneLogLineAndKeepThePreviousDocument)
{
    QTemporaryDir tmp;
    // 200 MB: a real CFDI start followed by padding, made here rather than kept in the tree.
    const QString big = tmp.filePath(QStringLiteral("grande.xml"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(readFile(cfdiData(QStringLiteral("FA1001.xml"))));
        // resize() fills the added length with zero bytes, so no 200 MB buffer is needed. The
        // inner block closes the file before anything reads it.
        ASSERT_TRUE(f.resize(200LL * 1024 * 1024));
    }
    const QString empty = tmp.filePath(QStringLiteral("vacio.xml"));
    writeFile(empty, {});
    // Nesting far deeper than any CFDI.
    const QString deep = tmp.filePath(QStringLiteral("profundo.xml"));
    {
        QByteArray x = "<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/3\">";
        // 5,000 openings are matched by 5,000 closings, so the file is well formed and its depth
        // is the only reason left to refuse it.
        for (int i = 0; i < 5000; ++i)
            x += "<a>";
        for (int i = 0; i < 5000; ++i)
            x += "</a>";
        writeFile(deep, x + "</cfdi:Comprobante>");
    }
    const QString withholdings = tmp.filePath(QStringLiteral("retenciones.xml"));
    writeFile(withholdings, "<retenciones:Retenciones xmlns:retenciones=\"http://www.sat.gob.mx/esquemas/retencionpago/2\" Version=\"2.0\"/>");
    // message is a piece of the text expected in the failure line. The paths mix kept fixtures
    // with files made above, and one that must not exist.
    struct Case {
        const char* name;
        QString path;
        const char* message;
    } cases[] = {
        {"not XML", cfdiFixture(QStringLiteral("no_xml.xml")), "XML no válido"},
        {"truncated", cfdiFixture(QStringLiteral("truncado.xml")), "XML no válido"},
        {"billion laughs", cfdiFixture(QStringLiteral("billion_laughs.xml")), "DOCTYPE"},
        {"external entity", cfdiFixture(QStringLiteral("xxe.xml")), "DOCTYPE"},
        {"200 MB", big, "excede el tamaño máximo"},
        {"empty", empty, "el archivo está vacío"},
        {"too deep", deep, "anida más de"},
        {"missing", tmp.filePath(QStringLiteral("no-existe.xml")), "no existe"},
        {"not a comprobante", cfdiFixture(QStringLiteral("no_comprobante.xml")), "no es un comprobante CFD 2.x ni CFDI 3.x/4.0: su elemento raíz es Factura"},
        {"withholding certificate", withholdings,
         "es una constancia de retenciones e información de pagos (Retenciones (http://www.sat.gob.mx/esquemas/retencionpago/2)), no un"},
        {"amount that is not a number", cfdiFixture(QStringLiteral("importe_invalido.xml")), "887,40"},
    };
    // A resolving parser would find the secret next to the file.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(sourcePath(QStringLiteral("tests/data/cfdi")));

    PinnedIntake in;
    // A good document has to be in place first, or there would be nothing for the failures below
    // to preserve.
    in.load(cfdiData(QStringLiteral("FA1003.xml")));
    const QString cad = in.cfdi.gCadenaOriginal, cfdiString = in.cfdi.gCadenaOriginalCFDI, tim = in.cfdi.gCadenaOriginalcomplementoCFDI;
    // The pointer itself is kept: a failed load must not swap in another table, even one with the
    // same rows.
    RecordSet* conceptCode = in.cfdi.DataSourceConcepto.DataSet;
    // Listed after the test's own files are written, so that any file a failing load leaves in
    // this folder shows up in the comparison at the end.
    const QStringList tmpBefore = QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = in.log.size();
        // A marker value that no file holds; it shows that a failed load does not write to the
        // caller's variable.
        QString serie = QStringLiteral("sin cambio");
        EXPECT_FALSE(in.cfdi.LeeXML(c.path, true, &serie));
        const QStringList got = messages(in.log, before);
        // The source is only named before "Termina Lectura XML": every failure comes after it.
        ASSERT_EQ(got.size(), 3) << got.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(got.first(), QStringLiteral("Inicia Lectura XML"));
        EXPECT_EQ(got[1], QStringLiteral("Termina Lectura XML"));
        // Exactly one line for the failure, carrying its text.
        const QString failure = got.last();
        EXPECT_TRUE(failure.contains(QString::fromUtf8(c.message))) << failure.toStdString();
        // The load was asked for the longer log, so this line would appear if the work had gone on
        // past the failure.
        EXPECT_EQ(got.filter(QStringLiteral("Termina Lectura ClientDataSetXML")).size(), 0);
        EXPECT_EQ(failure, in.cfdi.lastError());
        // These are pieces of text that expanded entities would bring in; an error message must
        // not carry them either.
        EXPECT_FALSE(failure.contains(QStringLiteral("SECRETO")));
        EXPECT_FALSE(failure.contains(QStringLiteral("lollollol")));
        // The previous document stays whole: record, tables, strings, data sources, serie.
        EXPECT_EQ(serie, QStringLiteral("sin cambio"));
        EXPECT_EQ(in.text("folio"), QStringLiteral("1003"));
        EXPECT_EQ(in.cfdi.DataSourceConcepto.DataSet, conceptCode);
        EXPECT_EQ(conceptCode->recordCount(), 2);
        EXPECT_EQ(in.cfdi.gCadenaOriginal, cad);
        EXPECT_EQ(in.cfdi.gCadenaOriginalCFDI, cfdiString);
        EXPECT_EQ(in.cfdi.gCadenaOriginalcomplementoCFDI, tim);
        // The string lives both in the member and in a field of the record, and a failure must
        // leave the two in agreement.
        EXPECT_EQ(in.text("CadenaOriginalCFDI"), cfdiString);
    }
    // The working folder belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    QDir::setCurrent(cwd);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), tmpBefore);
}

TEST(LeeXML, LargeDocumentsLoadWhole)
{
    QTemporaryDir tmp;
    // 2,000 concepts: original strings far past the 99,999 characters of their fields, kept whole.
    Intake in;
    in.load(cfdiWithConcepts(tmp.path(), 2000));
    // Without this length the comparisons below would say nothing about text longer than its
    // field.
    ASSERT_GT(in.cfdi.gCadenaOriginalCFDI.size(), 99999);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of more than 99,999
    // characters.
    EXPECT_TRUE(in.text("CadenaOriginal") == in.cfdi.gCadenaOriginal);
    EXPECT_TRUE(in.text("CadenaOriginalCFDI") == in.cfdi.gCadenaOriginalCFDI);
    // Concepts are numbered from zero, so 001999 is the last of the 2,000 and finding it shows
    // that the end was not cut off.
    EXPECT_TRUE(in.text("CadenaOriginalCFDI").contains(QStringLiteral("|TOR-001999|")));

    // Past libxml2's own 10 MB limits, below ours.
    const QString big = cfdiWithConcepts(tmp.path(), 80000);
    // 80,000 concepts at about 190 bytes come to some 15.2 MB, which these two checks hold between
    // 15 MB and the intake's own limit.
    ASSERT_GT(QFileInfo(big).size(), 15LL * 1000 * 1000);
    ASSERT_LT(QFileInfo(big).size(), cfdi::MaxXmlBytes);
    in.load(big);
    // The same intake loaded 2,000 concepts before; a count of 80,000 and not 82,000 shows that a
    // load replaces the table instead of adding to it.
    EXPECT_EQ(in.cfdi.DataSourceConcepto.DataSet->recordCount(), 80000);
}

namespace {

// What a load leaves: the whole record, the strings the record computes, and the authority's own.
QByteArray loaded(Intake& in)
{
    const cfdi::CfdiIntake& c = in.cfdi;
    // Everything goes into one byte array, so a single comparison also catches a change in the
    // order of the fields.
    return cfdi::recordJson(in.header()) + '\n'
           + QStringList{c.gCadenaOriginal, c.gCadenaOriginalCFDI, c.gCadenaOriginalcomplementoCFDI, c.gCadenaOriginalSAT,
                         c.gCadenaOriginalTFD}
                 .join(QLatin1Char('\n'))
                 .toUtf8();
}

// A copy of path with its concepts repeated until there are at least n.
QString withMoreConcepts(const QTemporaryDir& dir, const QString& path, int n)
{
    QByteArray x = readFile(path);
    // The search leaves out the namespace prefix, so it works with whatever prefix a file uses. 11
    // is the length of the text sought, which puts open just after the opening tag.
    const qsizetype open = x.indexOf(":Conceptos>") + 11;
    // Finds the name in the closing tag, then steps back to its "</", so inner holds the concepts
    // without any part of the enclosing tags.
    const qsizetype end = x.lastIndexOf("</", x.indexOf(":Conceptos>", open));
    const QByteArray inner = x.mid(open, end - open);
    QByteArray all;
    // Whole copies are added, so the count can pass n: with two concepts in the file and n = 23,
    // twelve copies give 24. The space in the sought text leaves out the closing tags and the
    // Conceptos element. The file must hold at least one concept, or the loop would not end.
    while (all.count(":Concepto ") < n)
        all += inner;
    x.replace(open, end - open, all);
    // Base name and count are both in the new name, so copies of different files can share the
    // folder.
    const QString out = dir.filePath(QFileInfo(path).completeBaseName() + QStringLiteral("-%1.xml").arg(n));
    writeFile(out, x);
    return out;
}

} // namespace

TEST(LeeXML, ReadInPartsGivesTheSameRecordAndStrings)
{
    QTemporaryDir tmp;
    QStringList files = {cfdiData(QStringLiteral("FA1002.xml")), cfdiData(QStringLiteral("NC51.xml")),
                         cfdiFixture(QStringLiteral("cfd22_completo.xml")), cfdiFixture(QStringLiteral("cfdi30_bordes.xml")),
                         cfdiFixture(QStringLiteral("cfdi33_relacionados.xml")), cfdiFixture(QStringLiteral("cfdi40_factura.xml")),
                         cfdiFixture(QStringLiteral("cfdi40_pago20.xml")), cfdiWithConcepts(tmp.path(), 50)};
    files << withMoreConcepts(tmp, cfdiFixture(QStringLiteral("cfdi40_factura.xml")), 23)
          << withMoreConcepts(tmp, cfdiFixture(QStringLiteral("cfd22_completo.xml")), 23);
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        Intake whole;
        // Zero turns reading in parts off, and what this intake ends up with is the reference for
        // every part size.
        whole.cfdi.setConceptsInParts(0);
        whole.load(f);
        const QByteArray expected = loaded(whole);
        // One concept a part, a few, and a part size the count is a multiple of.
        for (int perPart : {1, 3, 5, 7}) {
            SCOPED_TRACE(perPart);
            // A fresh intake for each size, so that nothing from an earlier load can stand in for
            // data a part failed to deliver.
            Intake parts;
            parts.cfdi.setConceptsInParts(perPart);
            parts.load(f);
            EXPECT_TRUE(loaded(parts) == expected);
        }
    }
}

TEST(LeeXML, ReadInPartsFailsAsTheWholeReadAndKeepsThePreviousDocument)
{
    QTemporaryDir tmp;
    const QString good = cfdiWithConcepts(tmp.path(), 30);
    QByteArray x = readFile(good);
    // A bad amount in the 20th concept, read after several parts; and the file cut after the 25th.
    const qsizetype at = x.indexOf("TOR-000019");
    QByteArray badAmount = x;
    // The first importe after the identifier belongs to the same concept, because the attribute
    // comes later in its tag. 15 is the length of the text replaced, quotes included.
    badAmount.replace(badAmount.indexOf("importe=\"12.50\"", at), 15, "importe=\"doce\"");
    // The cut falls inside the tag of the 26th concept, so six full parts of four come before the
    // parser meets the end of the file.
    const QByteArray cut = x.left(x.indexOf("TOR-000025"));
    for (const QByteArray& broken : {badAmount, cut}) {
        const QString path = tmp.filePath(QStringLiteral("roto.xml"));
        writeFile(path, broken);
        Intake whole;
        whole.cfdi.setConceptsInParts(0);
        EXPECT_FALSE(whole.cfdi.LeeXML(path));
        Intake parts;
        parts.cfdi.setConceptsInParts(4);
        parts.load(cfdiData(QStringLiteral("FA1002.xml")));
        EXPECT_FALSE(parts.cfdi.LeeXML(path));
        // Both ways of reading must report the same text, so a user cannot tell from the message
        // how the file was read.
        EXPECT_EQ(parts.cfdi.lastError(), whole.cfdi.lastError());
        // Several parts of the broken file were already read by now, yet none of their concepts
        // may show: folio and count are still those of FA1002.
        EXPECT_EQ(parts.cfdi.folio(), QStringLiteral("1002"));
        EXPECT_EQ(parts.cfdi.DataSourceConcepto.DataSet->recordCount(), 5);
    }
}

TEST(LeeXML, TransformationThatCountsConceptsIsReadWhole)
{
    // Without the declaration the stylesheet sees every concept at once, whatever the part size.
    QTemporaryDir tmp;
    QByteArray sheet = readFile(sourcePath(QStringLiteral("data/Transformation.xtr")));
    const qsizetype decl = sheet.indexOf("<bt:conceptosIndependientes");
    ASSERT_GE(decl, 0);
    // Removes the whole self-closed element, with 2 for the length of its "/>".
    sheet.remove(decl, sheet.indexOf("/>", decl) + 2 - decl);
    const QByteArray row = "<ROWDATA>\n        <ROW>";
    // The text must match the sheet's line break and indentation exactly. If the layout changes
    // the test stops here, before inserting at a wrong position.
    ASSERT_GE(sheet.indexOf(row), 0);
    // Placed straight after the opening ROW tag, because XSLT 1.0 allows attributes to be added to
    // an element only before its children.
    sheet.insert(sheet.indexOf(row) + row.size(),
                 "<xsl:attribute name=\"cObserva01\"><xsl:value-of select=\"count(*/c3:Concepto)\"/></xsl:attribute>");
    const QString xtr = tmp.filePath(QStringLiteral("cuenta.xtr"));
    writeFile(xtr, sheet);
    Intake in;
    in.cfdi.loadTransformation(xtr);
    EXPECT_FALSE(in.cfdi.transformation().independentConcepts());
    // The smallest part size makes the difference plain: a sheet fed in parts would count 1
    // concept, and the 12 expected below needs all of them at once.
    in.cfdi.setConceptsInParts(1);
    in.load(cfdiWithConcepts(tmp.path(), 12));
    EXPECT_EQ(in.text("cObserva01"), QStringLiteral("12"));
    EXPECT_EQ(in.cfdi.DataSourceConcepto.DataSet->recordCount(), 12);
}

TEST(LeeXML, FailureCountsOnlyTheLinesBeforeIt)
{
    // A file read fine but not mapped: "Termina Lectura XML" was written before the failure.
    PinnedIntake in;
    EXPECT_FALSE(in.cfdi.LeeXML(cfdiFixture(QStringLiteral("no_comprobante.xml"))));
    EXPECT_EQ(messages(in.log), (QStringList{"Inicia Lectura XML", "Termina Lectura XML", in.cfdi.lastError()}));
    // Nothing loaded yet: the record stays empty.
    EXPECT_TRUE(in.header().isEmpty());
    EXPECT_EQ(in.cfdi.DataSourceConcepto.DataSet, nullptr);
}

TEST(LeeXML, WithoutTransformationFailsInTheLog)
{
    RunLog log;
    // Built by hand because the Intake helper loads a transformation in its constructor. LeeXML
    // reports the lack by returning false and logging, whereas loadTransformation throws.
    cfdi::CfdiIntake intake(log);
    EXPECT_FALSE(intake.LeeXML(cfdiData(QStringLiteral("FA1001.xml"))));
    EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("No se ha leído el archivo de transformación")));
}

TEST(Transformation, CompiledOnceAndReused)
{
    QTemporaryDir tmp;
    const QString xtr = tmp.filePath(QStringLiteral("Transformation.xtr"));
    // Works on a copy, since the test overwrites and deletes the file.
    ASSERT_TRUE(QFile::copy(sourcePath(QStringLiteral("data/Transformation.xtr")), xtr));
    RunLog log;
    cfdi::CfdiIntake intake(log);
    intake.loadTransformation(xtr);
    // The file changing or vanishing mid-flow does not matter: the compiled sheet serves every file.
    writeFile(xtr, "no es una hoja");
    ASSERT_TRUE(intake.LeeXML(cfdiData(QStringLiteral("FA1001.xml"))));
    QFile::remove(xtr);
    ASSERT_TRUE(intake.LeeXML(cfdiData(QStringLiteral("FA1002.xml"))));
    EXPECT_EQ(intake.folio(), QStringLiteral("1002"));
    // A bad file is refused and the compiled one is kept.
    writeFile(xtr, "<xsl:stylesheet/>");
    // The xsl prefix is bound to no namespace here, so this is not a stylesheet. The next line
    // tries a missing file, which is refused with the same exception.
    EXPECT_THROW(intake.loadTransformation(xtr), XmlError);
    EXPECT_THROW(intake.loadTransformation(tmp.filePath(QStringLiteral("falta.xtr"))), XmlError);
    // Neither refusal may have dropped the sheet compiled at the start, or this load would fail.
    ASSERT_TRUE(intake.LeeXML(cfdiData(QStringLiteral("FA1003.xml"))));
}

TEST(Transformation, StylesheetMayNotWriteFilesOrCreateFolders)
{
    QTemporaryDir tmp;
    struct Case {
        const char* name;
        QString target;
    } cases[] = {
        {"write a file", tmp.filePath(QStringLiteral("salida.xml"))},
        {"create a folder", tmp.filePath(QStringLiteral("nueva/salida.xml"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString xtr = tmp.filePath(QStringLiteral("escribe.xtr"));
        // xsl:document writes its content to href while the transformation runs. The sheet also
        // yields a small packet, so the output is not what makes it fail.
        writeFile(xtr, QStringLiteral("<xsl:stylesheet version='1.1' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                      "<xsl:template match='/'><xsl:document href='%1'><x/></xsl:document>"
                                      "<DATAPACKET><ROWDATA><ROW/></ROWDATA></DATAPACKET></xsl:template></xsl:stylesheet>")
                           .arg(c.target)
                           .toUtf8());
        RunLog log;
        cfdi::CfdiIntake intake(log);
        // Compiling is expected to succeed: the refusal comes only when LeeXML runs the sheet.
        intake.loadTransformation(xtr);
        EXPECT_FALSE(intake.LeeXML(cfdiData(QStringLiteral("FA1001.xml"))));
        EXPECT_FALSE(QFileInfo::exists(c.target));
        // Checked apart from the file, because a folder could be created on the way even when the
        // write itself is refused.
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("nueva"))));
        EXPECT_TRUE(intake.lastError().startsWith(QStringLiteral("Transformación "))) << intake.lastError().toStdString();
    }
}

TEST(Transformation, StylesheetMayNotReadTheNetwork)
{
    // A listener on loopback: a fetch would show up as a pending connection.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    // The zeroed address leaves the port at 0, which lets the system choose a free one;
    // getsockname() then tells which, for use in the stylesheet's URL.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);

    QTemporaryDir tmp;
    const QString xtr = tmp.filePath(QStringLiteral("red.xtr"));
    // document() is evaluated while the sheet runs, so loading it succeeds and the refusal shows
    // in LeeXML.
    writeFile(xtr, QStringLiteral("<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                  "<xsl:template match='/'><DATAPACKET><ROWDATA><ROW folio='{count(document(\"http://127.0.0.1:%1/x.xml\"))}'/>"
                                  "</ROWDATA></DATAPACKET></xsl:template></xsl:stylesheet>")
                       .arg(port)
                       .toUtf8());
    RunLog log;
    cfdi::CfdiIntake intake(log);
    intake.loadTransformation(xtr);
    // Refused by the transformation's own rules, not merely unanswered.
    EXPECT_FALSE(intake.LeeXML(cfdiData(QStringLiteral("FA1001.xml"))));
    EXPECT_TRUE(intake.lastError().contains(QStringLiteral("denied")) || intake.lastError().contains(QStringLiteral("refused")))
        << intake.lastError().toStdString();
    // The system queues incoming connections on a listening socket by itself, so an attempt would
    // be waiting here although nothing accepted it meanwhile.
    const int client = ::accept(fd, nullptr, nullptr);
    EXPECT_LT(client, 0) << "the stylesheet reached the network";
    if (client >= 0)
        ::close(client);
    ::close(fd);
}

namespace {

// An HTTP server on 127.0.0.1 that answers every request with a stylesheet and counts them.
class LoopbackHttp {
public:
    // The port is left to the system and read back, so parallel runs do not collide. The thread
    // starts last because serve() uses the listening socket.
    LoopbackHttp()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 8);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: the flag ends the loop, join() waits for it, and only then is the socket
    // closed, so the thread never polls a closed descriptor. The wait is normally short, as poll()
    // wakes every 50 ms.
    ~LoopbackHttp()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }
    int requests() const { return m_requests; }

private:
    void serve()
    {
        // The answer is a valid stylesheet, so an include that did get through would compile and
        // be noticed, instead of failing for another reason.
        const QByteArray body = "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                "<xsl:template name='remoto'/></xsl:stylesheet>";
        const QByteArray reply = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size()) +
                                 "\r\n\r\n" + body;
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The timeout of 50 ms brings the loop back to check m_stop even when no connection
            // arrives.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            // Counted as soon as a connection is accepted, before anything is read, so one that
            // sends nothing counts too.
            ++m_requests;
            char buf[2048];
            (void)::recv(c, buf, sizeof buf, 0);
            (void)::send(c, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            ::close(c);
        }
    }
    int m_fd = -1;
    int m_port = 0;
    // The flag and the counter are each written in one thread and read in another, hence atomic.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

// The body comes before the template because XSLT requires xsl:import ahead of all other top-level
// elements. The template yields the smallest packet, one empty row.
QByteArray sheet(const QString& body)
{
    return (QStringLiteral("<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>") + body +
            QStringLiteral("<xsl:template match='/'><DATAPACKET><ROWDATA><ROW/></ROWDATA></DATAPACKET></xsl:template>"
                           "</xsl:stylesheet>"))
        .toUtf8();
}

} // namespace

TEST(Transformation, IncludesAndImportsNeverReachTheNetwork)
{
    LoopbackHttp http;
    const QString url = QStringLiteral("http://127.0.0.1:%1/remoto.xsl").arg(http.port());
    QTemporaryDir tmp;
    // A local file that itself pulls from the network: refused at its own compile.
    writeFile(tmp.filePath(QStringLiteral("anidada.xsl")), sheet(QStringLiteral("<xsl:include href='%1'/>").arg(url)));
    const struct {
        const char* name;
        QString body;
    } cases[] = {
        {"include", QStringLiteral("<xsl:include href='%1'/>").arg(url)},
        {"import", QStringLiteral("<xsl:import href='%1'/>").arg(url)},
        {"local include that includes a URL", QStringLiteral("<xsl:include href='anidada.xsl'/>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString xtr = tmp.filePath(QStringLiteral("red.xtr"));
        writeFile(xtr, sheet(c.body));
        RunLog log;
        cfdi::CfdiIntake intake(log);
        try {
            // Includes and imports are resolved while compiling, so the refusal is an exception
            // here and no file has to be loaded.
            intake.loadTransformation(xtr);
            ADD_FAILURE() << "a stylesheet that needs the network was accepted";
        } catch (const XmlError& e) {
            // The message names the address in the nested case too, where it stands only in the
            // included file.
            EXPECT_TRUE(e.message().contains(url)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("refused")) || e.message().contains(QStringLiteral("denied")))
                << e.message().toStdString();
        }
    }
    // Read after all the cases: the refusal has to come before any connection is made, not after a
    // reply.
    EXPECT_EQ(http.requests(), 0) << "the stylesheet reached the network";

    // Includes beside the transformation file keep working, whatever the working folder.
    writeFile(tmp.filePath(QStringLiteral("local.xsl")),
              "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:template name='x'/></xsl:stylesheet>");
    const QString xtr = tmp.filePath(QStringLiteral("local.xtr"));
    writeFile(xtr, sheet(QStringLiteral("<xsl:include href='local.xsl'/>")));
    RunLog log;
    cfdi::CfdiIntake intake(log);
    const QString before = QDir::currentPath();
    // From the root folder the relative name local.xsl can only be found by starting from the
    // transformation file's own folder.
    QDir::setCurrent(QDir::rootPath());
    EXPECT_NO_THROW(intake.loadTransformation(xtr));
    // Reached even if the load throws, because EXPECT_NO_THROW catches the exception, so later
    // tests get their working folder back.
    QDir::setCurrent(before);
}
