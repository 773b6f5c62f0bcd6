#pragma once
// The QR code printed on a CFDI, drawn locally (nothing of the document leaves the machine).
#include <QImage>
#include <QString>

namespace brevant {
class RecordSet;
class RunLog;
} // namespace brevant

namespace brevant::cfdi {

inline constexpr int QrWidth = 200;
inline constexpr int QrHeight = 200;
// Error-correction levels by index: "L", "M", "Q", "H".
QString qrLevel(int index);

// Emisor_rfc + Receptor_rfc + total as "#.000000" (point pinned) + UUID, folded to the ANSI code page.
// A 3.3/4.0 document gets the authority's verification address instead (id, re, rr, tt, fe), and with
// sat3xForm a 3.0/3.2 one gets the authority's "?re=&rr=&tt=&id=" form.
// Throws Error when the record has no current document, or when a 3.3/4.0 one is not stamped.
QString PayloadQR(const RecordSet& header, bool sat3xForm = false);
// The document is a CFDI 3.3 or 4.0.
bool isCfdi33(const RecordSet& header);

// The code of payload (as ANSI bytes) in a width x height picture, level by index. Throws Error.
QImage PideQR(int width, int height, int levelIndex, const QString& payload);

// One line into the log, straight: the failure's text, a blank and the time.
void registerQrFailure(RunLog& log, const QString& message);

// Draws the code of payload into picture. On failure picture stays as it was and one line,
// the failure's text, a blank and the time, goes straight into the log.
void ImagenQR(const QString& payload, RunLog& log, QImage& picture, int levelIndex = 0);

} // namespace brevant::cfdi
