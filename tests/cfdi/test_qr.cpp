// QR code: the payload, the picture, the failure rule; decoded back with zbarimg.
#include "core/Error.h"
#include "cfdi/CfdiTestSupport.h"
#include "cfdi/ImagenQR.h"
#include "cfdi/Packet.h"

#include <QLocale>
#include <QImage>

#include <algorithm>
#include <QProcess>

using namespace brevant;
using namespace brevant::test;

namespace {

QString decode(const QImage& img)
{
    QTemporaryDir tmp;
    const QString png = tmp.filePath(QStringLiteral("qr.png"));
    EXPECT_TRUE(img.save(png, "PNG"));
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    EXPECT_TRUE(p.waitForFinished(30000));
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

std::unique_ptr<MemoryRecordSet> header(const char* issuer, const char* recipient, const char* total, const char* uuid)
{
    return cfdi::loadPacketText(QStringLiteral("<DATAPACKET><ROWDATA><ROW Emisor_rfc='%1' Receptor_rfc='%2' total='%3' UUID='%4'/>"
                                               "</ROWDATA></DATAPACKET>")
                                    .arg(QLatin1String(issuer), QString::fromUtf8(recipient), QLatin1String(total), QLatin1String(uuid))
                                    .toUtf8());
}

// The white margin round the code, in modules (the top-left finder pattern is 7 modules wide).
int quietZone(const QImage& img)
{
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    int left = g.width(), top = g.height(), right = -1, bottom = -1;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x)
            if (g.constScanLine(y)[x] < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return -1;
    int finder = 0;
    while (left + finder < g.width() && g.constScanLine(top)[left + finder] < 128)
        ++finder;
    const double module = finder / 7.0;
    const int margin = std::min({left, top, g.width() - 1 - right, g.height() - 1 - bottom});
    return int(margin / module);
}

} // namespace

TEST(PayloadQR, PartsJoinedWithoutSeparators)
{
    struct Case {
        const char* name;
        const char* issuer;
        const char* recipient;
        const char* total;
        const char* expected;
    } cases[] = {
        {"12 + 13 + 11 + 36", "CBD020304K51", "PEIM800101HX3", "1160.00",
         "CBD020304K51PEIM800101HX31160.0000006F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"},
        {"below one, no leading zero", "CBD020304K51", "XAXX010101000", "0.5",
         "CBD020304K51XAXX010101000.5000006F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"},
        {"negative", "CBD020304K51", "XAXX010101000", "-12.3456",
         "CBD020304K51XAXX010101000-12.3456006F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"},
        {"ampersand and tilde", "CBD020304K51", "DL&amp;050622Ñ15", "2055.06",
         "CBD020304K51DL&050622Ñ152055.0600006F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = header(c.issuer, c.recipient, c.total, "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
        EXPECT_EQ(cfdi::PayloadQR(*h), QString::fromUtf8(c.expected));
    }
    auto h = header("CBD020304K51", "PEIM800101HX3", "1160", "6F1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(cfdi::PayloadQR(*h).size(), 12 + 13 + 11 + 36);
}

TEST(ImagenQR, DecodesBackToThePayloadOfEachSample)
{
    Intake in;
    for (const char* f : {"FA1001.xml", "FA1002.xml", "FA1003.xml", "FA1004.xml"}) {
        SCOPED_TRACE(f);
        in.load(cfdiData(QLatin1String(f)));
        QImage picture;
        in.cfdi.ppImageCFDIPrint(picture);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(200, 200));
        // phones read a printed code only with its white margin of four modules
        EXPECT_GE(quietZone(picture), 4);
        EXPECT_EQ(decode(picture), cfdi::PayloadQR(in.header()));
        EXPECT_EQ(in.cfdi.gImagenCFDI, picture);
    }
    EXPECT_EQ(in.log.size(), 8); // the load lines only
    in.load(cfdiData(QStringLiteral("FA1002.xml")));
    EXPECT_EQ(cfdi::PayloadQR(in.header()), QStringLiteral("CBD020304K51DL&050622Q152055.060000A3C5E7F9-1B2D-4F60-8A9C-B1D3E5F70812"));
}

TEST(ImagenQR, FailureKeepsThePictureAndLogsOneRawLine)
{
    RunLog log;
    log.setClock([] { return QDateTime(QDate(2000, 1, 1), QTime(1, 2, 3)); });
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QImage before = picture;
    // More than the largest code holds.
    cfdi::ImagenQR(QString(3000, QLatin1Char('A')), log, picture);
    EXPECT_EQ(picture, before);
    ASSERT_EQ(log.size(), 1);
    const QString line = log.lines().first();
    EXPECT_TRUE(line.contains(QStringLiteral("QR"))) << line.toStdString();
    // Straight into the list: the message, a blank and the current time (not the log's clock).
    EXPECT_FALSE(line.contains(RunLog::timestamp(QDateTime(QDate(2000, 1, 1), QTime(1, 2, 3)))));
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    EXPECT_TRUE(line.contains(QLatin1Char(' ') + today + QLatin1Char(' '))) << line.toStdString();
}

TEST(ImagenQR, NoDocumentLeavesTheFailureToTheCaller)
{
    RunLog log;
    cfdi::CfdiIntake intake(log);
    QImage picture;
    EXPECT_THROW(intake.ppImageCFDIPrint(picture), Error);
    EXPECT_TRUE(picture.isNull());
    EXPECT_EQ(log.size(), 0);
}

TEST(PayloadQR, VerificationAddressFor33And40)
{
    struct Case {
        const char* name;
        const char* row;
        bool sat3x;
        const char* expected;
    } cases[] = {
        {"4.0: total without non-significant zeros, last 8 of the seal",
         "version='4.0' Emisor_rfc='CBD020304K51' Receptor_rfc='DL&amp;050622Q15' total='1587.00' UUID='5F1C7E2A-3B4D-4C6E-9F80-1A2B3C4D5E6F' "
         "sello='abc+/xyz12345678=='",
         false,
         "https://verificacfdi.facturaelectronica.sat.gob.mx/default.aspx?id=5F1C7E2A-3B4D-4C6E-9F80-1A2B3C4D5E6F"
         "&re=CBD020304K51&rr=DL&amp;050622Q15&tt=1587.0&fe=345678=="},
        {"4.0: the total as written, up to 6 decimals; the seal's line breaks do not count",
         "version='4.0' Emisor_rfc='H&amp;E951128469' Receptor_rfc='XAXX010101000' total='6078640.234906' "
         "TotalTexto='6078640.234906' UUID='U' sello='abcd12&#13;&#10;345678'",
         false, "https://verificacfdi.facturaelectronica.sat.gob.mx/default.aspx?id=U&re=H&amp;E951128469&rr=XAXX010101000"
         "&tt=6078640.234906&fe=12345678"},
        {"4.0: leading and trailing zeros of the written total dropped, one decimal kept",
         "version='4.0' Emisor_rfc='A' Receptor_rfc='B' total='120' TotalTexto=' 000120.000000 ' UUID='U' sello='x'", false,
         "https://verificacfdi.facturaelectronica.sat.gob.mx/default.aspx?id=U&re=A&rr=B&tt=120.0&fe=x"},
        {"4.0: below one", "version='4.0' Emisor_rfc='A' Receptor_rfc='B' total='0.5' TotalTexto='.50' UUID='U' sello='x'", false,
         "https://verificacfdi.facturaelectronica.sat.gob.mx/default.aspx?id=U&re=A&rr=B&tt=0.5&fe=x"},
        {"3.3: decimals kept", "version='3.3' Emisor_rfc='AAA010101AAA' Receptor_rfc='XAXX010101000' total='1234.5678' UUID='U' sello='12345678'",
         true, "https://verificacfdi.facturaelectronica.sat.gob.mx/default.aspx?id=U&re=AAA010101AAA&rr=XAXX010101000&tt=1234.5678&fe=12345678"},
        {"3.2 in the authority's form: 17 positions", "version='3.2' Emisor_rfc='AAA010101AAA' Receptor_rfc='XAXX010101000' total='1160' UUID='U'",
         true, "?re=AAA010101AAA&rr=XAXX010101000&tt=0000001160.000000&id=U"},
        {"3.2 by default keeps the plain payload", "version='3.2' Emisor_rfc='AAA010101AAA' Receptor_rfc='XAXX010101000' total='1160' UUID='U'",
         false, "AAA010101AAAXAXX0101010001160.000000U"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = cfdi::loadPacketText(QStringLiteral("<DATAPACKET><ROWDATA><ROW %1/></ROWDATA></DATAPACKET>").arg(QLatin1String(c.row)).toUtf8());
        EXPECT_EQ(cfdi::PayloadQR(*h, c.sat3x), QString::fromUtf8(c.expected));
    }
    // Without a stamp there is no verification address to encode.
    auto h = cfdi::loadPacketText("<DATAPACKET><ROWDATA><ROW version='3.3' Emisor_rfc='A' Receptor_rfc='B' total='1'/></ROWDATA></DATAPACKET>");
    EXPECT_THROW(cfdi::PayloadQR(*h), Error);
}

TEST(ImagenQR, Version40DecodesToTheAddressAtLevelM)
{
    Intake in;
    in.load(cfdiFixture(QStringLiteral("cfdi40_factura.xml")));
    QImage picture;
    in.cfdi.ppImageCFDIPrint(picture);
    ASSERT_FALSE(picture.isNull());
    const QString payload = cfdi::PayloadQR(in.header());
    EXPECT_TRUE(payload.startsWith(QStringLiteral("https://verificacfdi.facturaelectronica.sat.gob.mx/default.aspx?id=5F1C7E2A-")));
    EXPECT_EQ(decode(picture), payload);
    // Level M: the same payload at level L needs fewer modules, so the pictures differ.
    EXPECT_NE(picture, cfdi::PideQR(cfdi::QrWidth, cfdi::QrHeight, 0, payload));
    EXPECT_EQ(picture, cfdi::PideQR(cfdi::QrWidth, cfdi::QrHeight, 1, payload));
}
