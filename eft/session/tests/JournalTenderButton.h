// JournalTenderButton.h - the journal viewer's tender button, as the tender
// record windows' tests need it until the viewer itself exists: it runs the
// tender-details command of the host schema for one receipt and shows the
// list and the details windows as the viewer does.
#pragma once

#include <cstdint>
#include <string>

namespace vx::eft::testing {

// Runs gcmdGetTenderEntryDetails (gcmdGetTenderEntryDetailsPOS2009 on a VUR
// 2009 host) for `lngTransactionNumber`. No row: the response box "No
// tenders were found for this receipt". More than one row: frmTenderList
// shows them modally first. Then frmTenderInformation gets `strDevice`,
// shows the entry modally, and the recordset its variable then holds is
// closed when open. A run-time error shows the error box.
void PressTenderButton(std::int32_t lngTransactionNumber, const std::string& strDevice);

} // namespace vx::eft::testing
