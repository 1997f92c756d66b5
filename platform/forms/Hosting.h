// Hosting.h - controls that are components: the property bag, user controls
// (`ctlLookup`, `ctlList`) and hosted ActiveX controls on a form.
//
// Exports: PropertyBag, UserControl, HostedControl, ControlSite,
// ActiveXHost, kMiscInvisibleAtRuntime.
//
// A hosted control is set up in a fixed order when its form loads: the
// client site first, then the ambient properties are available, then its
// property exchange is loaded from the saved bag, then a fresh control gets
// the reset-state notification. A control visible at run time gets a child
// window of the form; one whose status has the invisible-at-run-time bit
// (0x400: 0x20491) gets none (0). Every step, each ambient read and each
// set-modified notice is recorded (Log). Events a component raises from
// another thread reach the form through PostToUi, on the UI thread.
//
// A host takes its component either as a C++ object or by ProgID: then it
// creates the class (com::CreateObject, from its module), takes the object's
// HostedControl face (com::QueryInterface) and holds the object's reference
// for as long as the host lives, as a container holds the controls it sited.
#pragma once

#include "platform/forms/Control.h"
#include "platform/vb/Variant.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::forms {

inline constexpr unsigned kMiscInvisibleAtRuntime = 0x400;

// Saved properties of a control, by name (case-insensitive).
class PropertyBag {
public:
    // The saved value, or `defaultValue` when none was saved.
    vb::Variant ReadProperty(const std::string& name, const vb::Variant& defaultValue = {}) const;
    // Saves `value` only when it differs from `defaultValue`; a default value
    // removes what was saved.
    void WriteProperty(const std::string& name, const vb::Variant& value, const vb::Variant& defaultValue = {});
    bool Has(const std::string& name) const;
    std::vector<std::string> Names() const;

private:
    std::map<std::string, vb::Variant> values_;   // upper-cased names
};

// A user control: a control written in the system itself, with a property
// bag read at load (InitProperties for a new instance, ReadProperties
// otherwise) and written by SaveProperties.
class UserControl : public Control {
public:
    UserControl(Form* form, std::string name, std::string kind, int index = -1);
    // The design-time bag the form saved (null: a new instance).
    void DesignBag(std::shared_ptr<PropertyBag> bag) { design_ = std::move(bag); }
    // Writes the properties (WriteProperties) into a fresh bag.
    PropertyBag SaveProperties();
    // The names given to PropertyChanged since load.
    const std::vector<std::string>& ChangedProperties() const { return changed_; }
    int ScaleWidth() const { return Width(); }
    int ScaleHeight() const { return Height(); }
    // The ambient font: the container's font name and size.
    std::string AmbientFontName() const;
    double AmbientFontSize() const;

    void OnLoaded() override;
    void ResetToDefaults() override;
    // The hidden form holding the control's constituent controls (null when
    // it draws none), and the constituent its own focus is on, for a window
    // back end that draws the control as its parts.
    virtual Form* PartsForm() { return nullptr; }
    virtual Control* FocusedPart() { return nullptr; }

protected:
    virtual void UserControl_InitProperties() {}
    virtual void UserControl_ReadProperties(const PropertyBag& bag) { (void)bag; }
    virtual void UserControl_WriteProperties(PropertyBag& bag) { (void)bag; }
    virtual void UserControl_Resize() {}
    // Tells the container that a property changed (its bag is out of date).
    void PropertyChanged(const std::string& name) { changed_.push_back(name); }
    // Resizing raises UserControl_Resize.
    void Resized();

private:
    std::shared_ptr<PropertyBag> design_;
    std::vector<std::string> changed_;
};

class ControlSite;

// What a hosted component offers its host.
class HostedControl {
public:
    virtual ~HostedControl() = default;
    // The miscellaneous status bits (0x20191 visible, 0x20491 invisible).
    virtual unsigned MiscStatus() const = 0;
    virtual void SetClientSite(ControlSite* site) = 0;
    // Loads the property exchange from the saved bag.
    virtual void LoadProperties(const PropertyBag& bag) = 0;
    // The reset-state notification a fresh control gets.
    virtual void OnResetState() {}
    // A message for the child window the form gave the control.
    virtual LResult OnWindowMessage(const Msg& msg) { (void)msg; return 0; }
    // The component's automation face (for calls by name).
    virtual vb::ObjectRef Dispatch() { return vb::ObjectRef(); }
};

// The host's side, as the component sees it.
class ControlSite {
public:
    virtual ~ControlSite() = default;
    // "UserMode" (True), "DisplayName", "Font" (name), "ForeColor",
    // "BackColor", "LocaleID" (1033); Empty for others.
    virtual vb::Variant Ambient(const std::string& name) = 0;
    // The component's set-modified notice (recorded).
    virtual void OnSetModified() = 0;
    // The child window the form gave the control (0 when invisible).
    virtual Hwnd Window() = 0;
    // Runs `event` on the UI thread (from any thread): how a component's
    // events reach the form's handlers.
    virtual void PostToUi(std::function<void()> event) = 0;
};

class ActiveXHost : public Control, public ControlSite {
public:
    // `progId` is the kind; `control` the component, set up when the form loads.
    ActiveXHost(Form* form, std::string name, std::string progId, std::shared_ptr<HostedControl> control, int index = -1);
    // Creates the component of `progId` now. Raises 429 when the class cannot
    // be created (or the error its initialise raised), and 430 when the object
    // is no control (it lacks the HostedControl face).
    ActiveXHost(Form* form, std::string name, std::string progId, int index = -1);
    ~ActiveXHost() override;
    // The saved bag (what the form file held).
    void SavedProperties(PropertyBag bag) { saved_ = std::move(bag); }
    HostedControl& Object() { return *control_; }
    // The component object created by ProgID (null for a C++ component).
    const vb::ObjectRef& ComObject() const { return object_; }
    const std::vector<std::string>& Log() const { return log_; }

    vb::Variant Ambient(const std::string& name) override;
    void OnSetModified() override;
    Hwnd Window() override { return window_; }
    void PostToUi(std::function<void()> event) override;

    void OnLoaded() override;
    void OnUnload() override;
    LResult WindowMessage(const Msg& msg) override { return control_->OnWindowMessage(msg); }

private:
    vb::ObjectRef object_;   // the reference held on a component created by ProgID
    std::shared_ptr<HostedControl> control_;
    PropertyBag saved_;
    std::vector<std::string> log_;
    Hwnd window_ = 0;
    bool fresh_ = true;
};

} // namespace vx::forms
