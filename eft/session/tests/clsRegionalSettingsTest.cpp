// clsRegionalSettingsTest.cpp - locale readers, separator conversions,
// number formats and the host's version from "QSRules.dll".
#include "eft/shared/clsRegionalSettings.h"

#include "eft/shared/SessionObjects.h"
#include "eft/session/tests/SessionTest.h"
#include "platform/files/FileMeta.h"
#include "platform/files/WindowsPath.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/testing/VbTesting.h"

namespace vx::eft {
namespace {

using testing::SessionTest;
using vb::Variant;

// Changes the user's locale around a clsRegionalSettings object and compares what it returns. The
// readers and the number formats consult the locale at each call, but the conversions keep the
// decimal separator found when the object was made, so the order of locale change and MakeObject
// matters. The host version comes from the version data of a file one folder above the AddIns path
// in the registry.
class clsRegionalSettingsTest : public SessionTest {
protected:
    // Sets one regional value of the current user, as the control panel does.
    static void SetRegional(const std::string& name, const std::string& text) {
        ASSERT_EQ(registry::WriteText(registry::HKEY_CURRENT_USER, std::string(vb::kInternationalKey), name, text), 0);
        // Makes the running code take up the value just written.
        vb::ReloadLocale();
    }
    // Places the host's business-rules file, with `version` when not empty.
    static void PlaceRules(const std::string& windowsPath, const std::string& version) {
        // The content does not matter, since the version comes from the data written next. That
        // data is written for an empty version too, which gives a file that exists but has no
        // version.
        WriteRootFile(windowsPath, "MZ");
        files::FileMeta meta;
        meta.fileVersion = version;
        ASSERT_TRUE(files::WriteFileMeta(files::MapPath(windowsPath).host, meta));
    }
    static void SetAddIns(const std::string& folder) {
        ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, kHostPathKey, "AddIns", folder), 0);
    }
};

TEST_F(clsRegionalSettingsTest, LocaleReadersFollowTheUsersLocale) {
    struct Row {
        const char* id;
        // A pointer to the method lets one table run the same readers under both locales.
        Variant (clsRegionalSettings::*reader)() const;
        std::string us;
        std::string spain;
    };
    // The answers are texts even where they are numbers, such as "2" for the digits. "\x80" is the
    // euro sign in the Windows-1252 code page.
    const std::vector<Row> rows = {
        {"measure", &clsRegionalSettings::GetMeasurementSystem, "1", "0"},
        {"decimal", &clsRegionalSettings::GetDecimalSeparator, ".", ","},
        {"digits", &clsRegionalSettings::GetDecimalDigits, "2", "2"},
        {"currency", &clsRegionalSettings::CurrencySymbol, "$", "\x80"},
        {"country", &clsRegionalSettings::GetCountry, "United States", "Spain"},
        {"decimal-separator", &clsRegionalSettings::DecimalSeparator, ".", ","},
    };
    const auto settings = vb::MakeObject<clsRegionalSettings>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const Variant us = (settings.Get()->*row.reader)();
        EXPECT_EQ(us.Kind(), vb::VarKind::String);
        EXPECT_EQ(vb::CStr(us), row.us);
    }
    // The object made under the first locale is used again, so a value remembered from the first
    // pass would fail here.
    vb::testing::LocaleScope spain("es-ES");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(vb::CStr((settings.Get()->*row.reader)()), row.spain) << "read afresh at every call";
    }
}

