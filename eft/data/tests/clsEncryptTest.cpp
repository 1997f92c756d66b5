// clsEncryptTest.cpp - the stored-data cipher through "EFT.clsEncrypt".
#include "eft/data/clsEncrypt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "eft/shared/SessionObjects.h"
#include "eft/testing/EftTest.h"
#include "platform/files/WindowsPath.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/Random.h"

namespace vx::eft {
namespace {

// Makes every Rnd answer the value that draws digit `d`.
class DigitSource final : public vb::RandomSource {
public:
    // Seeding is ignored, so a Randomize in the code under test cannot change the digit a test has
    // chosen.
    void Seed(double) override {}
    // The result is the middle of the digit's ninth of the range 0 to 1. For digit 4 it is 3.5 /
    // 9, about 0.389; Int(9 * 0.389) + 1 gives 4 again. Staying in the middle keeps float rounding
    // from tipping it into a neighbour.
    float Next() override { return static_cast<float>((digit - 0.5) / 9.0); }
    // Keep it within 1 to 9: 0 would make Next negative, and 10 would take it past 1.
    int digit = 1;
};

class clsEncryptTest : public testing::EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        // The generator is handed the address of a fixture member, so TearDown has to take it out
        // again before the fixture is destroyed.
        vb::SetRandomSource(&digits_);
    }
    void TearDown() override {
        vb::SetRandomSource(nullptr);
        ResetSessionState();
        EftTest::TearDown();
    }

    std::string Call(const vb::ObjectRef& cipher, const char* member, const std::string& text) {
        return com::Call(cipher, member, text).GetString();
    }

    DigitSource digits_;
};

TEST_F(clsEncryptTest, DeCodeOfCodeGivesTheTextForEveryDigit) {
    const vb::ObjectRef cipher = com::CreateObject("EFT.clsEncrypt");
    const std::vector<std::string> texts = {"4", "4111111111111111", "s3cret", "SW1A 1AA", "Zz~!@#$%^&*()_+-=[]{};:'\",.<>/?\\|`"};
    for (int d = 1; d <= 9; ++d) {
        digits_.digit = d;
        for (const std::string& text : texts) {
            SCOPED_TRACE("digit " + std::to_string(d) + " text " + text);
            const std::string coded = Call(cipher, "Code", text);
            // The coded form is the digit, then the reversed text, each character raised by
            // kCodeShift + d, then the digit once more in clear. With d = 1 the text "4" becomes
            // three characters: '1' and '4', both raised by kCodeShift + 1, and a plain '1'.
            ASSERT_EQ(coded.size(), text.size() + 2);
            EXPECT_EQ(coded.back(), static_cast<char>('0' + d));
            EXPECT_EQ(static_cast<unsigned char>(coded.front()), '0' + d + kCodeShift + d);
            EXPECT_EQ(static_cast<unsigned char>(coded[1]), static_cast<unsigned char>(text.back()) + kCodeShift + d)
                << "the text is reversed";
            EXPECT_EQ(Call(cipher, "DeCode", coded), text);
        }
    }
}

TEST_F(clsEncryptTest, CodeAndDeCodeAnswerEmptyWhereTheyFail) {
    const vb::ObjectRef cipher = com::CreateObject("EFT.clsEncrypt");
    // Nine gives the largest shift. \xE9 is 233, and 233 + 9 + kCodeShift has to exceed 255 for
    // code-past-255 to fail.
    digits_.digit = 9;
    struct Case {
        const char* id;
        const char* member;
        std::string in;
    };
    // Failure is answered with an empty text and no exception, so callers have to test for it. In
    // decode-below-0 the final 5 is taken as the digit, and subtracting kCodeShift + 5 from the
    // letters goes under 0.
    const std::vector<Case> cases = {
        {"code-empty", "Code", ""},
        {"code-past-255", "Code", "ab\xE9"},
        {"decode-empty", "DeCode", ""},
        {"decode-ends-in-letter", "DeCode", "\xAD\xB1\xB2x"},
        {"decode-plain-text", "DeCode", "1234abc"},
        {"decode-below-0", "DeCode", "ab5"},
        {"decode-single-digit", "DeCode", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Call(cipher, c.member, c.in), "");
    }
}

TEST_F(clsEncryptTest, EncryptCombinesWithTheKeyAndUndoesItself) {
    const vb::ObjectRef cipher = com::CreateObject("EFT.clsEncrypt");
    const std::string once = Call(cipher, "Encrypt", "BBBBBBB");
    // The length 7 is given because the expected bytes include a zero, where a plain literal would
    // end. The last two bytes repeat the first two, as the key starts over.
    EXPECT_EQ(once, std::string("\x16\x15\x13\x08\x00\x16\x15", 7));
    for (const char* text : {"", "4929123412341234", "Mixed text, 12 #!"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Call(cipher, "Encrypt", text).size(), std::string(text).size());
        // Running Encrypt a second time with the same key is the way back to the text.
        EXPECT_EQ(Call(cipher, "Encrypt", Call(cipher, "Encrypt", text)), text);
    }
}

TEST_F(clsEncryptTest, EncryptWritesItsTraceLine) {
    gobjLog = vb::MakeObject<clsLog>();
    gobjLog->Enabled(true);
    gobjLog->CreateLogFile("", "");
    const vb::ObjectRef cipher = com::CreateObject("EFT.clsEncrypt");
    Call(cipher, "Encrypt", "4111");
    // LogFilePath is a Windows path and has to be mapped to the host's. Binary mode keeps the \r\n
    // that the search below looks for.
    std::ifstream in(files::MapPath(gobjLog->LogFilePath()).host, std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(log.find("In clsEncrypt : Encrypt \r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("4111"), std::string::npos) << "the secret stays out of the log";
}

TEST_F(clsEncryptTest, EncryptUsesTheKeySettingReadAtCreation) {
    // This object has to be created before the setting is written, or it would read "AB" as well.
    const vb::ObjectRef before = com::CreateObject("EFT.clsEncrypt");
    ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Zarezuzedu\\Vx Tender", kEncryptKeyValue, "AB"), 0);
    const vb::ObjectRef after = com::CreateObject("EFT.clsEncrypt");
    // Each character is XORed with the key, which repeats: 'B' with 'A' is 0x42 ^ 0x41 = 0x03, 'B'
    // with 'B' is 0, and the third character meets 'A' again.
    EXPECT_EQ(Call(after, "Encrypt", "BBB"), std::string("\x03\x00\x03", 3));
    EXPECT_EQ(Call(before, "Encrypt", "BBBBBBB"), std::string("\x16\x15\x13\x08\x00\x16\x15", 7))
        << "an object keeps the key it read when it was created";
}

} // namespace
} // namespace vx::eft
