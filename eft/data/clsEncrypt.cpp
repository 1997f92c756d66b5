// clsEncrypt.cpp - the shift coding and the key exclusive-or of stored data.
#include "eft/data/clsEncrypt.h"

#include <cmath>

#include "eft/EftModule.h"
#include "eft/shared/clsRegistry.h"
#include "eft/shared/SessionObjects.h"
#include "platform/vb/Random.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

// The character `shift` places above (or below, for a negative shift) `c`;
// raises 5 when the code leaves 0-255, as Chr does.
std::string Shifted(char c, int shift) {
    return vb::Chr(vb::Asc(std::string_view(&c, 1)) + shift);
}

// d = Int(9 * Rnd + 1) after reseeding from the clock.
int DrawDigit() {
    vb::Randomize();
    const int d = static_cast<int>(std::floor(9.0 * static_cast<double>(vb::Rnd()) + 1.0));
    return d < 1 ? 1 : (d > 9 ? 9 : d);
}

com::ClassInfo Describe() {
    return com::DescribeClass<clsEncrypt>(EftRegistration("EFT.clsEncrypt", "{4F9EACD0-9472-4CC2-A8AB-AC78CE1BC184}"));
}

} // namespace

VX_EFT_CLASS(Describe);

vb::Ref<clsEncrypt> gobjEncrypt;

void ResetEncrypt() {
    gobjEncrypt.Reset();
}

clsEncrypt::clsEncrypt() {
    if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
    // An empty value counts as missing: a key of no characters would code nothing.
    std::string stored;
    gobjRegistry->GetData(2, kAddInKey, kEncryptKeyValue, stored);
    key_ = stored.empty() ? std::string(kDefaultEncryptKey) : stored;
}

std::string clsEncrypt::Code(std::string Str) {
    if (Str.empty()) return {};
    try {
        const int d = DrawDigit();
        const char digit = static_cast<char>('0' + d);
        const int shift = kCodeShift + d;
        std::string out = Shifted(digit, shift);
        const std::string reversed = vb::StrReverse(Str);
        for (char c : reversed) out += Shifted(c, shift);
        out += digit;
        return out;
    } catch (const vb::VbError&) {
        return {};
    }
}

std::string clsEncrypt::DeCode(std::string Str) {
    if (Str.empty()) return {};
    try {
        const char last = Str.back();
        // The digit is read as a number: anything else is a type mismatch.
        if (last < '0' || last > '9') vb::Raise(13);
        const int shift = kCodeShift + (last - '0');
        Str.pop_back();
        std::string plain;
        plain.reserve(Str.size());
        for (char c : Str) plain += Shifted(c, -shift);
        // The first character is the unshifted marker, the digit itself.
        return vb::StrReverse(vb::Mid(plain, 2));
    } catch (const vb::VbError&) {
        return {};
    }
}

std::string clsEncrypt::Encrypt(std::string secret) {
    // The trace line is written when the log exists; the coding never fails.
    if (gobjLog) gobjLog->AppendNL(std::string("In clsEncrypt : Encrypt "));
    const auto keyLength = static_cast<std::size_t>(vb::Len(key_));
    for (std::size_t i = 0; i < secret.size() && keyLength > 0; ++i) {
        const int unit = vb::AscW(std::string_view(&secret[i], 1));
        const int keyUnit = vb::AscW(std::string_view(&key_[i % keyLength], 1));
        secret[i] = vb::ChrW(unit ^ keyUnit)[0];
    }
    return secret;
}

const com::MemberTable& clsEncrypt::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<clsEncrypt>("clsEncrypt")
                                              .Method("Code", &clsEncrypt::Code)
                                              .Method("DeCode", &clsEncrypt::DeCode)
                                              .Method("Encrypt", &clsEncrypt::Encrypt)
                                              .Build();
    return table;
}

VX_EFT_STATE(ResetEncrypt);

} // namespace vx::eft
