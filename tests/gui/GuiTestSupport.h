#pragma once
// Acting on the modal window a call is about to show: the action runs once the window is up.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace brevant::test {

template <class W>
void whenOpens(std::function<void(W&)> action)
{
    auto* wait = new QTimer(qApp);
    wait->setInterval(10);
    QObject::connect(wait, &QTimer::timeout, wait, [wait, action] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w)
            return;
        wait->stop();
        wait->deleteLater();
        // Keys go where an operator's would: to the active window.
        w->activateWindow();
        QApplication::setActiveWindow(w);
        action(*w);
        // A window the action left open would hang the test.
        QPointer<W> isOpen(w);
        QTimer::singleShot(3000, qApp, [isOpen] {
            if (isOpen && isOpen->isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                isOpen->reject();
            }
        });
    });
    wait->start();
}

} // namespace brevant::test
