/*
 * Checks how version data is read from a file's sidecar, how the add-in reports its own version
 * and folder, and how installing renews old data. The test modules hold only the bytes `MZ`, so
 * the versions expected here come from the metadata and not from the module's contents.
 */
#include "platform/files/Versions.h"

#include "platform/files/FileMeta.h"
#include "platform/files/FileSystemObject.h"
#include "platform/files/WindowsPath.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/files/tests/TestFiles.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace vx::files {
namespace {

using testing::Put;

class VersionsTest : public testing::FreshRootTest {
protected:
    // A failed ASSERT here leaves only this helper, not the test that called it, so the test goes
    // on and its own checks run without the sidecar.
    void WithVersion(const char* path, const char* fileVersion, const char* productName = "") {
        Put(path, "MZ");
        FileMeta meta;
        meta.fileVersion = fileVersion;
        meta.productName = productName;
        ASSERT_TRUE(WriteFileMeta(MapPath(path).host, meta));
    }
};

TEST_F(VersionsTest, GetFileVersionReadsTheSidecar) {
    WithVersion("C:\\Program Files\\Host\\QSRules.dll", "2.0.1234.0");
    Put("C:\\Program Files\\Host\\Plain.dll", "MZ");
    vx::vb::Ref<FileSystemObject> fso = vx::vb::MakeObject<FileSystemObject>();
    EXPECT_EQ(fso->GetFileVersion("c:\\program files\\host\\qsrules.dll"), "2.0.1234.0");
    // A file without version data and a missing file give the same empty text, so a caller cannot
    // tell them apart by this result.
    EXPECT_EQ(fso->GetFileVersion("C:\\Program Files\\Host\\Plain.dll"), "");
    EXPECT_EQ(fso->GetFileVersion("C:\\Program Files\\Host\\Missing.dll"), "");
    // The sidecar is no file of its own.
    EXPECT_FALSE(fso->FileExists("C:\\Program Files\\Host\\QSRules.dll.vxmeta"));
}

TEST_F(VersionsTest, FixedVersionAndProductNameOfAControl) {
    WithVersion("C:\\Windows\\System32\\Quillet.OCX", "3.1.200.7", "Quillet Signature Control");
    VersionInfo info;
    ASSERT_TRUE(GetFileVersionInfo("C:\\Windows\\System32\\quillet.ocx", info));
    // Room enough: four 32-bit numbers of up to 11 characters, three dots and the closing zero
    // need 48 bytes.
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", info.fileVersion[0], info.fileVersion[1], info.fileVersion[2],
                  info.fileVersion[3]);
    EXPECT_STREQ(text, "3.1.200.7");
    std::string name;
    ASSERT_TRUE(VerQueryString(info, "\\StringFileInfo\\040904B0\\ProductName", name));
    EXPECT_EQ(name, "Quillet Signature Control");
    // The lookup depends on the language block in the path: the same name is found under 040904B0
    // but not under 040C04B0.
    EXPECT_FALSE(VerQueryString(info, "\\StringFileInfo\\040C04B0\\ProductName", name));
    Put("C:\\none.ocx", "MZ");
    // Unlike GetFileVersion, which returns an empty text, this call reports failure both for a
    // file without a sidecar and for a missing one.
    EXPECT_FALSE(GetFileVersionInfo("C:\\none.ocx", info));
    EXPECT_FALSE(GetFileVersionInfo("C:\\missing.ocx", info));
}

TEST_F(VersionsTest, TheAddInCarriesTheBuildsVersionAndFolder) {
    const BuildVersion v = AddInVersion();
    EXPECT_EQ(v.major, 8);
    EXPECT_EQ(v.minor, 6);
    EXPECT_EQ(v.revision, 19);
    const AppInfo app = AddInAppInfo();
    EXPECT_EQ(app.Path, "C:\\Program Files\\Zarezuzedu\\Vx Tender");
    EXPECT_EQ(app.Title, "EFT");
    EXPECT_EQ(app.Major, 8);
    EXPECT_EQ(app.Minor, 6);
    EXPECT_EQ(app.Revision, 19);
    // The fresh root has the add-in installed with that version.
    vx::vb::Ref<FileSystemObject> fso = vx::vb::MakeObject<FileSystemObject>();
    EXPECT_TRUE(fso->FileExists(kAddInModule));
    EXPECT_EQ(fso->GetFileVersion(kAddInModule), "8.6.0.19");
}

TEST_F(VersionsTest, ApplicationFolderComesFromTheModulePath) {
    struct Row {
        const char* id;
        const char* module;
        const char* folder;
    };
    // Folders that exist come back in their stored spelling, while `D:/Apps` keeps its own case
    // and only has its slash turned. At a drive root the backslash stays, since `C:` alone would
    // mean the current folder of that drive.
    const Row rows[] = {
        {"add-in", "C:\\Program Files\\Zarezuzedu\\Vx Tender\\EFT.dll", "C:\\Program Files\\Zarezuzedu\\Vx Tender"},
        {"spelt-as-it-exists", "c:\\program files\\zarezuzedu\\vx tender\\eft.dll",
         "C:\\Program Files\\Zarezuzedu\\Vx Tender"},
        {"drive-root-keeps-backslash", "C:\\Tool.exe", "C:\\"},
        {"slashes", "D:/Apps/x.dll", "D:\\Apps"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(ApplicationFolderOf(row.module), row.folder);
    }
    EXPECT_EQ(testing::VbErrorOf([] { ApplicationFolderOf("\\\\server\\share\\x.dll"); }), 75);
}

TEST_F(VersionsTest, InstallingADeliverableRefreshesAStaleVersion) {
    // Replaces the add-in that the fresh root already holds with a stale one. InstallDeliverable
    // must then renew the version and product name while the two bytes of the module stay the
    // same.
    WithVersion("C:\\Program Files\\Zarezuzedu\\Vx Tender\\EFT.dll", "8.5.0.1", "old");
    ASSERT_TRUE(InstallDeliverable("C:\\Program Files\\Zarezuzedu\\Vx Tender\\EFT.dll", "Vx Tender"));
    VersionInfo info;
    ASSERT_TRUE(GetFileVersionInfo(kAddInModule, info));
    EXPECT_EQ(info.fileVersionText, "8.6.0.19");
    EXPECT_EQ(info.productName, "Vx Tender");
    EXPECT_EQ(testing::Bytes(kAddInModule), "MZ");   // an installed module is left as it is
}

} // namespace
} // namespace vx::files
