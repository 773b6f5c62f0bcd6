#include "app/gui/InThread.h"

#include <QDeadlineTimer>
#include <QEventLoop>

#include <memory>

namespace brevant {

void runInThread(const std::function<void()>& f)
{
    std::exception_ptr error;
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            f();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    thread->setObjectName(QStringLiteral("Corrida"));
    QEventLoop wait;
    // Queued: the quit waits in this thread's queue even when the run ends before exec() starts.
    QObject::connect(thread.get(), &QThread::finished, &wait, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    wait.exec();
    // The loop also ends when the application quits; the run may still ask the windows something,
    // so they keep being served until it has ended.
    while (!thread->wait(QDeadlineTimer(20)))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (error)
        std::rethrow_exception(error);
}

} // namespace brevant
