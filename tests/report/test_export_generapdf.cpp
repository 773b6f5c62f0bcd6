// GeneraPDF: the digital-store names, the log lines, the document properties and the atomic write.
#include "report/PdfGenerator.h"
#include "core/Error.h"
#include "core/RunLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::report;

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A fixed clock for the logs, which makes whole log lines, timestamp included, predictable.
const QDateTime Now(QDate(2026, 12, 31), QTime(10, 0, 0));

// The smallest model that gives a PDF with text: one page with one item, its rectangle in
// millimetres. Different text gives different file contents, which the replacement test relies on.
PageModel onePage(const QString& line)
{
    PageModel m;
    Page p;
    PageItem it;
    it.rectMm = QRectF(10, 10, 150, 5);
    it.text = line;
    p.items.push_back(it);
    m.pages.push_back(p);
    return m;
}

// The log's messages without their timestamps.
QStringList messages(const RunLog& log)
{
    // A log line is the message, a space and the timestamp. Chopping the length of one timestamp
    // plus 1 leaves the message, provided the stamps all have the length of the one for Now.
    QStringList out;
    for (const QString& l : log.lines())
        out << l.chopped(RunLog::timestamp(Now).size() + 1);
    return out;
}

// Returns the value of one pdfinfo line with its padding trimmed, or an empty string when the
// label is absent or the tool gives no output.
QString pdfInfoValue(const QString& path, const QString& key)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

struct GeneraPdfTest : ::testing::Test {
    // Declared before gen, which is built on it and writes its lines into it.
    RunLog log;
    PdfGenerator gen{log};
    QTemporaryDir dir;
    // Counts calls of the default renderer, so a test can tell that nothing was drawn at all.
    int renders = 0;

