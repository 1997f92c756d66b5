// SelectListLayout.h - the layout the journal viewer's two pick lists share
// (the batch list and the receipt list).
//
// Exports: LayOutSelectList.
//
// Model. A list dialog 5400 twips high: a panel on top holding the list, a
// panel of 600 below it holding OK, Cancel and Help, right-aligned 1335
// wide with 135 between them; Cancel is the dialog's cancel button. Only
// the width differs from one dialog to the other, and every position
// follows from it. Captions, handlers and the dialog's own caption stay
// with each dialog.
#pragma once

#include <cstdint>

#include "eft/console/ctlList.h"
#include "platform/forms/CommonControls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

namespace vx::eft {

// Sizes `form` to `width` twips and lays out its list panel `EstMain` with
// `list` on it, and its button panel `ElasticOne3` with the three buttons
// (captions "&OK", "&Cancel", "&Help"). Raises nothing of its own.
void LayOutSelectList(forms::Form& form, std::int32_t width, forms::Elastic& EstMain, ctlList& list,
                      forms::Elastic& ElasticOne3, forms::CommandButton& cmdOK, forms::CommandButton& cmdCancel,
                      forms::CommandButton& cmdHelp);

} // namespace vx::eft
