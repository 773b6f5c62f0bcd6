// What the commands write: never over one of their inputs, never a device replaced, every failed write an error.
#include "support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace brevant::test;

namespace {

struct Outputs {
    Sandbox box;
    QString cfdi = box.file(QStringLiteral("FA1001.xml"));
    QString layout = box.file(QStringLiteral("f.rtm"));
    QString xtr = sourcePath(QStringLiteral("data/Transformation.xtr"));
    QByteArray originalLayout = "<report master=\"DatosFactura\"><detail height=\"10\">"
                                 "<field x=\"0\" y=\"0\" width=\"80\" height=\"5\" field=\"folio\"/></detail></report>";
    Outputs()
    {
        writeFile(cfdi, readFile(sourcePath(QStringLiteral("data/cfdi/FA1001.xml"))));
        writeFile(layout, originalLayout);
        box.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("xtrFile"), xtr});
    }
    RunResult templateName(const QString& output) const
    {
        return box.run({QStringLiteral("plantilla"), QStringLiteral("--formato"), layout, QStringLiteral("--xml"), cfdi,
                        QStringLiteral("--salida"), output});
    }
    RunResult qr(const QString& output) const
    {
        return box.run({QStringLiteral("cfdi"), cfdi, QStringLiteral("--xtr"), xtr, QStringLiteral("--qr"), output});
    }
    // A "disk full" device of our own: a write that goes wrong must not touch the system's /dev/full.
    QString full() const
    {
        const QString path = box.file(QStringLiteral("lleno"));
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            return {};
        return path;
    }
};

bool isDevice(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace

TEST(Outputs, AnOutputThatIsAnInputIsRefused)
{
    Outputs s;
    const QByteArray cfdiOriginal = readFile(s.cfdi);
    // The same file under another spelling is still the same file.
    const QString otherShape = QFileInfo(s.layout).absolutePath() + QStringLiteral("/./f.rtm");
    struct Case {
        const char* name;
        RunResult r;
    } cases[] = {
        {"--salida is the template", s.templateName(otherShape)},
        {"--salida is the CFDI", s.templateName(s.cfdi)},
        {"--qr is the CFDI", s.qr(s.cfdi)},
        {"--qr is the transformation", s.qr(s.xtr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.r.exitCode, 2) << c.r.err.toStdString();
        EXPECT_TRUE(c.r.err.contains(QStringLiteral("no se sobrescribe"))) << c.r.err.toStdString();
    }
    EXPECT_EQ(readFile(s.layout), s.originalLayout);
    EXPECT_EQ(readFile(s.cfdi), cfdiOriginal);
    // A new file beside them is fine.
    EXPECT_EQ(s.templateName(s.box.file(QStringLiteral("f.pdf"))).exitCode, 0);
}

TEST(Outputs, AFailedWriteIsAnErrorAndADeviceStaysADevice)
{
    Outputs s;
    const QString full = s.full();
    if (full.isEmpty())
        GTEST_SKIP() << "no permission to make a device node";
    for (const RunResult& r : {s.templateName(full), s.qr(full)}) {
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(full)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("No space left on device"))) << r.err.toStdString();
        EXPECT_TRUE(isDevice(full));
    }
    // Writing to a device that takes the bytes works, and the device is still there.
    EXPECT_EQ(s.templateName(QStringLiteral("/dev/null")).exitCode, 0);
    EXPECT_TRUE(isDevice(QStringLiteral("/dev/null")));
    // A folder that cannot be written names the path and the reason.
    const QString noPermission = s.box.file(QStringLiteral("no-existe/f.pdf"));
    const RunResult r = s.templateName(noPermission);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(noPermission)) << r.err.toStdString();
}