TEST_F(clsRegionalSettingsTest, ConversionsUseTheSeparatorKeptAtCreation) {
    struct Row {
        const char* id;
        Variant value;
        Variant globalVal;
        Variant dotSeparated;
    };
    // Anything equal to 0, Empty included, comes back as the Integer 0 and not as text.
    const Variant zero(std::int16_t{0});
    vb::testing::LocaleScope spain("es-ES");
    // Must be made while the Spanish locale is in force, because this is when the comma is taken
    // over.
    const auto comma = vb::MakeObject<clsRegionalSettings>();
    // GlobalVal turns the kept separator into a dot, so "1,25" becomes "1.25".
    // GetDotSeparatedValue goes the other way and replaces every dot: "1.234.5" becomes "1,234,5".
    // A number is answered as text.
    const std::vector<Row> rows = {
        {"comma-text", Variant("1,25"), Variant("1.25"), Variant("1,25")},
        {"dot-text", Variant("1.25"), Variant("1.25"), Variant("1,25")},
        {"every-occurrence", Variant("1.234.5"), Variant("1.234.5"), Variant("1,234,5")},
        {"number", Variant(1.25), Variant("1.25"), Variant("1,25")},
        {"zero", Variant(0), zero, zero},
        {"zero-text", Variant("0"), zero, zero},
        {"empty", Variant(), zero, zero},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const Variant global = comma->GlobalVal(row.value);
        const Variant dotted = comma->GetDotSeparatedValue(row.value);
        // The kind is compared as well, since CStr makes the Integer 0 and the text "0" look
        // alike.
        EXPECT_EQ(global.Kind(), row.globalVal.Kind());
        EXPECT_EQ(vb::CStr(global), vb::CStr(row.globalVal));
        EXPECT_EQ(dotted.Kind(), row.dotSeparated.Kind());
        EXPECT_EQ(vb::CStr(dotted), vb::CStr(row.dotSeparated));
    }
    // The comparison with 0 reads a text as a number first, as VB's does.
    vb::testing::ExpectVbError(13, [&] { comma->GlobalVal(Variant("abc")); });

    vb::ApplyLocaleProfile("en-US");
    EXPECT_EQ(vb::CStr(comma->GlobalVal(Variant("1,25"))), "1.25") << "the separator was kept at creation";
    // This object keeps a dot, so both conversions leave "1.25" unchanged.
    const auto dot = vb::MakeObject<clsRegionalSettings>();
    EXPECT_EQ(vb::CStr(dot->GlobalVal(Variant("1.25"))), "1.25");
    EXPECT_EQ(vb::CStr(dot->GetDotSeparatedValue(Variant("1.25"))), "1.25");
}

TEST_F(clsRegionalSettingsTest, NumberFormatsFollowTheDigitCount) {
    struct Row {
        const char* id;
        std::string digits;
        std::string report;
        std::string general;
    };
    // There is one format character for each digit, and with 0 digits just the point remains. "#"
    // drops trailing zeros where "0" fills them in: a half prints as ".5" with ".##" and as ".50"
    // with ".00".
    const std::vector<Row> rows = {
        {"two", "2", ".##", ".00"},
        {"none", "0", ".", "."},
        {"three", "3", ".###", ".000"},
    };
    const auto settings = vb::MakeObject<clsRegionalSettings>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        SetRegional("iDigits", row.digits);
        EXPECT_EQ(settings->ReportNumberFormat(), row.report);
        EXPECT_EQ(settings->GeneralNumberFormat(), row.general);
    }
    // A digit count that is no number raises 13, VB's "Type mismatch", in both methods; there is
    // no default format.
    SetRegional("iDigits", "x");
    vb::testing::ExpectVbError(13, [&] { settings->ReportNumberFormat(); });
    vb::testing::ExpectVbError(13, [&] { settings->GeneralNumberFormat(); });
}

TEST_F(clsRegionalSettingsTest, HostVersionComesFromTheRulesFileAboveTheAddInsFolder) {
    const std::string rules = "C:\\Program Files\\Host\\QSRules.dll";
    // The version file lies in the folder above AddIns, so this value leads to the path in
    // `rules`.
    SetAddIns("C:\\Program Files\\Host\\AddIns\\");
    struct Row {
        const char* id;
        std::string version;
        std::string expected;
    };
    // The first two parts of the version are kept, whatever their length: "1.30.0551.0" gives
    // "1.30" and "2.0.1234.0" gives "2.0".
    const std::vector<Row> rows = {
        {"two", "2.0.1234.0", "2.0"},
        {"one-thirty", "1.30.0551.0", "1.30"},
        {"no-version", "", ""},
    };
    const auto settings = vb::MakeObject<clsRegionalSettings>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        PlaceRules(rules, row.version);
        const Variant version = settings->GetRMSVersion();
        // The kind separates two cases: a file without a version gives an empty String, a missing
        // file gives Empty.
        EXPECT_EQ(version.Kind(), vb::VarKind::String);
        EXPECT_EQ(vb::CStr(version), row.expected);
    }
    EXPECT_TRUE(gobjRegistry) << "the shared registry object is made when missing";

    ASSERT_EQ(files::RemoveFileWithMeta(files::MapPath(rules).host), 0);
    EXPECT_TRUE(vb::IsEmpty(settings->GetRMSVersion())) << "missing file";

    // The file is put back before the call, so the Empty answer comes from the blanks around the
    // path and not from a missing file.
    SetAddIns("  C:\\Program Files\\Host\\AddIns\\  ");
    PlaceRules(rules, "2.0.1234.0");
    EXPECT_TRUE(vb::IsEmpty(settings->GetRMSVersion()))
        << "the count comes from the trimmed text, the cut from the untrimmed one";

    // A text with no folder part raises 5, VB's "Invalid procedure call", instead of answering
    // Empty.
    SetAddIns("AddIn");
    vb::testing::ExpectVbError(5, [&] { settings->GetRMSVersion(); });
}

} // namespace
} // namespace vx::eft
