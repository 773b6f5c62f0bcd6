#pragma once

namespace brevant {
int runGui(int argc, char** argv);
}
