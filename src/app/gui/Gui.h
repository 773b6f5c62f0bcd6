#pragma once
#include <memory>

class QApplication;
class QCoreApplication;

namespace brevant {
int runGui(int argc, char** argv);
// Name and language of the desktop application: Qt's standard texts in Spanish.
void prepareApplication(QApplication& app);
// The application object of a command that opens windows (capturas).
std::unique_ptr<QCoreApplication> applicationWithWindows(int& argc, char** argv);
}
