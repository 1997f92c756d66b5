// clsCorvaneConfig.cpp - the New Zealand provider's configuration record
// (see clsCorvaneConfig.h).
#include "eft/nz_mpsb/clsCorvaneConfig.h"

#include "eft/EftModule.h"
#include "eft/data/ProjectConfiguration.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Registers the New Zealand provider's configuration class for COM and moves its options between
// text and XML. Load fetches the stored text and passes it to LoadObject; LoadXML builds the
// document for the other direction. Both directions share the one clsXML helper in xml_, so what
// one call sets there stays for the next. A VbError in any of the three ends in a message box and
// does not reach the caller.
com::ClassInfo Describe() {
    return com::DescribeClass<clsCorvaneConfig>(
        EftRegistration(kCorvaneConfigProgId, "{FD64B0B1-1F3A-4320-B2EF-41EFE51C05F3}"),
        {com::GuidOf("{C81E2AD0-3AF6-4331-9906-04810643F571}")});
}

} // namespace

VX_EFT_CLASS(Describe);

clsCorvaneConfig::clsCorvaneConfig() : xml_(vb::MakeObject<clsXML>()) {}

const com::MemberTable& clsCorvaneConfig::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<clsCorvaneConfig>("clsCorvaneConfig")
                                              .Property("Version", &clsCorvaneConfig::Version)
                                              .Method("Load", &clsCorvaneConfig::Load)
                                              .Method("LoadObject", &clsCorvaneConfig::LoadObject)
                                              .Method("LoadXML", &clsCorvaneConfig::LoadXML)
                                              .Build();
    return table;
}

// LoadObject shows and swallows its own errors, so False comes back only when ReadProjectOptions
// fails, not when the text cannot be used.
bool clsCorvaneConfig::Load() {
    try {
        LoadObject(ReadProjectOptions(kCorvaneProviderId));
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

void clsCorvaneConfig::LoadObject(const std::string& xmlConfiguration) {
    try {
        const xml::DocumentPtr document = xml::DOMDocument::Create();
        document->async(false);
        document->loadXML(xmlConfiguration);
        const xml::NodePtr root = document->documentElement();
        // A text that is empty or does not parse has no root element; xml_ then keeps the parent
        // node it had before.
        if (!root) return;
        xml_->xmlParentNode = root;
        if (const xml::NodePtr section = xml_->XMLChild("Corvane")) xml_->xmlParentNode = section;
        xml_->xmlParentNode = root;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

std::string clsCorvaneConfig::LoadXML() {
    try {
        const xml::DocumentPtr document = xml::DOMDocument::Create();
        // The document goes into xml_ before the Node calls, so that the elements belong to the
        // document they are appended to.
        xml_->xmlDocument = document;
        const xml::NodePtr configuration = xml_->Node("Configuration");
        document->appendChild(configuration);
        configuration->appendChild(xml_->Node("Corvane"));
        return configuration->xml();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return {};
    }
}

} // namespace vx::eft
