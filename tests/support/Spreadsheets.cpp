/*
 * Reads spreadsheets back through outside programs, so that tests can compare what was written
 * with what another reader sees. One way runs a Python script and parses the JSON it prints; the
 * other has LibreOffice convert the workbook to CSV files and loads those as lines. Both run a
 * child process under a time limit and hand failures back as data, an "error" member or *error.
 */
#include "support/Spreadsheets.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QUrl>

#include <algorithm>

namespace brevant::test {

// A negative rows leaves --filas out, while 0 is passed on as a real value.
QJsonObject readSpreadsheet(const QString& path, int rows)
{
    QStringList args{sourcePath(QStringLiteral("tests/support/hoja.py")), path};
    if (rows >= 0)
        args << QStringLiteral("--filas") << QString::number(rows);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    // This is also false when python3 could not be started, so that case gives the same error
    // text.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return QJsonObject{{QStringLiteral("error"), QStringLiteral("hoja.py no terminó")}};
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &err);
    // Success takes both exit code 0 and a JSON object. The error joins the script's stderr with
    // the parser's message, since either may hold the cause.
    if (p.exitCode() != 0 || !doc.isObject())
        return QJsonObject{{QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError()) + err.errorString()}};
    return doc.object();
}

LibreOffice::LibreOffice() = default;

std::vector<QStringList> LibreOffice::sheetsAsCsv(const QString& path, QString* error)
{
    const QString out = m_dir.filePath(QStringLiteral("csv"));
    // Every CSV found in this folder counts as a sheet, so those of an earlier call must go first.
    // The profile beside it is kept and used again by later calls.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QProcess p;
    // 44 comma, 34 quote, 76 UTF-8, from row 1, cells as shown; the last -1: every sheet to a file of its own.
    p.start(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("perfil"))).toString(),
             QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"),
             QStringLiteral("--outdir"), out, path});
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        if (error)
            *error = QStringLiteral("soffice no terminó");
        return {};
    }
    QStringList files = QDir(out).entryList({QStringLiteral("*.csv")}, QDir::Files);
    // Failure is judged by the absence of CSV files, and the reason is taken from whatever soffice
    // printed.
    if (files.isEmpty()) {
        if (error)
            *error = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return {};
    }
    // "name-Hoja1.csv", "name-Hoja2.csv", ... (one sheet: "name.csv")
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        // Shorter names come first, so "x-Hoja2.csv" precedes "x-Hoja10.csv"; plain alphabetical
        // order would put 10 before 2.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    std::vector<QStringList> sheets;
    for (const QString& f : files) {
        QString text = QString::fromUtf8(readFile(QDir(out).filePath(f)));
        // Without this the final line break would add an empty line: "a\nb\n" gives two entries,
        // not three. An empty file still gives one empty entry.
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        sheets.push_back(text.split(QLatin1Char('\n')));
    }
    return sheets;
}

} // namespace brevant::test
