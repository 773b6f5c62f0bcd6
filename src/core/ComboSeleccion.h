#pragma once
// The two-column lookup picker: its properties, and Execute through the prompt interface, so that a
// headless run answers it like any other prompt.
#include "core/Prompts.h"

namespace brevant {

class Prompts;
class RecordSet;

class TComboSeleccion : public PickerSpec {
public:
    RecordSet* DataSource = nullptr; // the choices; not owned
    QString MaestroKey;              // key of the chosen record after Execute; empty when none

    // Shows the picker; true exactly when a record was chosen (its key is then in MaestroKey).
    bool Execute(Prompts& prompts);
};

} // namespace brevant
