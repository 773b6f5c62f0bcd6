#pragma once
// Acting on the modal window a call is about to show: the action runs once the window is up.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace brevant::test {

template <class W>
void cuandoAbra(std::function<void(W&)> accion)
{
    auto intenta = std::make_shared<std::function<void()>>();
    *intenta = [accion, intenta] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            // Keys go where an operator's would: to the active window.
            w->activateWindow();
            QApplication::setActiveWindow(w);
            accion(*w);
            // A window the action left open would hang the test.
            QPointer<W> abierta(w);
            QTimer::singleShot(3000, [abierta] {
                if (abierta) {
                    ADD_FAILURE() << "the window stayed open";
                    abierta->reject();
                }
            });
            return;
        }
        QTimer::singleShot(10, *intenta);
    };
    QTimer::singleShot(0, *intenta);
}

} // namespace brevant::test
