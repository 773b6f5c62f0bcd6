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
void cuandoAbra(std::function<void(W&)> accion)
{
    auto* espera = new QTimer(qApp);
    espera->setInterval(10);
    QObject::connect(espera, &QTimer::timeout, espera, [espera, accion] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w)
            return;
        espera->stop();
        espera->deleteLater();
        // Keys go where an operator's would: to the active window.
        w->activateWindow();
        QApplication::setActiveWindow(w);
        accion(*w);
        // A window the action left open would hang the test.
        QPointer<W> abierta(w);
        QTimer::singleShot(3000, qApp, [abierta] {
            if (abierta && abierta->isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                abierta->reject();
            }
        });
    });
    espera->start();
}

} // namespace brevant::test
