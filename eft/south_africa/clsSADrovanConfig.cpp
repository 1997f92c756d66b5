// clsSADrovanConfig.cpp - the South-African configuration record (see
// clsSADrovanConfig.h).
#include "eft/south_africa/clsSADrovanConfig.h"

#include "eft/EftModule.h"
#include "eft/data/ProjectConfiguration.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Moves two provider switches between an options document and the shared objects. Load fetches the
// text of the provider's row and passes it to LoadObject, which parses it and writes into
// gobjDrovanConfig by member name; LoadXML goes the other way, from gobjDrovanExch's values to
// text. Both work through the one clsXML helper in xml_, which keeps state between calls:
// LoadObject sets its parent node and LoadXML its document before using it.
com::ClassInfo Describe() {
    return com::DescribeClass<clsSADrovanConfig>(
        EftRegistration(kSADrovanConfigProgId, "{8D41C6A2-0B7E-4F35-9A62-C13E75B0D9F4}"),
        {com::GuidOf("{3F9A0E57-C2D8-4B16-A47E-90B5D16C2E83}")});
}
VX_EFT_CLASS(Describe);

} // namespace

clsSADrovanConfig::clsSADrovanConfig() : xml_(vb::MakeObject<clsXML>()) {}

const com::MemberTable& clsSADrovanConfig::Members() {
    using T = clsSADrovanConfig;
    // LoadObject passes these two property names to com::Let as text, so renaming one here without
    // the other compiles but breaks the load at run time.
    static const com::MemberTable table = com::MemberTableBuilder<T>("clsSADrovanConfig")
                                              .Property("EnableBudgetPeriod", &T::EnableBudgetPeriod)
                                              .Property("EnablePreAuthCode", &T::EnablePreAuthCode)
                                              .Method("Load", &T::Load)
                                              .Method("LoadObject", &T::LoadObject)
                                              .Method("LoadXML", &T::LoadXML)
                                              .Build();
    return table;
}

bool clsSADrovanConfig::Load() {
    try {
        // LoadObject catches vb::VbError itself, so False comes from a failed read; a text that
        // does not parse still gives True.
        LoadObject(ReadProjectOptions(kSADrovanProviderId));
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

void clsSADrovanConfig::LoadObject(const std::string& strXML) {
    try {
        const xml::DocumentPtr document = xml::DOMDocument::Create();
        // With async off, loadXML finishes parsing before the next line asks for the root element.
        document->async(false);
        document->loadXML(strXML);
        const xml::NodePtr root = document->documentElement();
        if (!root) return;
        xml_->xmlParentNode = root;
        const xml::NodePtr section = xml_->XMLChild("SADrovan");
        if (!section) return;
        // The two XMLString reads below look under this node, not under the root.
        xml_->xmlParentNode = section;
        // The texts are converted as the original converted them: an empty
        // text (a missing element) is no number and ends the reading here.
        const std::int16_t budget = vb::CInt(vb::Variant(xml_->XMLString("BudgetPeriod")));
        // Stored before the second text is converted: with "1" and "abc" the budget switch becomes
        // 1 and the other keeps its value. CInt also refuses numbers beyond 16 bits, such as
        // 40000.
        com::Let(gobjDrovanConfig, "EnableBudgetPeriod", vb::Variant(budget));
        const std::int16_t preAuth = vb::CInt(vb::Variant(xml_->XMLString("PreAuthCode")));
        com::Let(gobjDrovanConfig, "EnablePreAuthCode", vb::Variant(preAuth));
        xml_->xmlParentNode = root;
    } catch (const vb::VbError&) {
        // Ends silently, as the original's reader did.
    }
}

std::string clsSADrovanConfig::LoadXML() {
    const xml::DocumentPtr document = xml::DOMDocument::Create();
    xml_->xmlDocument = document;
    const xml::NodePtr configuration = xml_->Node("Configuration");
    document->appendChild(configuration);
    const xml::NodePtr section = xml_->Node("SADrovan");
    configuration->appendChild(section);
    const vb::Variant budget = com::Get(gobjDrovanExch, "EnableBudgetPeriod");
    const vb::Variant preAuth = com::Get(gobjDrovanExch, "EnablePreAuthCode");
    section->appendChild(xml_->Element("BudgetPeriod", vb::CStr(budget)));
    section->appendChild(xml_->Element("PreAuthCode", vb::CStr(preAuth)));
    // The text is taken from the element, not from the document around it.
    return configuration->xml();
}

} // namespace vx::eft