    void SetUp() override
    {
        log.setClock([] { return Now; });
        gen.setRenderer([this] { ++renders; return onePage(QStringLiteral("Serie y folio FA1021")); });
    }
    // The store is the temporary folder, so files() shows what a generation leaves. The last
    // value, Factura, becomes the first word of the PDF title.
    GeneraPdfData data(int rows = 3, bool excel = false) const
    {
        return GeneraPdfData{rows, dir.path(), excel, QStringLiteral("Factura")};
    }
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // show up.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

TEST(DigitalStoreNames, PathRules)
{
    const QChar bs = QLatin1Char('\\'), sl = QLatin1Char('/');
    // The separator is part of the case, so Windows paths are checked on any platform. The
    // source's folder is dropped and its file name goes under the store. ".xml" is removed in any
    // letter case, even from the folder: C:\docs.xml with FA-1021.xml gives C:\docs\FA-1021.pdf.
    // An upper-case .PDF ending gives way to the requested one in the same manner.
    struct Case {
        QString storeDir, source, ext;
        QChar sep;
        QString expected;
    } cases[] = {
        {"C:\\Almacen", "C:\\CFD\\FA-1021.xml", ".pdf", bs, "C:\\Almacen\\FA-1021.pdf"},
        {"C:\\Almacen", "C:\\CFD\\FA-1021.xml", ".xls", bs, "C:\\Almacen\\FA-1021.xls"},
        {"C:\\Almacen", "C:\\CFD\\FA-1021.XML", ".pdf", bs, "C:\\Almacen\\FA-1021.pdf"},
        {"C:\\docs.xml", "C:\\CFD\\FA-1021.xml", ".pdf", bs, "C:\\docs\\FA-1021.pdf"},
        {"C:\\docs.XmL", "C:\\CFD\\FA-1021.xml", ".xls", bs, "C:\\docs\\FA-1021.xls"},
        // A name whose stem itself carries ".xml" loses it too.
        {"C:\\Almacen", "C:\\CFD\\FA.xml.1021.xml", ".pdf", bs, "C:\\Almacen\\FA.1021.pdf"},
        // A folder stored with its closing separator gets no second one.
        {"C:\\Almacen\\", "FA-1021.xml", ".pdf", bs, "C:\\Almacen\\FA-1021.pdf"},
        {"/srv/almacen", "/home/cfd/FA-1021.xml", ".pdf", sl, "/srv/almacen/FA-1021.pdf"},
        {"/srv/almacen/", "/home/cfd/FA-1021.xml", ".pdf", sl, "/srv/almacen/FA-1021.pdf"},
        // Non-fiscal: GeneraPDF receives D + H + series + folio + ".PDF".
        {"C:\\Almacen", nonFiscalSource("C:\\Almacen", 26, "B", 7, bs), ".pdf", bs, "C:\\Almacen\\001AB7.pdf"},
        {"C:\\Almacen", nonFiscalSource("C:\\Almacen", 26, "", 7, bs), ".pdf", bs, "C:\\Almacen\\001A7.pdf"},
        {"/srv/a", nonFiscalSource("/srv/a", 26, "B", 7, sl), ".xls", sl, "/srv/a/001AB7.xls"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(storePath(c.storeDir, c.source, c.ext, c.sep), c.expected) << c.source.toStdString();

    // The number is written as upper-case hexadecimal with at least four digits: 26 becomes 001A,
    // then series B and folio 7 follow. 0x12345 keeps its five digits, and the series keeps its
    // letter case.
    EXPECT_EQ(nonFiscalSource("C:\\Almacen", 26, "B", 7, bs), QStringLiteral("C:\\Almacen\\001AB7.PDF"));
    EXPECT_EQ(nonFiscalName(10, "FAC", 1021), QStringLiteral("000AFAC1021"));
    EXPECT_EQ(nonFiscalName(0x12345, "A", 1), QStringLiteral("12345A1"));
    EXPECT_EQ(nonFiscalName(255, "b", 0), QStringLiteral("00FFb0"));
}

TEST(DigitalStoreNames, UnsafeSeriesStaysInTheStore)
{
    // A pair of dots, a slash, a backslash and a colon each become one underscore, so ../../etc
    // turns into ____etc. A single dot, as in A.B, stays.
    const struct {
        QString serie, expected;
    } cases[] = {
        {"../../etc", "001A____etc7"}, {"..\\..\\x", "001A____x7"}, {"A/B", "001AA_B7"},
        {"C:", "001AC_7"},             {"..", "001A_7"},            {"A.B", "001AA.B7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nonFiscalName(26, c.serie, 7), c.expected) << c.serie.toStdString();

    // End to end on this platform: the PDF lands in the store folder itself.
    QTemporaryDir root;
    // Two levels below the temporary root, so that a file escaping by one or two folders would
    // land in almacen or in root, which are both counted at the end.
    const QString store = root.filePath(QStringLiteral("almacen/deep"));
    ASSERT_TRUE(QDir().mkpath(store));
    RunLog log;
    PdfGenerator gen(log);
    gen.setRenderer([] { return onePage(QStringLiteral("x")); });
    for (const QString serie : {QStringLiteral("../../"), QStringLiteral("..\\"), QStringLiteral("/tmp/")}) {
        const QString pdf = gen.GeneraPDF(nonFiscalSource(store, 26, serie, 7), GeneraPdfData{1, store, false, "Remision"});
        EXPECT_EQ(QFileInfo(pdf).absolutePath(), QDir(store).absolutePath()) << pdf.toStdString();
        EXPECT_TRUE(QFileInfo::exists(pdf));
    }
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files).size(), 0);
    EXPECT_EQ(QDir(root.filePath("almacen")).entryList(QDir::Files).size(), 0);
}

TEST_F(GeneraPdfTest, WritesThePdfWithItsPropertiesAndLogLines)
{
    // The upper-case .XML still has to lead to FA-1021.pdf, the same path the lower-case name
    // gives in the second run.
    const QString pdf = gen.GeneraPDF(QStringLiteral("/home/cfd/FA-1021.XML"), data());
    EXPECT_EQ(pdf, dir.filePath(QStringLiteral("FA-1021.pdf")));
    EXPECT_EQ(files(), QStringList{QStringLiteral("FA-1021.pdf")});
    EXPECT_EQ(messages(log), (QStringList{"Inicia Generacion PDF", "Termina Generacion PDF"}));

    EXPECT_EQ(pdfInfoValue(pdf, "Title"), QStringLiteral("Factura FA-1021"));
    EXPECT_EQ(pdfInfoValue(pdf, "Creator"), QStringLiteral("BrevantSys"));
    EXPECT_EQ(pdfInfoValue(pdf, "Author"), QStringLiteral("BrevantInvoice AdminPaq"));
    EXPECT_EQ(pdfInfoValue(pdf, "Subject"), QStringLiteral("Documento Formateado con BrevantInvoice"));

    // A second run replaces the file and leaves no temporary file behind.
    gen.setRenderer([] { return onePage(QStringLiteral("segunda")); });
    // Read before the second run, which overwrites this very path.
    const QByteArray before = test::readFile(pdf);
    EXPECT_EQ(gen.GeneraPDF(QStringLiteral("/home/cfd/FA-1021.xml"), data()), pdf);
    EXPECT_NE(test::readFile(pdf), before);
    EXPECT_EQ(files(), QStringList{QStringLiteral("FA-1021.pdf")});
}

TEST_F(GeneraPdfTest, NoRowMeansNoFileAndOneLogLine)
{
    // The spreadsheet is requested as well, so the test also shows that zero rows skip that step.
    const QString pdf = gen.GeneraPDF(QStringLiteral("/home/cfd/FA-1021.xml"), data(0, true));
    EXPECT_TRUE(pdf.isEmpty());
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(files().isEmpty());
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.lines()[0], QStringLiteral("No se genero ") + dir.filePath(QStringLiteral("FA-1021.pdf"))
                                  + QStringLiteral(" no se encontraron datos en adminpaq ") + RunLog::timestamp(Now));
}

TEST_F(GeneraPdfTest, FailedRenderLeavesThePreviousPdf)
{
    const QString pdf = gen.GeneraPDF(QStringLiteral("FA-1021.xml"), data());
    const QByteArray good = test::readFile(pdf);
    // Assigning in place keeps the object gen writes to. The new log lacks the fixed clock, so it
    // is set again.
    log = RunLog();
    log.setClock([] { return Now; });

    gen.setRenderer([]() -> PageModel { throw Error(QStringLiteral("Campo desconocido serie")); });
    EXPECT_THROW(gen.GeneraPDF(QStringLiteral("FA-1021.xml"), data()), Error);
    EXPECT_EQ(test::readFile(pdf), good);
    EXPECT_EQ(files(), QStringList{QStringLiteral("FA-1021.pdf")});
    EXPECT_FALSE(messages(log).contains(QStringLiteral("Termina Generacion PDF")));

    // A store folder that does not exist fails the generation.
    GeneraPdfData missing = data();
    missing.digitalStore = dir.filePath(QStringLiteral("no-existe"));
    // A working renderer again, so that the missing folder is the one reason left to fail.
    gen.setRenderer([] { return onePage(QStringLiteral("x")); });
    EXPECT_THROW(gen.GeneraPDF(QStringLiteral("FA-1021.xml"), missing), Error);
}

TEST_F(GeneraPdfTest, SpreadsheetHook)
{
    // Without a spreadsheet writer the log says so and does not claim the spreadsheet was sent.
    gen.GeneraPDF(QStringLiteral("FA-1021.xml"), data(3, true));
    const QStringList m = messages(log);
    // Fatal, since entries 2 and 3 are read next. The first two are the PDF's own start and end
    // lines, which come before the spreadsheet step.
    ASSERT_EQ(m.size(), 4);
    EXPECT_EQ(m[2], QStringLiteral("Inicia envio excel"));
    EXPECT_TRUE(m[3].startsWith(QStringLiteral("No se genero ") + dir.filePath(QStringLiteral("FA-1021.xls"))));
    EXPECT_FALSE(m.contains(QStringLiteral("Termina envio excel")));

    log = RunLog();
    log.setClock([] { return Now; });
    QStringList written;
    // The writer only records the path it is given and creates no file; the end line in the log
    // depends on its returning without an exception.
    gen.setExcelWriter([&](const QString& path, brevant::platform::PendingGroup*) { written << path; });
    gen.GeneraPDF(QStringLiteral("FA-1021.xml"), data(3, true));
    EXPECT_EQ(written, QStringList{dir.filePath(QStringLiteral("FA-1021.xls"))});
    EXPECT_EQ(messages(log), (QStringList{"Inicia Generacion PDF", "Termina Generacion PDF", "Inicia envio excel",
                                          "Termina envio excel"}));

    // excel off: no spreadsheet step at all.
    written.clear();
    // The writer is still set, so the empty list shows that the excel flag alone turns the step
    // off.
    gen.GeneraPDF(QStringLiteral("FA-1021.xml"), data(3, false));
    EXPECT_TRUE(written.isEmpty());
}
