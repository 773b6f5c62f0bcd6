#include "app/gui/EnHilo.h"

#include <QDeadlineTimer>
#include <QEventLoop>

#include <memory>

namespace brevant {

void ejecutaEnHilo(const std::function<void()>& f)
{
    std::exception_ptr error;
    const std::unique_ptr<QThread> hilo(QThread::create([&] {
        try {
            f();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    hilo->setObjectName(QStringLiteral("Corrida"));
    QEventLoop espera;
    // Queued: the quit waits in this thread's queue even when the run ends before exec() starts.
    QObject::connect(hilo.get(), &QThread::finished, &espera, &QEventLoop::quit, Qt::QueuedConnection);
    hilo->start();
    espera.exec();
    // The loop also ends when the application quits; the run may still ask the windows something,
    // so they keep being served until it has ended.
    while (!hilo->wait(QDeadlineTimer(20)))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (error)
        std::rethrow_exception(error);
}

} // namespace brevant
