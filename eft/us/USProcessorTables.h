// USProcessorTables.h - the fixed tables of the US card processors and the
// texts of the address-verification (AVS) and card-verification-value
// (CVV2) result codes that the US exchange classes answer with.
//
// Exports: ProcessorRow, CreditProcessorRows, DebitProcessorRows,
// ProcessorItemText, FillProcessorCombo, PCChargeAVSText, PCChargeCVV2Text,
// ICVerifyAVSText.
//
// Model. A processor row is (Index, Code, Name): Index is the row's place
// counted from 0, Code a 4-character text padded on the right with blanks
// ("CES ", "NB  "), Name the company as the operator sees it (spelled as
// the processor list has always spelled it, "Sytems" included). The
// configuration stores a processor as its Index; the request sends its Code.
// The two AVS tables differ on purpose: PC Charge's texts are short, those
// of ICVerify's answer analysis are its own longer wording. PC Charge's
// codes are looked up without regard to case, ICVerify's answer letters as
// they stand; an unknown code gives "".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vb/ObjectRef.h"

namespace vx::eft {

struct ProcessorRow {
    std::int16_t Index = 0;
    std::string Code;   // always 4 characters
    std::string Name;
};

// The 23 credit-card processors, in Index order.
const std::vector<ProcessorRow>& CreditProcessorRows();
// The 7 debit-card processors, in Index order.
const std::vector<ProcessorRow>& DebitProcessorRows();

// A combo box item: Name, "(", Code with its blanks, ")".
std::string ProcessorItemText(const ProcessorRow& row);

// Clears the combo box `combo` (any list control, late-bound), adds one item
// per row at the position of its Index and selects the row whose Index is
// `selected`; no row of that index leaves nothing selected. Errors of the
// control reach the caller.
void FillProcessorCombo(const vb::ObjectRef& combo, const std::vector<ProcessorRow>& rows, std::int16_t selected);

// PC Charge's AVS and CVV2 texts.
std::string PCChargeAVSText(const std::string& code);
std::string PCChargeCVV2Text(const std::string& code);
// ICVerify's AVS texts.
std::string ICVerifyAVSText(const std::string& code);

} // namespace vx::eft
