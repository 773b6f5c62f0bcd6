/*
 * Builds the text a CFDI's QR code carries and draws that code as a grayscale picture. PayloadQR
 * picks one of three forms from the record's version and the caller's flag, with totalVerification
 * writing the amount for the address form. PideQR encodes the text as ANSI bytes and paints the
 * modules, throwing Error when it can't. ImagenQR wraps PideQR for callers that must not see
 * exceptions: a failure becomes a log line through registerQrFailure, and the caller's picture is
 * replaced only by a finished one.
 */
#include "cfdi/ImagenQR.h"

#include "core/Ansi.h"
#include "core/Error.h"
#include "core/NumberFormat.h"
#include "core/RecordSet.h"
#include "core/RunLog.h"

#include <QRegularExpression>
#include <QUrl>

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace brevant::cfdi {
namespace {

struct QrFree {
    void operator()(QRcode* c) const { QRcode_free(c); }
};

constexpr int QuietZone = 4; // modules of margin the standard asks for

// The total of the verification address: as written in the comprobante (the record's decimal keeps
// only 4 places), at most 18 integers and 6 decimals, no non-significant zeros but one decimal kept.
QString totalVerification(const RecordSet& h, double total)
{
    // The leading zeros fall outside the groups: "00123.4500" gives "123" in group 2 and "4500" in
    // group 3.
    static const QRegularExpression numero(QStringLiteral("^(-?)0*(\\d*)(?:\\.(\\d*))?$"));
    QString written = h.fieldIndex(QStringLiteral("TotalTexto")) >= 0 ? h.text(QStringLiteral("TotalTexto")).trimmed() : QString();
    // An empty text would match the pattern with nothing captured, hence its own test. Text with
    // more than 6 decimals is dropped for the numeric total, which is rounded to 6 places instead
    // of cut.
    QRegularExpressionMatch m = numero.match(written);
    if (written.isEmpty() || !m.hasMatch() || m.capturedLength(3) > 6)
        m = numero.match(QString::number(total, 'f', 6));
    QString integers = m.captured(2), decimals = m.captured(3).left(6);
    if (integers.isEmpty())
        integers = QStringLiteral("0");
    // "4500" becomes "45", while "00" becomes empty and gets one zero back below, so 100.00 is
    // written "100.0".
    while (decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    if (decimals.isEmpty())
        decimals = QStringLiteral("0");
    return m.captured(1) + integers + QLatin1Char('.') + decimals;
}

} // namespace

void registerQrFailure(RunLog& log, const QString& message)
{
    log.appendRaw(message + QLatin1Char(' ') + RunLog::timestamp(QDateTime::currentDateTime()));
}

QString qrLevel(int index)
{
    static const char* const levels[] = {"L", "M", "Q", "H"};
    return (index >= 0 && index < 4) ? QString::fromLatin1(levels[index]) : QString();
}

bool isCfdi33(const RecordSet& h)
{
    if (h.eof())
        return false;
    const QString v = h.text(QStringLiteral("version")).trimmed();
    return v == QLatin1String("3.3") || v == QLatin1String("4.0");
}

QString PayloadQR(const RecordSet& h, bool sat3xForm)
{
    if (h.eof())
        throw Error(QStringLiteral("%1: no hay un comprobante cargado").arg(h.name()));
    const QVariant total = h.value(QStringLiteral("total"));
    const double t = total.isNull() ? 0.0 : h.text(h.indexOrThrow(QStringLiteral("total"))).toDouble();
    // An RFC may hold "&" or "Ñ": sent percent-encoded so the address keeps its parts.
    auto rfc = [&](const char* f) { return QString::fromLatin1(QUrl::toPercentEncoding(h.text(QLatin1String(f)).trimmed())); };
    // The version is tested first, so sat3xForm has no effect on a 3.3 or 4.0 document.
    if (isCfdi33(h)) {
        const QString uuid = h.text(QStringLiteral("UUID")).trimmed();
        if (uuid.isEmpty())
            throw Error(QStringLiteral("El comprobante %1 no está timbrado (no tiene UUID): no lleva el código QR de verificación del SAT")
                            .arg(h.text(QStringLiteral("version")).trimmed()));
        // The RFCs as the authority's expression writes them: "&" escaped as in XML. The last 8
        // characters of the seal.
        auto rfcXml = [&](const char* f) { return h.text(QLatin1String(f)).trimmed().replace(QLatin1Char('&'), QStringLiteral("&amp;")); };
        QString sello = h.text(QStringLiteral("sello"));
        // Blanks or line breaks inside the seal would otherwise count among its last 8 characters.
        sello.remove(QRegularExpression(QStringLiteral("\\s")));
        // A single arg call fills all the places in one pass, so a "%1" inside a value is not
        // taken for a place.
        return QStringLiteral("https://verificacfdi.facturaelectronica.sat.gob.mx/default.aspx?id=%1&re=%2&rr=%3&tt=%4&fe=%5")
            .arg(uuid, rfcXml("Emisor_rfc"), rfcXml("Receptor_rfc"), totalVerification(h, t), sello.right(8));
    }
    if (sat3xForm) {
        // 17 positions: ten integer digits, the point and six decimals.
        const QString tt = QStringLiteral("%1").arg(t, 17, 'f', 6, QLatin1Char('0'));
        // A total of 1234.5 gives tt "0000001234.500000".
        return QStringLiteral("?re=%1&rr=%2&tt=%3&id=%4")
            .arg(rfc("Emisor_rfc"), rfc("Receptor_rfc"), tt, h.text(QStringLiteral("UUID")).trimmed());
    }
    const QString payload = h.text(QStringLiteral("Emisor_rfc")) + h.text(QStringLiteral("Receptor_rfc"))
                            + FormatFloat(QStringLiteral("#.000000"), t, QLatin1Char('.'))
                            + h.text(QStringLiteral("UUID"));
    return ansi::fold(payload);
}

QImage PideQR(int width, int height, int levelIndex, const QString& payload)
{
    static const QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    if (levelIndex < 0 || levelIndex > 3)
        throw Error(QStringLiteral("Nivel de corrección de QR no válido: %1").arg(levelIndex));
    const QByteArray data = ansi::encode(payload);
    if (data.isEmpty())
        throw Error(QStringLiteral("No se puede generar un código QR sin datos"));
    // Cleared first, so the message below can't report an error left by an earlier call.
    errno = 0;
    // Version 0 lets the library choose the smallest symbol that holds the data at this level.
    std::unique_ptr<QRcode, QrFree> code(QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                                                           0, levels[levelIndex]));
    if (!code)
        throw Error(QStringLiteral("No se pudo generar el código QR: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // The scale is a whole number of pixels per module. A 21-module code in 200 x 200 needs 29
    // with its margins, so scale is 200 / 29 = 6; it takes 126 pixels and starts at (200 - 126) /
    // 2 = 37, more than the 24 the margin needs.
    const int modules = code->width + 2 * QuietZone;
    const int scale = std::min(width, height) / modules;
    if (scale < 1)
        throw Error(QStringLiteral("El código QR de %1 módulos no cabe en %2 x %3 pixeles").arg(code->width).arg(width).arg(height));
    QImage img(width, height, QImage::Format_Grayscale8);
    // The white fill is also the margin: only dark modules are painted afterwards.
    img.fill(255);
    const int offX = (width - code->width * scale) / 2;
    const int offY = (height - code->width * scale) / 2;
    for (int y = 0; y < code->width; ++y) {
        const unsigned char* row = code->data + y * code->width;
        for (int sy = 0; sy < scale; ++sy) {
            uchar* line = img.scanLine(offY + y * scale + sy) + offX;
            // Only the lowest bit of a module's byte tells dark from light; the others are the
            // library's own flags.
            for (int x = 0; x < code->width; ++x)
                if (row[x] & 1)
                    std::memset(line + x * scale, 0, size_t(scale));
        }
    }
    return img;
}

void ImagenQR(const QString& payload, RunLog& log, QImage& picture, int levelIndex)
{
    try {
        QImage img = PideQR(QrWidth, QrHeight, levelIndex, payload);
        if (!img.isNull())
            picture = std::move(img);
    } catch (const Error& e) {
        registerQrFailure(log, e.message());
    } catch (const std::exception& e) {
        registerQrFailure(log, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace brevant::cfdi
