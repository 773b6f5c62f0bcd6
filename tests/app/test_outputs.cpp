// What the commands write: never over one of their inputs, never a device replaced, every failed write an error.
#include "support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace brevant::test;

namespace {

struct Salidas {
    Sandbox box;
    QString cfdi = box.file(QStringLiteral("FA1001.xml"));
    QString formato = box.file(QStringLiteral("f.rtm"));
    QString xtr = sourcePath(QStringLiteral("data/Transformation.xtr"));
    QByteArray formatoOriginal = "<report master=\"DatosFactura\"><detail height=\"10\">"
                                 "<field x=\"0\" y=\"0\" width=\"80\" height=\"5\" field=\"folio\"/></detail></report>";
    Salidas()
    {
        writeFile(cfdi, readFile(sourcePath(QStringLiteral("data/cfdi/FA1001.xml"))));
        writeFile(formato, formatoOriginal);
        box.run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("xtrFile"), xtr});
    }
    RunResult plantilla(const QString& salida) const
    {
        return box.run({QStringLiteral("plantilla"), QStringLiteral("--formato"), formato, QStringLiteral("--xml"), cfdi,
                        QStringLiteral("--salida"), salida});
    }
    RunResult qr(const QString& salida) const
    {
        return box.run({QStringLiteral("cfdi"), cfdi, QStringLiteral("--xtr"), xtr, QStringLiteral("--qr"), salida});
    }
    // A "disk full" device of our own: a write that goes wrong must not touch the system's /dev/full.
    QString lleno() const
    {
        const QString path = box.file(QStringLiteral("lleno"));
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            return {};
        return path;
    }
};

bool esDispositivo(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace

TEST(Salidas, AnOutputThatIsAnInputIsRefused)
{
    Salidas s;
    const QByteArray cfdiOriginal = readFile(s.cfdi);
    // The same file under another spelling is still the same file.
    const QString otraForma = QFileInfo(s.formato).absolutePath() + QStringLiteral("/./f.rtm");
    struct Caso {
        const char* nombre;
        RunResult r;
    } casos[] = {
        {"--salida is the template", s.plantilla(otraForma)},
        {"--salida is the CFDI", s.plantilla(s.cfdi)},
        {"--qr is the CFDI", s.qr(s.cfdi)},
        {"--qr is the transformation", s.qr(s.xtr)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(c.r.exitCode, 2) << c.r.err.toStdString();
        EXPECT_TRUE(c.r.err.contains(QStringLiteral("no se sobrescribe"))) << c.r.err.toStdString();
    }
    EXPECT_EQ(readFile(s.formato), s.formatoOriginal);
    EXPECT_EQ(readFile(s.cfdi), cfdiOriginal);
    // A new file beside them is fine.
    EXPECT_EQ(s.plantilla(s.box.file(QStringLiteral("f.pdf"))).exitCode, 0);
}

TEST(Salidas, AFailedWriteIsAnErrorAndADeviceStaysADevice)
{
    Salidas s;
    const QString lleno = s.lleno();
    if (lleno.isEmpty())
        GTEST_SKIP() << "no permission to make a device node";
    for (const RunResult& r : {s.plantilla(lleno), s.qr(lleno)}) {
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(lleno)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("No space left on device"))) << r.err.toStdString();
        EXPECT_TRUE(esDispositivo(lleno));
    }
    // Writing to a device that takes the bytes works, and the device is still there.
    EXPECT_EQ(s.plantilla(QStringLiteral("/dev/null")).exitCode, 0);
    EXPECT_TRUE(esDispositivo(QStringLiteral("/dev/null")));
    // A folder that cannot be written names the path and the reason.
    const QString sinPermiso = s.box.file(QStringLiteral("no-existe/f.pdf"));
    const RunResult r = s.plantilla(sinPermiso);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(sinPermiso)) << r.err.toStdString();
}
