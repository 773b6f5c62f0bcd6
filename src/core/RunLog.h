#pragma once
// The run log: lines in memory, written to a file at shutdown.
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
    // Program folder + "/LogBrevantInvoice.txt" (BREVANT_LOGFILE overrides, for tests and unattended runs).
    static QString defaultFile();

    // Regional short date + " " + long time; the time and its blank are left out at exactly midnight.
    static QString timestamp(const QDateTime& when);

    // Echo every line to standard error as it is written (-v).
    void setEcho(bool echo) { m_echo = echo; }
    // Tests pin the time.
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    QString stamp();

    QStringList m_lines;
    bool m_echo = false;
    Clock m_clock;
    qint64 m_cachedSecond = -1;
    QString m_cachedStamp;
};

} // namespace brevant
