// clsICVerifyConfig.h - the ICVerify configuration record: the store-wide
// ICVerify settings kept as an XML document in the Options of
// VxEFT_ProjectConfiguration's row for provider 0, and the till's own request
// folder in the add-in key's "ICVerify Request Dir".
//
// Exports: clsICVerifyConfig, kICVerifyConfigProgId.
//
// Model. One instance per process in gobjICVerifyConfig, made anew by the
// add-in's provider set-up before each ICVerify exchange object, which takes
// Path, IndividualDirectory and ORLScriptInstalled from it. The document:
//   <Configuration><ICVerify><MerchantID/><Path/><TimeOut/>
//   <IndividualDirectory/><xmlORLScriptInstalled/></ICVerify></Configuration>
// The till's registry folder replaces the node's Path on Load, even when it
// is empty. LoadXML builds the document from gobjICVerifyExch. Used on the
// host's GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "eft/shared/clsXML.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kICVerifyConfigProgId = "EFT.clsICVerifyConfig";
// The till's request folder under the add-in key.
inline constexpr const char* kICVerifyRequestDirValue = "ICVerify Request Dir";

class clsICVerifyConfig : public com::Dispatchable<clsICVerifyConfig> {
public:
    clsICVerifyConfig();
    static const com::MemberTable& Members();

    // Reads the stored document (none: an empty text) into gobjICVerifyConfig
    // and then the till's registry folder into Path; False when reading failed.
    bool Load();
    // Copies the ICVerify node's elements into gobjICVerifyConfig; a text
    // without a root or without the node, or one that cannot be parsed,
    // changes nothing.
    void LoadObject(const std::string& strXML);
    // The document built from gobjICVerifyExch.
    std::string LoadXML();

    std::int16_t MerchantID = 0;
    std::string Path;
    std::int16_t TimeOut = 0;
    bool IndividualDirectory = false;
    bool ORLScriptInstalled = false;

private:
    vb::Ref<clsXML> xml_;
};

} // namespace vx::eft
