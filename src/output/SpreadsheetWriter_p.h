#pragma once
// Shared by the two spreadsheet formats: the temporary file renamed into place, column widths.
#include "core/Platform.h"
#include "output/SpreadsheetWriter.h"

#include <QString>

#include <memory>

namespace brevant::output {

// A temporary name beside the final file, for a library that writes by name. commit() puts it
// durably in place of the final name (or hands it to the group, whose commit does); otherwise it is
// removed, so a failed write leaves nothing behind.
class TempTarget {
public:
    explicit TempTarget(const QString& finalPath, platform::PendingGroup* group = nullptr);
    const QString& path() const { return m_path; }
    void commit();

private:
    QString m_final, m_path;
    platform::PendingGroup* m_group;
    std::unique_ptr<platform::PendingFile> m_file;
};

// Characters a value takes on screen, for fitting the column to its content.
int displayWidth(CellKind kind, const QVariant& v, const QString* text = nullptr);

// The most characters a cell may hold in both formats.
constexpr int MaxCellText = 32767;

// Error text for a failed write of `path`.
QString writeError(const QString& path, const QString& why);

std::unique_ptr<SpreadsheetWriter> createXlsWriter(const QString& path, platform::PendingGroup* group);
std::unique_ptr<SpreadsheetWriter> createXlsxWriter(const QString& path, platform::PendingGroup* group);

} // namespace brevant::output
