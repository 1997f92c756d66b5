// ctlLookup.h - the lookup control ("EFT.ctlLookup"): a field that shows the
// description of an item chosen elsewhere and keeps the item's identifier
// behind it.
//
// Exports: ctlLookup.
//
// Model. The control holds no list. When the operator asks for one (the
// inner combo's drop-down button or F4) it raises LookupRequest; the host
// window lets the operator choose in a window of its own and hands the
// identifier and description back through Load. Delete in the field clears
// the choice. Its one inner control, TDBText1 (the vendor lookup combo),
// sits on a surface of the control's own, so the host window's Controls do
// not list it; keys the host window's focus gives the control reach
// TDBText1.
//
// Inner combo events: its Change (the operator editing the text) raises
// Change, its DropDownRequest and F4Request raise LookupRequest, and its
// KeyDown with Delete (46) runs Clear. While the control itself writes the
// text (Load, Clear, Font) the inner Change is not passed on, so each of
// those raises Change once.
//
// Saved properties: "Enabled" (TDBText1's enabled state, default True),
// "LookupFont" (TDBText1's font, default the ambient font) and
// "SuppressTabKey" (default False); a value equal to its default is not
// stored. The identifier and the text are not saved.
//
// Enabled, BackColor and hWnd are TDBText1's; the control itself stays
// enabled and keeps its own window. The public class "EFT.ctlLookup" made
// by ProgID is one instance on a surface of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/forms/CommonControls.h"
#include "platform/forms/ControlSurface.h"
#include "platform/forms/Form.h"
#include "platform/forms/Hosting.h"

namespace vx::eft {

class ctlLookupSurface;

class ctlLookup : public forms::SurfaceControl<ctlLookupSurface> {
public:
    ctlLookup(forms::Form* form, std::string name, int index = -1);
    ~ctlLookup() override;

    // The inner combo.
    forms::LookupCombo& TDBText1();
    const forms::LookupCombo& TDBText1() const;

    // Identifier 0, text ""; raises Change.
    void Clear();
    // The current identifier (0 when nothing is chosen).
    std::int32_t ID() const { return mlngID_; }
    // TDBText1's text.
    std::string text() const;
    // TDBText1's dispatch face.
    vb::ObjectRef DBText();
    // Identifier := `lngID`, text := `strDescription` without leading and
    // trailing blanks; raises Change; then, unless SuppressTabKey is set,
    // sends "{TAB}" so that the host window's focus moves on.
    void Load(std::int32_t lngID, const std::string& strDescription);
    // TDBText1's enabled state; writing marks "Enabled" changed.
    bool Enabled() const;
    void Enabled(bool blnEnabled);
    // TDBText1's font as a new font object; writing takes the name, size
    // and boldness of any font object (91 for Nothing) and marks
    // "LookupFont" changed.
    vb::ObjectRef LookupFont() const;
    void LookupFont(const vb::ObjectRef& font);
    void SuppressTabKey(bool blnSuppress) { mflagSuppressTabKey_ = blnSuppress; }
    bool SuppressTabKeyValue() const { return mflagSuppressTabKey_; }
    // TDBText1's window handle.
    std::int32_t hWnd();
    // TDBText1's back colour; writing raises Change.
    std::int32_t BackColor() const;
    void BackColor(std::int32_t lngColour);
    // TDBText1's font; writing also sets the text to the font's name, " - "
    // and its size, and raises Change (91 for Nothing).
    vb::ObjectRef Font() const { return LookupFont(); }
    void Font(const vb::ObjectRef& font);

    forms::Event<> LookupRequest;
    forms::Event<> Change;

    bool TakesFocus() const override { return true; }
    bool HandleKey(int keyCode, int shift) override;
    void HandleChar(int keyAscii) override;
    void ResetToDefaults() override;
    const com::MemberTable* OwnMembers() const override;
    const com::MemberTable* OwnEvents() const override;

protected:
    void UserControl_InitProperties() override;
    void UserControl_ReadProperties(const forms::PropertyBag& bag) override;
    void UserControl_WriteProperties(forms::PropertyBag& bag) override;
    void UserControl_Resize() override;

private:
    friend class ctlLookupSurface;

    void TDBText1_Change();
    void TDBText1_DropDownRequest();
    void TDBText1_F4Request();
    void TDBText1_KeyDown(int& KeyCode, int Shift);
    // Sets TDBText1's text without passing its Change on.
    void WriteText(const std::string& strText);
    // The ambient font as a font object.
    vb::ObjectRef AmbientFont() const;

    std::int32_t mlngID_ = 0;
    bool mflagSuppressTabKey_ = false;
    bool writingText_ = false;
};

} // namespace vx::eft
