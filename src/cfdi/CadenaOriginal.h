#pragma once
// The three original strings printed on a CFDI, built from the flat record.
#include "core/RecordSet.h"

#include <QString>

namespace brevant::cfdi {

// value + "|" when value is not empty; nothing otherwise. No trimming, no escaping.
QString CampoCadena(const QString& value);

// Version 2.0 string (gCadenaOriginal). Throws Error when a field cannot be read.
QString CadenaOriginalCFD(RecordSet& header);
// Version 3.0 string (gCadenaOriginalCFDI).
QString CadenaOriginalCFDI(RecordSet& header);
// Stamp complement string (gCadenaOriginalcomplementoCFDI).
QString CadenaOriginalTimbre(RecordSet& header);

struct OriginalStrings {
    QString cfd, cfdi, stamp;
};
// The three at once, as a load builds them (same texts as the three calls above).
OriginalStrings buildStrings(RecordSet& header);

} // namespace brevant::cfdi
