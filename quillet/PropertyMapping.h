// PropertyMapping.h - the one table that binds bridge element names to the
// control's properties, and the two copies over it.
//
// Exports: MappingRow, MappingRows, kMappingRowCount, CopyOut, CopyIn,
// CentsText.
//
// 123 rows numbered from 0: row 0 is a placeholder ("Blank,,,,,,,", bound to
// ResponseText and never flagged) that keeps row numbers equal to DISPIDs,
// rows 1-120 are the properties (row 49 is unassigned), rows 121 "LineWidth"
// and 122 "ReceiptType" are module-wide receipt state that only copy-in
// fills. Names compare exactly, byte for byte.
//
// Copy-out writes the flagged rows into a request's method element: a text
// when not empty, a long or Boolean as "%i", an amount as its number of cents
// in the user's default locale without grouping (12.34 -> "1234", 0.125 ->
// "12.5"). Copy-in reads each child of a received element: a text decoded
// once more, a long from the integer the text begins with, a Boolean FALSE
// only for a text beginning with "0", an amount from that integer taken as
// cents (status valid). A long or amount whose text does not begin with a
// number leaves the field as it was. Copy-in sets no changed flag.
#pragma once

#include "quillet/CXmlElement.h"
#include "quillet/QuilletProperties.h"

#include <vector>

namespace vx::quillet {

inline constexpr int kMappingRowCount = 123;

struct MappingRow {
    int row;
    const char* name;     // null for the unassigned row 49
    PropertyKind kind;
};

const std::vector<MappingRow>& MappingRows();

void CopyOut(const QuilletProperties& properties, CXmlElement& target);
void CopyIn(QuilletProperties& properties, const CXmlElement& source);

// An amount as its number of cents, the way copy-out writes it; the request
// checks measure the same text.
std::string CentsText(vb::Currency value);

} // namespace vx::quillet
