// clsVxCCConfig.cpp - the UK card configuration record and its registration.
#include "eft/uk_link/clsVxCCConfig.h"

#include "eft/EftModule.h"
#include "eft/data/ProjectConfiguration.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionStartup.h"

#include "platform/ado/Recordset.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Keeps the two UK card options and carries them between their stored XML text and memory. The two
// directions use different places: LoadObject parses the text and writes the fields of the shared
// gobjVxCCConfig, while LoadXML builds the text from the globals gintVxCC and gintIgnoreAddress.
// Neither updates the other side. Both work through the single xml_ helper, which must first be
// pointed at the node or document in hand.
std::int16_t gintVxCC = 0;
std::int16_t gintIgnoreAddress = 0;

void ResetVxCCConfigState() {
    gintVxCC = 0;
    gintIgnoreAddress = 0;
}

VX_EFT_STATE(ResetVxCCConfigState);

namespace {

com::ClassInfo Describe() {
    return com::DescribeClass<clsVxCCConfig>(EftRegistration(kVxCCConfigProgId, "{5A8A6720-6B77-4124-AD68-24AE4CFA2BAE}"),
                                             {com::GuidOf("{2B169683-3E2E-41A5-8C91-21E9BE35059B}")});
}

} // namespace

VX_EFT_CLASS(Describe);

clsVxCCConfig::clsVxCCConfig() : xml_(vb::MakeObject<clsXML>()) {}

// The names given here are what LoadObject uses to set the fields by late binding, so renaming a
// property breaks loading at run time rather than at compile time.
const com::MemberTable& clsVxCCConfig::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<clsVxCCConfig>("clsVxCCConfig")
                                              .Property("VxCC", &clsVxCCConfig::VxCC)
                                              .Property("IgnoreAddress", &clsVxCCConfig::IgnoreAddress)
                                              .Property("PostalCodeCaptionIndex", &clsVxCCConfig::PostalCodeCaptionIndex)
                                              .Method("Load", &clsVxCCConfig::Load)
                                              .Method("LoadObject", &clsVxCCConfig::LoadObject)
                                              .Method("LoadXML", &clsVxCCConfig::LoadXML)
                                              .Build();
    return table;
}

bool clsVxCCConfig::Load() {
    try {
        LoadObject(ReadProjectOptions(kUKProviderID));
        return true;
    } catch (const vb::VbError&) {
        // An error 91 or 6 raised inside LoadObject also ends here as False.
        return false;
    }
}

void clsVxCCConfig::LoadObject(const std::string& strXML) {
    const xml::DocumentPtr document = xml::DOMDocument::Create();
    document->async(false);
    document->loadXML(strXML);
    const xml::NodePtr root = document->documentElement();
    // A text that does not parse leaves the document without a root element, so the helper and the
    // shared instance stay untouched.
    if (!root) return;
    xml_->xmlParentNode = root;
    const xml::NodePtr section = xml_->XMLChild("UKSelvane");
    if (section) {
        xml_->xmlParentNode = section;
        // Both numbers are read before either is stored: an overflow in the second one leaves both
        // fields of the shared instance as they were.
        const std::int16_t vxcc = xml_->XMLInteger("VxCC");
        const std::int16_t ignoreAddress = xml_->XMLInteger("IgnoreAddress");
        // The original wrote the shared instance, not its own fields; the
        // start-up loads that very instance.
        if (!gobjVxCCConfig) vb::Raise(91);
        com::Let(gobjVxCCConfig, "VxCC", vb::Variant(vxcc));
        com::Let(gobjVxCCConfig, "IgnoreAddress", vb::Variant(ignoreAddress));
    }
    // Moves the helper back from the section to the root, since it keeps its parent node between
    // calls.
    xml_->xmlParentNode = root;
}

std::string clsVxCCConfig::LoadXML() {
    try {
        const xml::DocumentPtr document = xml::DOMDocument::Create();
        xml_->xmlDocument = document;
        const xml::NodePtr configuration = xml_->Node("Configuration");
        document->appendChild(configuration);
        const xml::NodePtr section = xml_->Node("UKSelvane");
        configuration->appendChild(section);
        section->appendChild(xml_->Element("VxCC", std::to_string(gintVxCC)));
        section->appendChild(xml_->Element("IgnoreAddress", std::to_string(gintIgnoreAddress)));
        return configuration->xml();
    } catch (const vb::VbError&) {
        return {};
    }
}

} // namespace vx::eft
