#pragma once
// Spreadsheets read back by independent readers: xlrd (.xls) or openpyxl (.xlsx) through hoja.py,
// and LibreOffice headless converting each sheet to CSV.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace brevant::test {

// The JSON of hoja.py (see there), or an object with "error" when the reader failed.
QJsonObject readSpreadsheet(const QString& path, int rows = -1);

// LibreOffice converting every sheet of `path` to CSV (UTF-8, comma, '"'): one list of lines per
// sheet, empty when the conversion failed (the reason in *error).
class LibreOffice {
public:
    LibreOffice();
    std::vector<QStringList> sheetsAsCsv(const QString& path, QString* error = nullptr);

private:
    QTemporaryDir m_dir; // its own profile, and the converted files
};

} // namespace brevant::test
