// SelectListLayout.cpp - the shared layout of the journal viewer's pick
// lists (see SelectListLayout.h).
#include "eft/receipts/SelectListLayout.h"

namespace vx::eft {

// Places the controls of a pick-list dialog from its width alone; each control's coordinates are
// relative to the panel named as its container.
void LayOutSelectList(forms::Form& form, std::int32_t width, forms::Elastic& EstMain, ctlList& list,
                      forms::Elastic& ElasticOne3, forms::CommandButton& cmdOK, forms::CommandButton& cmdCancel,
                      forms::CommandButton& cmdHelp) {
    const std::int32_t inner = width - 120;
    form.Width(width);
    form.Height(5400);
    EstMain.Move(0, 0, inner, 4300);
    list.Move(120, 120, inner - 240, 4060);
    list.Container(&EstMain);
    ElasticOne3.Move(0, 4300, inner, 600);
    cmdOK.Caption("&OK");
    // Each button starts 1470 further right than the one before. For a width of 6000 they start at
    // 1320, 2790 and 4260, and Help ends at 5595, inside the 5880-wide panel.
    cmdOK.Move(width - 4680, 120, 1335, 375);
    cmdOK.Container(&ElasticOne3);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(width - 3210, 120, 1335, 375);
    cmdCancel.Cancel(true);
    cmdCancel.Container(&ElasticOne3);
    cmdHelp.Caption("&Help");
    cmdHelp.Move(width - 1740, 120, 1335, 375);
    cmdHelp.Container(&ElasticOne3);
}

} // namespace vx::eft
