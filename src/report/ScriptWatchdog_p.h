#pragma once
// Bounds a template's scripts: the script engine is interrupted when the evaluations run under the
// watchdog take longer together than its time limit, or when one of them grows the process by more
// than its memory bound. Not for use outside src/report.
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class QJSEngine;

namespace brevant::report {

class ScriptWatchdog {
public:
    // Starts watching at once; limitMs <= 0 or memoryMb <= 0 leaves that bound off.
    ScriptWatchdog(QJSEngine& engine, int limitMs, int memoryMb);
    // Stops watching and lets the engine run again.
    ~ScriptWatchdog();
    // Watches anew with these bounds (the next fill of a template), on the same thread.
    void restart(int limitMs, int memoryMb);
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    // While one lives, script runs and its time counts.
    class Running {
    public:
        explicit Running(ScriptWatchdog& w);
        ~Running();

    private:
        ScriptWatchdog& m_w;
    };

    // Empty while the bounds hold; afterwards the one that was passed ("el límite de tiempo de 10000 ms").
    QString exceeded() const;

private:
    void watch();

    QJSEngine& m_engine;
    std::atomic<int> m_limitMs;
    std::atomic<long long> m_memoryBytes;
    std::atomic<long long> m_spentNs{0};
    std::atomic<long long> m_callStartNs{0}; // 0 while no script runs
    std::atomic<unsigned> m_calls{0};
    std::atomic<int> m_reason{0}; // 0 none, 1 time, 2 memory
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace brevant::report
