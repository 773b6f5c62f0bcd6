// Which files the manual run and the automatic process take, on real folders.
#include "core/Prompts.h"
#include "core/RunLog.h"
#include "cfdi/SeleccionXML.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::test;

namespace {

// A store folder and a source folder under one temporary directory, which is removed with the
// object. tmp has to stay the first member: almacen and origen are built from tmp.filePath, and
// members are initialised in the order they are declared.
struct Folders {
    QTemporaryDir tmp;
    QString almacen = tmp.filePath(QStringLiteral("almacen"));
    QString origen = tmp.filePath(QStringLiteral("origen"));
    Folders()
    {
        QDir().mkpath(almacen);
        QDir().mkpath(origen);
    }
    // The content is the same for every name, A-1.pdf included, because these tests tell files
    // apart by name and folder, not by what they hold.
    void put(const QString& folder, const QStringList& names)
    {
        for (const QString& n : names)
            writeFile(folder + QLatin1Char('/') + n, "<x/>");
    }
};

// Reduces the collected paths to bare names, keeping the order of the calls, so a test can compare
// both without the temporary path.
QStringList names(const std::vector<cfdi::ArchivoPendiente>& v)
{
    QStringList out;
    for (const auto& a : v)
        out << QFileInfo(a.origen).fileName();
    return out;
}

} // namespace

TEST(SeleccionXML, QualifyingNames)
{
    // The table pins down that the comparison minds case: fa1001.xml fails for FA, and the
    // extension passes as .xml or .XML but not as .Xml. Neither part is tied to its end of the
    // name, so x.xml.bak-FA qualifies. An empty prefix takes nothing.
    struct Case {
        const char* name;
        const char* prefix;
        bool takes;
    } cases[] = {
        {"A-1.xml", "A", true},      {"B-1.XML", "A", false}, {"A-1.pdf", "A", false}, {"FA1001.XML", "FA", true},
        {"fa1001.xml", "FA", false}, {"FA1001.Xml", "FA", false}, {"x.xml.bak-FA", "FA", true}, {"A-1.xml", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cfdi::CalificaArchivoXML(QLatin1String(c.name), QLatin1String(c.prefix)), c.takes) << c.name << " / " << c.prefix;
}

TEST(SeleccionXML, AutomaticTakesOnlyNewQualifyingFilesInOrder)
{
    Folders f;
    f.put(f.origen, {"A-1.xml", "B-1.XML", "A-1.pdf", "A-3.xml", "A-2.XML"});
    f.put(f.almacen, {"A-3.xml"}); // already processed
    RunLog log;
    std::vector<cfdi::ArchivoPendiente> got;
    // The result counts the calls to the callback, not the names examined: three names qualify,
    // A-3.xml is already in the store, so 2 is returned.
    const int n = cfdi::RecorreArchivosPendientes(f.almacen, f.origen, QStringLiteral("A"), log,
                                                  [&](const cfdi::ArchivoPendiente& a) { got.push_back(a); });
    EXPECT_EQ(n, 2);
    EXPECT_EQ(names(got), (QStringList{"A-1.xml", "A-2.XML"}));
    // Stops the test here if the size is wrong, since the next lines index into got.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].origen, cfdi::RutaEn(f.origen, QStringLiteral("A-1.xml")));
    EXPECT_EQ(got[0].destino, cfdi::RutaEn(f.almacen, QStringLiteral("A-1.xml")));
    // One line per qualifying name, skipped ones included, naming the store path.
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("verficando proceso de ") + cfdi::RutaEn(f.almacen, QStringLiteral("A-1.xml")) + QLatin1Char(' ')));
    // A-3.xml was put before A-2.XML yet is logged last, so the pass goes by name and not by order
    // of creation.
    EXPECT_TRUE(log.lines()[2].startsWith(QStringLiteral("verficando proceso de ") + cfdi::RutaEn(f.almacen, QStringLiteral("A-3.xml"))));
}

TEST(SeleccionXML, FileCopiedDuringThePassIsNotTakenAgain)
{
    Folders f;
    f.put(f.origen, {"A-1.xml"});
    RunLog log;
    // The callback does the copying. The walk only hands over the two paths, so without this copy
    // a second pass would take the file again.
    auto copy = [&](const cfdi::ArchivoPendiente& a) { QFile::copy(a.origen, a.destino); };
    EXPECT_EQ(cfdi::RecorreArchivosPendientes(f.almacen, f.origen, QStringLiteral("A"), log, copy), 1);
    // Content changes do not matter: the name in the store is the only memory.
    writeFile(f.origen + QStringLiteral("/A-1.xml"), "<cambiado/>");
    EXPECT_EQ(cfdi::RecorreArchivosPendientes(f.almacen, f.origen, QStringLiteral("A"), log, copy), 0);
}

TEST(SeleccionXML, EmptyPrefixOrEmptyFolder)
{
    Folders f;
    f.put(f.origen, {"A-1.xml"});
    // Gives the store one qualifying name, so the pass with an empty source folder logs one line
    // and still takes nothing.
    f.put(f.almacen, {"A-9.xml"});
    RunLog log;
    int calls = 0;
    auto count = [&](const cfdi::ArchivoPendiente&) { ++calls; };
    EXPECT_EQ(cfdi::RecorreArchivosPendientes(f.almacen, f.origen, QString(), log, count), 0);
    // With an empty prefix no name qualifies, so not even a log line is written for A-1.xml.
    EXPECT_EQ(log.size(), 0);
    // An empty Directorio lists the store itself, where everything is already present.
    EXPECT_EQ(cfdi::RecorreArchivosPendientes(f.almacen, QString(), QStringLiteral("A"), log, count), 0);
    EXPECT_EQ(log.size(), 1);
    // A folder that does not exist lists nothing.
    EXPECT_EQ(cfdi::RecorreArchivosPendientes(f.almacen, f.tmp.filePath(QStringLiteral("no")), QStringLiteral("A"), log, count), 0);
    EXPECT_EQ(calls, 0);
}

TEST(SeleccionXML, ManualDialogAndCopyTarget)
{
    HeadlessPrompts prompts;
    EXPECT_TRUE(cfdi::SeleccionaArchivosXML(prompts).isEmpty());
    prompts.answerFiles = {QStringLiteral("/datos/FA1001.xml"), QStringLiteral("/datos/FA1002.xml")};
    EXPECT_EQ(cfdi::SeleccionaArchivosXML(prompts), prompts.answerFiles);
    // Only the file name of the source is kept: /datos/FA1001.xml becomes FA1001.xml inside the
    // store.
    EXPECT_EQ(cfdi::DestinoAlmacen(QStringLiteral("/almacen"), QStringLiteral("/datos/FA1001.xml")),
              cfdi::RutaEn(QStringLiteral("/almacen"), QStringLiteral("FA1001.xml")));
}
