// clsEncrypt.h - the add-in's reversible coding of stored card numbers and
// passwords (public class "EFT.clsEncrypt").
//
// Exports: clsEncrypt, gobjEncrypt, ResetEncrypt, kCodeShift, kEncryptKeyValue,
// kDefaultEncryptKey.
//
// Model: two codings, both over the system's 1252 texts.
//   Code/DeCode: a shift coding with a digit d (1 to 9) drawn anew for each
//   Code from the runtime's generator, reseeded from the clock each time (a
//   test drives it with vb::SetRandomSource). The coded form of an
//   n-character text has n + 2 characters: the digit's own character
//   shifted, the text reversed with every character shifted, then d in
//   plain. A character is shifted by moving its 1252 code up by kCodeShift
//   + d. Stored rows and the registry's database password are in this form,
//   so the shift is fixed for every installation.
//   Encrypt: a repeating-key exclusive-or over the UTF-16 code units of the
//   characters; applying it twice gives the text back. The key is the add-in
//   key's value "EncryptKey", read when the object is created, "TWQJB" when
//   that value is missing or empty.
#pragma once

#include <string>

#include "platform/com/MemberTable.h"

namespace vx::eft {

// The shift of Code and DeCode: "~" (126) + 100 + 9 stays within 255, so
// every printable ASCII character codes with every digit.
inline constexpr int kCodeShift = 100;

// The add-in key's value that holds Encrypt's key, and its default.
inline constexpr const char* kEncryptKeyValue = "EncryptKey";
inline constexpr const char* kDefaultEncryptKey = "TWQJB";

class clsEncrypt : public com::Dispatchable<clsEncrypt> {
public:
    // Reads the key setting (see the file comment).
    clsEncrypt();

    // The coded form of `Str` ("" for ""). A character whose shifted code
    // would pass 255 makes the whole answer "", as any failure does.
    std::string Code(std::string Str);

    // The plain text of a coded form ("" for ""). Answers "" when the last
    // character is not a digit or a character would unshift below 0.
    std::string DeCode(std::string Str);

    // `secret` with each character's UTF-16 code unit combined with the key's
    // characters in turn; the same length as `secret`. A result unit that
    // 1252 cannot hold becomes "?". Writes the trace line
    // "In clsEncrypt : Encrypt ". Never fails.
    std::string Encrypt(std::string secret);

    // The key in use.
    const std::string& Key() const { return key_; }

    static const com::MemberTable& Members();

private:
    std::string key_;
};

// The shared instance, created by the add-in's start-up.
extern vb::Ref<clsEncrypt> gobjEncrypt;

// Drops the shared instance (tests).
void ResetEncrypt();

} // namespace vx::eft
