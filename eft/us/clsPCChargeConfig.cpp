// clsPCChargeConfig.cpp - the PC Charge configuration record (see
// clsPCChargeConfig.h).
#include "eft/us/clsPCChargeConfig.h"

#include "eft/EftModule.h"
#include "eft/data/ProjectConfiguration.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionStartup.h"
#include "eft/us/clsPCChargeExch.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

com::ClassInfo Describe() {
    return com::DescribeClass<clsPCChargeConfig>(
        EftRegistration(kPCChargeConfigProgId, "{3F6C2B81-94D7-4E1A-8B25-C07D19E4A6F3}"),
        {com::GuidOf("{8D41E6A2-5B3C-47F9-A1D0-6E92C4B8F157}")});
}

// Raises error 91 when gobjPCChargeExch has not been made, which Load and LoadXML turn into False
// and "". The cast is unchecked, so the global must hold a clsPCChargeExch and no other class.
clsPCChargeExch& Exchange() {
    if (!gobjPCChargeExch) vb::Raise(91);
    return static_cast<clsPCChargeExch&>(*gobjPCChargeExch.Get());
}

} // namespace

VX_EFT_CLASS(Describe);

clsPCChargeConfig::clsPCChargeConfig() : xml_(vb::MakeObject<clsXML>()) {}

const com::MemberTable& clsPCChargeConfig::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<clsPCChargeConfig>("clsPCChargeConfig")
            .Method("Load", &clsPCChargeConfig::Load)
            .Method("LoadObject", &clsPCChargeConfig::LoadObject)
            .Method("LoadXML", &clsPCChargeConfig::LoadXML)
            .Property("PrimaryDCProcessCoMerchantID", &clsPCChargeConfig::PrimaryDCProcessCoMerchantID)
            .Build();
    return table;
}

// True means only that no error was raised: a text without a root or without the PCCharge node
// makes LoadObject return early, and Load still gives True with the exchange object as it was.
bool clsPCChargeConfig::Load() {
    try {
        LoadObject(ReadProjectOptions(kPCChargeProviderId));
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

void clsPCChargeConfig::LoadObject(const std::string& strXML) {
    const xml::DocumentPtr document = xml::DOMDocument::Create();
    // Synchronous loading makes loadXML finish before documentElement is asked for on the lines
    // below.
    document->async(false);
    document->loadXML(strXML);
    const xml::NodePtr root = document->documentElement();
    if (!root) return;
    xml_->xmlParentNode = root;
    const xml::NodePtr section = xml_->XMLChild("PCCharge");
    if (!section) return;
    // The exchange object is fetched only once the section is found, so an empty text does not
    // need it to exist.
    clsPCChargeExch& x = Exchange();
    xml_->xmlParentNode = section;
    // The setter also looks up the processor code, so the exchange object's credit table must be
    // filled by then. An index outside that table raises here, before the merchant numbers, Path
    // and MSCN are copied.
    x.PrimaryCCProcessCoIndex(xml_->XMLInteger("PrimaryCCProcessCoIndex"));
    x.PrimaryCCProcessCoMerchantID = xml_->XMLString("PrimaryCCProcessCoMerchantID");
    x.PrimaryDCProcessCoIndex = xml_->XMLInteger("PrimaryDCProcessCoIndex");
    PrimaryDCProcessCoMerchantID = xml_->XMLString("PrimaryDCProcessCoMerchantID");
    // The element name carries the xml prefix. LoadXML writes the same name, and the two must
    // change together or the setting is lost on the next read.
    x.ORLScriptInstalled = xml_->XMLBoolean("xmlORLScriptInstalled");
    x.Path(xml_->XMLString("Path"));
    x.MSCN = std::to_string(xml_->XMLLong("MSCN"));
    xml_->xmlParentNode = root;
}

std::string clsPCChargeConfig::LoadXML() {
    try {
        clsPCChargeExch& x = Exchange();
        const xml::DocumentPtr document = xml::DOMDocument::Create();
        // The helper gets its document before Node and Element are called, because those calls are
        // given only names and values.
        xml_->xmlDocument = document;
        const xml::NodePtr configuration = xml_->Node("Configuration");
        document->appendChild(configuration);
        const xml::NodePtr section = xml_->Node("PCCharge");
        configuration->appendChild(section);
        // These names must match the ones LoadObject reads. All values come from the exchange
        // object except the debit merchant number, which this record holds itself.
        const std::pair<const char*, std::string> elements[] = {
            {"PrimaryCCProcessCoIndex", std::to_string(x.PrimaryCCProcessCoIndex())},
            {"PrimaryCCProcessCoMerchantID", x.PrimaryCCProcessCoMerchantID},
            {"PrimaryDCProcessCoIndex", std::to_string(x.PrimaryDCProcessCoIndex)},
            {"PrimaryDCProcessCoMerchantID", PrimaryDCProcessCoMerchantID},
            {"xmlORLScriptInstalled", x.ORLScriptInstalled ? "True" : "False"},
            {"Path", x.Path()},
            {"MSCN", x.MSCN}};
        for (const auto& [name, value] : elements) section->appendChild(xml_->Element(name, value));
        // Returns the markup of the Configuration element rather than of the document, so the text
        // starts at that element.
        return configuration->xml();
    } catch (const vb::VbError&) {
        return {};
    }
}

} // namespace vx::eft
