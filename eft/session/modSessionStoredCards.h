// modSessionStoredCards.h - the stored customer cards of the UK modes: a
// customer's card kept by an outside stored-card component, whose table
// SMSUKCustomerCreditCard holds per customer and card number the billing
// address, security code, valid-from date, issue number and a postcode
// column, and which can supply the card's primary address itself.
//
// Exports: LoadVxCreditCard, GetStoredCardAddress, gstrStoredHouseNumber,
// gstrStoredZip, the stored-card credential settings (kStoredCard...),
// StoredCardUserId, StoredCardPassWord, kStoredCardProgId,
// ResetStoredCardState.
//
// Model. LoadVxCreditCard looks up the card of the sale's first card tender
// that is stored (gcmdGetVxCCDetails by customer and Encrypt(card number))
// and copies it into the card record gobjTrackData: Card, ExpiryDate, PIN
// (the postcode) and its text fields Address, CVV, ValidFrom ("mmyy") and
// IssueNumber. The switches come from the UK card configuration
// gobjVxCCConfig (VxCC, IgnoreAddress, PostalCodeCaptionIndex). The
// component ("ZeRIDEvedaveDoviz.clsCreditCardExternal") is created by
// ProgID and late-bound; it is not delivered with the add-in, and when it
// is missing the address comes from the table row. Its user and password
// are settings of the add-in key, the password coded with clsEncrypt.Code;
// without them the shipped one-character defaults are used.
#pragma once

#include <string>

namespace vx::eft {

inline constexpr const char* kStoredCardProgId = "ZeRIDEvedaveDoviz.clsCreditCardExternal";
// The add-in key's values of the component's credentials, and their defaults.
inline constexpr const char* kStoredCardUserValue = "StoredCardUserId";
inline constexpr const char* kStoredCardPasswordValue = "StoredCardPassWord";
inline constexpr const char* kStoredCardDefaultUser = "1";
inline constexpr const char* kStoredCardDefaultPassword = "1";

// The address GetStoredCardAddress found last.
extern std::string gstrStoredHouseNumber;
extern std::string gstrStoredZip;

// The component's user: the setting, or the default when it is missing or
// empty.
std::string StoredCardUserId();
// The component's password: the setting decoded, or the default when it is
// missing or empty; a value that does not decode gives "".
std::string StoredCardPassWord();

// True when a stored card of the sale's customer was found and copied into
// gobjTrackData (see the file comment). False with stored cards switched off
// (VxCC not 1), the card tables missing, no customer, or no non-zero tender
// stored; nothing is written then. A run-time error logs "Error : In
// modSession : LoadCreditCardopUp ", shows the error box "LoadVxCreditCard
// in ModSession" and answers False.
bool LoadVxCreditCard();

// Asks the component for the primary address of card `strCardNumber` given
// with the host session gobjSession. True when the component is active and
// gave an address, which is left in gstrStoredHouseNumber and gstrStoredZip
// (both emptied first). A blank number, an inactive or missing component
// and any error answer False without a message.
bool GetStoredCardAddress(const std::string& strCardNumber);

// The values of this file as in a freshly loaded add-in (tests).
void ResetStoredCardState();

} // namespace vx::eft
