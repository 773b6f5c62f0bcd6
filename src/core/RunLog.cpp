/*
 * Collects log lines in memory, ends each with a time stamp unless it was added raw, and writes
 * them out encoded by ansi::encode with CR LF ends. saveTo rewrites a file whole, while
 * saveKeepingHistory moves the older files once and from then on only appends. Both read m_lines;
 * m_saved is an index into that list, so code that empties the list must adjust the index too.
 */
#include "core/RunLog.h"

#include "core/Ansi.h"
#include "core/Error.h"
#include "core/Helpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>

namespace brevant {

RunLog::RunLog() = default;

QString RunLog::timestamp(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    const QTime t = when.time();
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0 && t.msec() == 0)
        return date;
    // The long time format without the time-zone name, as the regional long time shows it.
    QString fmt = locale.timeFormat(QLocale::LongFormat);
    fmt.remove(QLatin1Char('t'));
    return date + QLatin1Char(' ') + locale.toString(t, fmt.trimmed());
}

QString RunLog::stamp()
{
    // Formatting (and even the local-time conversion) per line would dominate; the text changes once a
    // second, and midnight exactly can only fall on a whole second, which is always formatted afresh.
    const qint64 ms = m_clock ? m_clock().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    // 1700000000250 ms gives second 1700000000, so a line at ...750 takes the cached text, while
    // one at ...000 is formatted again.
    const qint64 second = ms / 1000;
    if (second == m_cachedSecond && ms % 1000 != 0)
        return m_cachedStamp;
    const QDateTime now = m_clock ? m_clock() : QDateTime::fromMSecsSinceEpoch(ms);
    m_cachedStamp = timestamp(now);
    // Exact midnight yields the date alone, which must not serve the rest of that second; -1
    // matches no current second, so the next line is formatted afresh.
    m_cachedSecond = (now.time().msecsSinceStartOfDay() == 0) ? -1 : second;
    return m_cachedStamp;
}

void RunLog::EscribeLog(const QString& message)
{
    if (m_lines.size() > 5000) {
        m_lines.clear();
        // The saved lines stay in the file, so the next save has to append from index 0 of the
        // emptied list. A value of -1 is kept, because the first save must still move the older
        // files.
        if (m_saved > 0)
            m_saved = 0;
    }
    const QString s = stamp();
    QString line;
    line.reserve(message.size() + 1 + s.size());
    line += message;
    line += QLatin1Char(' ');
    line += s;
    if (m_echo)
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    m_lines.append(std::move(line));
}

void RunLog::appendRaw(const QString& line)
{
    if (m_echo)
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    m_lines.append(line);
}

void RunLog::saveTo(const QString& path) const
{
    QByteArray out;
    for (const QString& l : m_lines) {
        out += ansi::encode(l);
        out += "\r\n";
    }
    writeWholeFile(path, out, QStringLiteral("el log"));
}

QString RunLog::historyFile(const QString& path, int n)
{
    if (n == 0)
        return path;
    const QFileInfo fi(path);
    const QString suffix = fi.suffix();
    // LOG.txt with n = 2: 7 - 3 - 1 leaves LOG, and the result is LOG.2.txt. A name without a
    // suffix just gets .2 at its end.
    const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return base + QLatin1Char('.') + QString::number(n) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

void RunLog::saveKeepingHistory(const QString& path, int keep)
{
    QByteArray out;
    const auto encode = [&](qsizetype from) {
        for (qsizetype i = from; i < m_lines.size(); ++i) {
            out += ansi::encode(m_lines[i]);
            out += "\r\n";
        }
    };
    if (m_saved < 0) {
        if (QFileInfo::exists(path)) {
            QFile::remove(historyFile(path, keep));
            // Goes from the oldest down so that each target name is already free, as QFile::rename
            // does not overwrite. With keep = 3, file 3 is removed, then 2 becomes 3, 1 becomes 2
            // and the file itself becomes 1; gaps are skipped.
            for (int n = keep - 1; n >= 0; --n)
                if (QFileInfo::exists(historyFile(path, n)) && !QFile::rename(historyFile(path, n), historyFile(path, n + 1)))
                    throw Error(QStringLiteral("No se pudo guardar el log anterior %1 como %2").arg(historyFile(path, n), historyFile(path, n + 1)));
        }
        encode(0);
        writeWholeFile(path, out, QStringLiteral("el log"));
    } else {
        encode(m_saved);
        if (!out.isEmpty()) {
            QFile f(path);
            if (!f.open(QIODevice::Append) || f.write(out) != out.size() || !f.flush())
                throw Error(QStringLiteral("No se pudo escribir el log ") + path + QStringLiteral(": ") + f.errorString());
        }
    }
    // Set last: a save that throws leaves the count unchanged, so the next call starts at the same
    // line.
    m_saved = m_lines.size();
}

QString RunLog::defaultFile()
{
    const QByteArray env = qgetenv("BREVANT_LOGFILE");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QCoreApplication::applicationDirPath() + QStringLiteral("/LogBrevantInvoice.txt");
}

} // namespace brevant
