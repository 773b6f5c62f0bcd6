#pragma once
// Long runs go to a worker thread so the windows keep painting and answering; whatever the run
// asks of the windows comes back to their thread.
#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace brevant {

// True on the thread of the application's windows (or when there is no application).
inline bool inWindowsThread()
{
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs f on the windows' thread and waits for its result (directly when already there); what f
// throws is thrown here.
template <class F>
std::invoke_result_t<F&> inWindows(F&& f)
{
    using R = std::invoke_result_t<F&>;
    if (inWindowsThread())
        return f();
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> r{};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                if constexpr (std::is_void_v<R>)
                    f();
                else
                    r.emplace(f());
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<R>)
        return std::move(*r);
}

// Runs f on a worker thread while this thread goes on serving its events (windows repaint, timers
// fire, the questions f asks are shown); returns when f has ended and throws what f threw.
void runInThread(const std::function<void()>& f);

} // namespace brevant
