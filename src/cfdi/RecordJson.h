#pragma once
// A record set as JSON: fields in the record's order, nested tables as arrays of rows.
#include <QByteArray>

namespace brevant {
class RecordSet;
}

namespace brevant::cfdi {

// The current record of set (with its nested tables) as one JSON object; the set's
// tables are walked, so their current records move.
QByteArray recordJson(RecordSet& set);

} // namespace brevant::cfdi
