// clsICVerifyConfig.cpp - the ICVerify configuration record (see
// clsICVerifyConfig.h).
#include "eft/us/clsICVerifyConfig.h"

#include "eft/EftModule.h"
#include "eft/data/ProjectConfiguration.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/SessionObjects.h"
#include "eft/us/clsICVerifyExch.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"
#include "platform/xml/DOMDocument.h"

namespace vx::eft {

namespace {

// Carries the ICVerify settings between the stored options text, the registry and a module-wide
// record. Load fetches the options, has LoadObject copy them into the record and then sets the
// path from the registry, so the order of these two steps decides which path wins. LoadXML goes
// the other way, from the exchange object to a text. Both directions use one XML helper held by
// the instance, which has to be pointed at the right node or document before each use. A VbError
// does not leave these methods: it ends as False, an empty text or a partly filled record.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr std::int32_t kLocalMachine = 2;

com::ClassInfo Describe() {
    return com::DescribeClass<clsICVerifyConfig>(
        EftRegistration(kICVerifyConfigProgId, "{6B2D94E7-1C58-4A3F-9E07-D4B81F25C6A9}"),
        {com::GuidOf("{A93F0C52-7E14-4B6D-8D29-51C7E0B3F4D8}")});
}

// The module-wide record the readers fill (this one when there is none).
clsICVerifyConfig& Target(clsICVerifyConfig& self) {
    // When the global holds another instance, the object the method was called on keeps its own
    // values.
    if (!gobjICVerifyConfig) return self;
    // The cast is unchecked, so gobjICVerifyConfig must hold nothing but a clsICVerifyConfig.
    return static_cast<clsICVerifyConfig&>(*gobjICVerifyConfig.Get());
}

clsICVerifyExch& Exchange() {
    // 91 is Visual Basic's "object variable not set". LoadXML catches it and answers with an empty
    // text.
    if (!gobjICVerifyExch) vb::Raise(91);
    return static_cast<clsICVerifyExch&>(*gobjICVerifyExch.Get());
}

} // namespace

VX_EFT_CLASS(Describe);

clsICVerifyConfig::clsICVerifyConfig() : xml_(vb::MakeObject<clsXML>()) {}

const com::MemberTable& clsICVerifyConfig::Members() {
    using C = clsICVerifyConfig;
    // These names are what late-bound callers use; the exchange's constructor, for one, reads
    // "Path" by name.
    static const com::MemberTable table = com::MemberTableBuilder<C>("clsICVerifyConfig")
                                              .Method("Load", &C::Load)
                                              .Method("LoadObject", &C::LoadObject)
                                              .Method("LoadXML", &C::LoadXML)
                                              .Property("MerchantID", &C::MerchantID)
                                              .Property("Path", &C::Path)
                                              .Property("TimeOut", &C::TimeOut)
                                              .Property("IndividualDirectory", &C::IndividualDirectory)
                                              .Property("ORLScriptInstalled", &C::ORLScriptInstalled)
                                              .Build();
    return table;
}

bool clsICVerifyConfig::Load() {
    try {
        // LoadObject deals with its own errors, so a malformed document does not make Load return
        // False; the registry step still follows.
        LoadObject(ReadProjectOptions(kICVerifyProviderId));
        if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
        std::string folder;
        gobjRegistry->GetData(kLocalMachine, kAddInKey, kICVerifyRequestDirValue, folder);
        // Assigned only once the registry read has returned: if that raises, the document's path
        // stays.
        Target(*this).Path = folder;
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

void clsICVerifyConfig::LoadObject(const std::string& strXML) {
    try {
        const xml::DocumentPtr document = xml::DOMDocument::Create();
        document->async(false);
        document->loadXML(strXML);
        const xml::NodePtr root = document->documentElement();
        // loadXML reports a malformed or empty text by its return value, not by an error, so the
        // failure shows up here as a missing root.
        if (!root) return;
        xml_->xmlParentNode = root;
        const xml::NodePtr section = xml_->XMLChild("ICVerify");
        if (!section) return;
        clsICVerifyConfig& c = Target(*this);
        // The helper reads below its parent node, so it has to move from the root to the section
        // before the elements are read.
        xml_->xmlParentNode = section;
        c.MerchantID = xml_->XMLInteger("MerchantID");
        c.Path = xml_->XMLString("Path");
        c.TimeOut = xml_->XMLInteger("TimeOut");
        c.IndividualDirectory = xml_->XMLBoolean("IndividualDirectory");
        // The element name has an "xml" prefix that the property lacks. LoadXML writes the same
        // name, so the two must change together.
        c.ORLScriptInstalled = xml_->XMLBoolean("xmlORLScriptInstalled");
        xml_->xmlParentNode = root;
    } catch (const vb::VbError&) {
        // A node that cannot be read leaves the values read so far.
    }
}

std::string clsICVerifyConfig::LoadXML() {
    try {
        clsICVerifyExch& x = Exchange();
        const xml::DocumentPtr document = xml::DOMDocument::Create();
        // Set before the first Node call, as the nodes made by the helper are appended to this
        // document.
        xml_->xmlDocument = document;
        const xml::NodePtr configuration = xml_->Node("Configuration");
        document->appendChild(configuration);
        const xml::NodePtr section = xml_->Node("ICVerify");
        configuration->appendChild(section);
        // Values are written as text: a TimeOut of 30 becomes "30", a flag "True" or "False".
        const std::pair<const char*, std::string> elements[] = {
            {"MerchantID", x.MerchantID},
            {"Path", x.Path},
            {"TimeOut", std::to_string(x.TimeOut)},
            {"IndividualDirectory", x.IndividualDirectory ? "True" : "False"},
            {"xmlORLScriptInstalled", x.ORLScriptInstalled ? "True" : "False"}};
        for (const auto& [name, value] : elements) section->appendChild(xml_->Element(name, value));
        // Returns the Configuration element with its content, the form LoadObject expects as root.
        return configuration->xml();
    } catch (const vb::VbError&) {
        return {};
    }
}

} // namespace vx::eft
