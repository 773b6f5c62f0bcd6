#pragma once
// The shape of the CFDI flat record: the header `ClientDataSetXML` and its nested tables.
// Report templates and the transformation bind to these names; keep the order.
#include "core/RecordSet.h"

#include <vector>

namespace brevant::cfdi {

// Every header field, the four calculated ones first, the four tables last.
const std::vector<FieldDef>& headerFields();

// Shapes fixed by the record (the packet cannot change them).
std::vector<FieldDef> conceptFields(std::vector<FieldDef> aduana);
std::vector<FieldDef> partFields();            // ClientDataSet1
std::vector<FieldDef> partCustomsFields();     // ClientDataSet2

// Shapes the transformation may declare; these are used when its packet declares none.
std::vector<FieldDef> defaultCustomsFields();   // Concepto/InformacionAduanera
std::vector<FieldDef> defaultWithholdingFields();
std::vector<FieldDef> defaultTransferFields();
std::vector<FieldDef> defaultMgw10010Fields();

// Width of the calculated string fields.
inline constexpr int StringWidth = 99999;

} // namespace brevant::cfdi
