#include "report/ScriptWatchdog_p.h"

#include <QJSEngine>

#include <chrono>
#include <cstdio>

#include <unistd.h>

namespace brevant::report {
namespace {

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Resident bytes of this process; 0 where the platform does not say.
long long residentBytes()
{
#ifdef Q_OS_LINUX
    long long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
#else
    return 0;
#endif
}

} // namespace

ScriptWatchdog::ScriptWatchdog(QJSEngine& engine, int limitMs, int memoryMb)
    : m_engine(engine), m_limitMs(limitMs), m_memoryBytes(memoryMb > 0 ? (long long)memoryMb * 1024 * 1024 : 0)
{
    m_engine.setInterrupted(false);
    m_thread = std::thread([this] { watch(); });
}

ScriptWatchdog::~ScriptWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_engine.setInterrupted(false);
}

void ScriptWatchdog::restart(int limitMs, int memoryMb)
{
    m_limitMs = limitMs;
    m_memoryBytes = memoryMb > 0 ? (long long)memoryMb * 1024 * 1024 : 0;
    m_spentNs = 0;
    m_reason = 0;
    m_engine.setInterrupted(false);
}

ScriptWatchdog::Running::Running(ScriptWatchdog& w) : m_w(w)
{
    ++m_w.m_calls;
    m_w.m_callStartNs = nowNs();
}

ScriptWatchdog::Running::~Running()
{
    m_w.m_spentNs += nowNs() - m_w.m_callStartNs.exchange(0);
}

QString ScriptWatchdog::exceeded() const
{
    switch (m_reason.load()) {
    case 1: return QStringLiteral("el límite de tiempo de %1 ms").arg(m_limitMs);
    case 2: return QStringLiteral("el límite de memoria de %1 MB").arg(m_memoryBytes.load() / (1024 * 1024));
    default: return {};
    }
}

void ScriptWatchdog::watch()
{
    // A script that allocates without bound grows by gigabytes a second: look often.
    const auto step = std::chrono::milliseconds(10);
    unsigned seenCall = 0;
    long long baseBytes = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        m_wake.wait_for(lock, step, [this] { return m_stop; });
        if (m_stop)
            break;
        const long long start = m_callStartNs;
        if (start == 0 || m_reason)
            continue; // nothing runs, or it was stopped already: nothing to bound
        int reason = 0;
        if (m_limitMs > 0 && m_spentNs + (nowNs() - start) > (long long)m_limitMs * 1000000)
            reason = 1;
        if (!reason && m_memoryBytes > 0) {
            const unsigned call = m_calls;
            const long long resident = residentBytes();
            if (call != seenCall) {
                // The first look at a run: what it may grow from.
                seenCall = call;
                baseBytes = resident;
            } else if (resident - baseBytes > m_memoryBytes) {
                reason = 2;
            }
        }
        if (reason) {
            m_reason = reason;
            m_engine.setInterrupted(true); // safe from another thread; the script stops at its next step
        }
    }
}

} // namespace brevant::report
