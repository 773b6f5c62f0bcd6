/*
 * Asks the prompt interface for a record's key, offering an empty set when there is no DataSource;
 * an empty key counts as no choice.
 */
#include "core/ComboSeleccion.h"

#include "core/RecordSet.h"

namespace brevant {

bool TComboSeleccion::Execute(Prompts& prompts)
{
    MaestroKey.clear();
    MemoryRecordSet none(QStringLiteral("Ninguno"), {});
    const std::optional<QString> key = prompts.pickRecord(*this, DataSource ? *DataSource : none);
    MaestroKey = key.value_or(QString());
    return !MaestroKey.isEmpty();
}

} // namespace brevant
