/*
 * Imports REGEDIT4 text into a registry under a fresh system root, then checks the result through
 * the value helpers or by exporting it again. The shared hook list serves both as input and as the
 * expected export, so a change to either direction shows as a difference in text. Texts that do
 * not parse must raise RegFileError with the right line and leave no key behind. Names that the
 * format cannot carry must stop the export instead.
 */
#include "platform/registry/RegFile.h"

#include "platform/files/testing/FreshRootTest.h"
#include "platform/registry/RegistryValues.h"
#include "platform/registry/tests/HookListFixture.h"

#include <fstream>

#include <gtest/gtest.h>

namespace vx::registry {
namespace {

using RegFileTest = files::testing::FreshRootTest;
using testing::kHookListFixture;
using testing::kHooksKey;

// Importing and exporting are checked against one constant, so the test also fixes the order of
// keys and values and the choice between quoted, dword and hex forms.
TEST_F(RegFileTest, ImportingAHookListAndExportingItGivesTheSameText) {
    ImportRegText(kHookListFixture);
    EXPECT_EQ(ExportRegText(HKEY_LOCAL_MACHINE, kHooksKey), kHookListFixture);
    // The export spells names as stored, whatever case it is asked in.
    std::string lower = kHooksKey;
    // Only the last name of the path changes case, from "Hooks" to "hooks"; the headings of the
    // export must still say "Hooks".
    lower.replace(lower.size() - 5, 5, "hooks");
    EXPECT_EQ(ExportRegText(HKEY_LOCAL_MACHINE, lower), kHookListFixture);
}

TEST_F(RegFileTest, ImportWritesTheValuesTheHostReads) {
    ImportRegText(kHookListFixture);
    const std::string entry = std::string(kHooksKey) + "\\000";
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, entry, "ObjectName"), "EFT.clsShowTender");
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, entry, "Description"), "Show \"EFT\" tender");
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, entry, "Parameter"), "C:\\POS\\x");
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, entry, "Caption"), "\xA3 Card");
    // The fixture has dword:0000000b, which is 11, under the same name that entry 000 holds as
    // text.
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, std::string(kHooksKey) + "\\002", "HookType"), 11u);
    const auto raw = KeyValues(HKEY_LOCAL_MACHINE, std::string(kHooksKey) + "\\003");
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].type, REG_SZ);
    // hex(1) gives the type REG_SZ but takes the bytes as listed, 61 and 62, with no NUL added.
    EXPECT_EQ(raw[0].bytes, "ab");
    EXPECT_EQ(raw[1].type, REG_BINARY);
    // The length is given because the first byte is a NUL, at which a string made from the bare
    // literal would end.
    EXPECT_EQ(raw[1].bytes, std::string("\0\xff", 2));
    // Text is stored with its NUL, as a text editor of the registry stores it.
    const auto free = KeyValues(HKEY_LOCAL_MACHINE, std::string(kHooksKey) + "\\001");
    EXPECT_EQ(free[0].bytes, std::string(1, '\0'));
}

TEST_F(RegFileTest, DeletionLinesRemoveKeysAndValues) {
    ImportRegText(kHookListFixture);
    const std::string hooks = std::string("HKEY_LOCAL_MACHINE\\") + kHooksKey;
    // A minus before the key path removes the key, and a minus after the equals sign removes one
    // value. "Gone" was never there, and its line must not make the import fail. The lines end in
    // LF alone, which the import also takes.
    ImportRegText("REGEDIT4\n\n[-" + hooks + "\\002]\n[" + hooks + "\\000]\n\"Caption\"=-\n\"Gone\"=-\n; a comment\n");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kHooksKey) + "\\002"));
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, std::string(kHooksKey) + "\\000", "Caption"), std::nullopt);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, std::string(kHooksKey) + "\\000", "HookType"), "1");
}

