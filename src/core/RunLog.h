#pragma once
// The run log: lines in memory, written to a file at shutdown (the earlier files kept beside it).
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace brevant {

class RunLog {
public:
    using Clock = std::function<QDateTime()>;

    RunLog();

    // Empties the list when it holds more than 5000 lines, then appends message + " " + timestamp.
    void EscribeLog(const QString& message);
    // Appends a line as given, without the timestamp (the QR handler writes its own).
    void appendRaw(const QString& line);

    const QStringList& lines() const { return m_lines; }
    qsizetype size() const { return m_lines.size(); }

    // Writes every line, CR LF, 8-bit code page, no BOM; replaces the file. Throws Error on failure.
    void saveTo(const QString& path) const;
    // The process's log file with its history: the first save of this log moves the earlier files
    // along (path -> NAME.1.txt ... NAME.<keep>.txt, the oldest dropped) and writes the file anew;
    // each later save appends what was logged since. Throws Error on failure.
    void saveKeepingHistory(const QString& path, int keep = 10);
    // NAME.n.ext of NAME.ext (n = 0: the file itself).
    static QString historyFile(const QString& path, int n);

    // Program folder + "/LogBrevantInvoice.txt" (BREVANT_LOGFILE overrides it, e.g. for unattended runs).
    static QString defaultFile();

    // Regional short date + " " + long time; the time and its blank are left out at exactly midnight.
    static QString timestamp(const QDateTime& when);

    // Echo every line to standard error as it is written (-v).
    void setEcho(bool echo) { m_echo = echo; }
    // Where the time of each line comes from; unset: the current time.
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    QString stamp();

    QStringList m_lines;
    qsizetype m_saved = -1; // lines already in the file of saveKeepingHistory; -1 before its first save
    bool m_echo = false;
    Clock m_clock;
    qint64 m_cachedSecond = -1;
    QString m_cachedStamp;
};

} // namespace brevant
