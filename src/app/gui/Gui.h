#pragma once
#include <memory>

class QCoreApplication;

namespace brevant {
int runGui(int argc, char** argv);
// The application object of a command that opens windows (capturas).
std::unique_ptr<QCoreApplication> aplicacionConVentanas(int& argc, char** argv);
}
