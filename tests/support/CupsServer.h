#pragma once
// A private CUPS scheduler for one test program: its own configuration, spool and state in a
// temporary folder, listening only on a local socket there (never the system's scheduler), with
// cups-pdf queues. CUPS_SERVER points the program and libcups at it.
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace brevant::test {

class CupsServer {
public:
    CupsServer();  // starts cupsd; error() says why when it could not
    ~CupsServer(); // stops it
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    QString error() const { return m_error; }
    QString socket() const { return m_dir.filePath(QStringLiteral("run/cups.sock")); }
    QProcessEnvironment env() const;
    void applyToProcess() const;

    // A cups-pdf queue (optionally the default). Empty when done, else what failed.
    QString addPdfQueue(const QString& name, bool makeDefault = false);
    // The job's attributes as ipptool's Get-Job-Attributes prints them ("copies" -> "3").
    QMap<QString, QString> jobAttributes(int job) const;
    // Waits for the job to complete and gives back the PDF cups-pdf wrote for it (found by the job's
    // title and number in its output folder), or empty after the timeout. The caller removes it.
    QString waitForPdf(int job, const QString& title, int timeoutMs = 60000) const;
    // The document of a job as the scheduler received it (kept after the job is done). cups-pdf
    // re-distils what it prints, which leaves its text unreadable to pdftotext; this is the original.
    QString spooledDocument(int job) const;
    // The number of jobs the scheduler has seen (completed or not).
    int jobCount() const;

private:
    QString run(const QString& program, const QStringList& args, QString* out = nullptr) const;
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_error;
};

// Removes a file cups-pdf wrote (they land outside the test's folders) when the test ends.
struct RemoveOnExit {
    QString path;
    ~RemoveOnExit();
};

} // namespace brevant::test
