#pragma once
// Opens every window over the data module's data and saves a PNG of each in a folder.
#include <QString>
#include <QStringList>

namespace brevant {

class TDataModuleBrevantInvoice;

// The files written, in order. Error when the folder cannot be written.
QStringList screenshots(TDataModuleBrevantInvoice& dm, const QString& dir);

} // namespace brevant