TEST_F(RegFileTest, HexListsMayContinueOverLines) {
    // The backslash after the last comma carries the list to the next line, whose leading spaces
    // are skipped.
    ImportRegText("REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n\"b\"=hex:01,02,\\\r\n  03\r\n");
    EXPECT_EQ(KeyValues(HKEY_CURRENT_USER, "X")[0].bytes, "\x01\x02\x03");
}

TEST_F(RegFileTest, ATextThatDoesNotParseChangesNothingAndNamesItsLine) {
    struct Row {
        const char* id;
        const char* text;
        int line;
    };
    const Row rows[] = {
        {"no-header", "[HKEY_CURRENT_USER\\A]\n", 1},
        {"unknown-root", "REGEDIT4\n[HKCU\\A]\n", 2},
        {"value-outside-key", "REGEDIT4\n\"a\"=\"b\"\n", 2},
        {"unclosed-quote", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"b\n", 3},
        {"short-dword", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=dword:12\n", 3},
        {"bad-hex", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:1g\n", 3},
        {"bad-escape", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"\\n\"\n", 3},
        {"no-equals", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"a\" \"b\"\n", 3},
        {"key-without-bracket", "REGEDIT4\n[HKEY_CURRENT_USER\\A\n", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        try {
            // A RegFileError skips the failure below; an exception of another type is not caught
            // here and fails the test as well.
            ImportRegText(row.text);
            ADD_FAILURE() << "imported";
        } catch (const RegFileError& e) {
            EXPECT_EQ(e.Line(), row.line) << e.what();
        }
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "A"));
    }
}

TEST_F(RegFileTest, ImportOfAFileAndExportOfAMissingKey) {
    const auto file = root() / "hooks.reg";
    // The stream is a temporary and closes at the end of the statement, so the whole text is in
    // the file before it is imported. Binary mode keeps the CRLFs as they are.
    std::ofstream(file, std::ios::binary) << kHookListFixture;
    ImportRegFile(file);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kHooksKey));
    EXPECT_THROW(ImportRegFile(root() / "missing.reg"), RegFileError);
    EXPECT_THROW(ExportRegText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing"), RegFileError);
}

// Each row writes one value below a key named after its id, so the rows cannot affect one another.
// A line feed in a key or value name stops the export, while a lone carriage return, quotes and
// backslashes must survive the round trip.
TEST_F(RegFileTest, ExportOfANameWithALineBreakFailsRatherThanWriteWhatDoesNotImportBack) {
    struct Row {
        const char* id;
        std::string subkey;  // below the row's own key, "" for none
        std::string name;
        bool exports;        // else the export fails naming it
    } rows[] = {
        {"line-feed-in-a-value-name", "", "two\nlines", false},
        {"crlf-in-a-value-name", "", "two\r\nlines", false},
        {"line-feed-in-a-key-name", "sub\nkey", "plain", false},
        {"carriage-return-alone", "", "cr\rinside", true},
        {"quote-and-backslash", "sub", "a \"quoted\" \\ name", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const std::string key = std::string("SOFTWARE\\VxExport\\") + row.id;
        // The export below starts at key, so a row with a subkey also checks that names further
        // down are examined.
        const std::string path = row.subkey.empty() ? key : key + "\\" + row.subkey;
        ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, path, row.name, "value"), ERROR_SUCCESS);
        if (!row.exports) {
            try {
                ExportRegText(HKEY_LOCAL_MACHINE, key);
                ADD_FAILURE() << "exported";
            } catch (const RegFileError& e) {
                EXPECT_NE(std::string(e.what()).find("holds a line break"), std::string::npos) << e.what();
            }
            continue;
        }
        // Export, delete, import: the same key, value for value.
        const std::string text = ExportRegText(HKEY_LOCAL_MACHINE, key);
        // The key is deleted first, so the value read back can only come from the import.
        ASSERT_EQ(DeleteKeyTree(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
        ImportRegText(text);
        EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, path, row.name).value_or("<missing>"), "value");
        EXPECT_EQ(ExportRegText(HKEY_LOCAL_MACHINE, key), text);
    }
}

} // namespace
} // namespace vx::registry
