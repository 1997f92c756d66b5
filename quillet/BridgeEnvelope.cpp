// BridgeEnvelope.cpp - the request envelope from the element tree and copy-out.
#include "quillet/BridgeEnvelope.h"

#include "quillet/CXmlDocument.h"
#include "quillet/PropertyMapping.h"
#include "quillet/QuilletState.h"

namespace vx::quillet {

std::string BuildEnvelope(const QuilletProperties& properties, std::string& debugTrace) {
    CXmlDocument document;
    CXmlElement& root = document.Root();
    root.SetName("MERROW_BRIDGE");
    root.ChildAt(root.AddChild("MERROW_SOURCE")).SetText("POS");
    root.ChildAt(root.AddChild("MERROW_DESTINATION")).SetText("EFTPOS");
    CXmlElement& method = root.ChildAt(root.AddChild("MERROW_METHOD"));
    // The element takes its name from the last traced method, so the control must trace a call
    // before it builds the envelope for it.
    CopyOut(properties, method.ChildAt(method.AddChild(ModuleState().lastMethod)));
    if (!debugTrace.empty()) root.ChildAt(root.AddChild("ACTIVEX_DEBUG")).SetText(debugTrace);
    // The trace is gone from here on, even if the caller then fails to send the text.
    debugTrace.clear();
    return document.WriteDocument();
}

} // namespace vx::quillet
