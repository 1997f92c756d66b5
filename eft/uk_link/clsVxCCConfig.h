// clsVxCCConfig.h - the UK card configuration record: whether the customer's
// stored card fills the UK popup, whether the terminal mode leaves out its
// billing address, and where the postal code is kept.
//
// Exports: clsVxCCConfig ("EFT.clsVxCCConfig"), kVxCCConfigProgId,
// kUKProviderID, gintVxCC, gintIgnoreAddress, ResetVxCCConfigState.
//
// Model. The options are an XML text in the Options column of the UK
// provider's row (ProviderID 5) of VxEFT_ProjectConfiguration:
//   <Configuration><UKSelvane><VxCC>1</VxCC><IgnoreAddress>0</IgnoreAddress></UKSelvane></Configuration>
// The start-up creates the shared instance gobjVxCCConfig by name and runs
// Load in the UK modes; the stored-card loader reads the fields by name; the
// global settings window sets gintVxCC and gintIgnoreAddress and stores what
// LoadXML builds from them. The XML stand-in loads no document type
// definition and expands no outside entity, so a stored text cannot make the
// parser read a file or an address.
#pragma once

#include <cstdint>
#include <string>

#include "eft/shared/clsXML.h"
#include "platform/com/MemberTable.h"

namespace vx::eft {

inline constexpr const char* kVxCCConfigProgId = "EFT.clsVxCCConfig";
// The UK provider's ProviderID.
inline constexpr std::int32_t kUKProviderID = 5;

// The settings window's two options, 0 when the add-in loads.
extern std::int16_t gintVxCC;
extern std::int16_t gintIgnoreAddress;

class clsVxCCConfig : public com::Dispatchable<clsVxCCConfig> {
public:
    clsVxCCConfig();
    static const com::MemberTable& Members();

    // 1 = fill the UK popup from the customer's stored card.
    std::int16_t VxCC = 0;
    // Not 0 = the terminal mode does not take the stored card's address.
    std::int16_t IgnoreAddress = 0;
    // "CustomText" n of the customer holding the postal code; nothing sets it.
    std::int32_t PostalCodeCaptionIndex = 0;

    // Reads the UK provider's Options through gobjDatabase and the text of
    // gobjSQL.SelectProjectConfiguration, and runs LoadObject with it (an
    // empty text when there is no row or the column is Null). True when it
    // ran to its end; False after any error, the fields keeping their values.
    bool Load();

    // Sets VxCC and IgnoreAddress of the shared instance gobjVxCCConfig from
    // `strXML`: a missing or non-numeric element gives 0; a text that is not
    // XML, or has no UKSelvane under its root, changes nothing. Raises 91
    // when it has values to set and gobjVxCCConfig is Nothing, 6 for a number
    // beyond 16 bits.
    void LoadObject(const std::string& strXML);

    // The stored form built from gintVxCC and gintIgnoreAddress; "" after an
    // error.
    std::string LoadXML();

private:
    vb::Ref<clsXML> xml_;
};

// gintVxCC and gintIgnoreAddress back to 0 (tests).
void ResetVxCCConfigState();

} // namespace vx::eft
