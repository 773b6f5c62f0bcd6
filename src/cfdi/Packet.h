#pragma once
// The data packet the transformation produces and the flat record loads (docs/packet-format.md).
#include "core/RecordSet.h"

#include <QByteArray>
#include <memory>

typedef struct _xmlDoc xmlDoc;

namespace brevant::cfdi {

// Builds the header record (one row, nested tables filled) from a packet document.
// Throws XmlError when the packet does not fit the record.
std::unique_ptr<MemoryRecordSet> loadPacket(const xmlDoc* packet);
// The same from packet text (parsed without network, DTDs or entities).
std::unique_ptr<MemoryRecordSet> loadPacketText(const QByteArray& packet);

} // namespace brevant::cfdi
