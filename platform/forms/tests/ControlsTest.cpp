// Pictures: LoadPicture through the Windows path mapping, the picture object
// and the Picture of Image and PictureBox, by name and directly.
#include "platform/com/LateBinding.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vx::forms {
namespace {

using ControlsTest = testing::ScriptedOperatorTest;
using vb::Variant;

class frmSignature : public Form {
public:
    frmSignature() : Form("frmSignature") {}
    Image imgLogo{this, "imgLogo"};
    PictureBox picSignature{this, "picSignature"};
};

// A bitmap header of `width` x `height` pixels (the rest of the file is not read).
std::string Bitmap(int width, int height) {
    // Starts as 54 zero bytes, so only the signature and the two sizes need to be written.
    std::string b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // Writes each size as four bytes, lowest first: width from offset 18, height from 22. A width
    // of 96 (0x60) gives 0x60, 0, 0, 0.
    for (int i = 0; i < 4; ++i) {
        b[18 + i] = static_cast<char>((width >> (8 * i)) & 0xFF);
        b[22 + i] = static_cast<char>((height >> (8 * i)) & 0xFF);
    }
    return b;
}

TEST_F(ControlsTest, LoadPictureReadsWindowsPathsInsideTheRoot) {
    std::filesystem::create_directories(root() / "drive_c" / "Vx" / "Images");
    std::ofstream(root() / "drive_c" / "Vx" / "Images" / "Logo.bmp", std::ios::binary) << Bitmap(96, 48);
    // The length 10 is needed because the literal contains zero bytes; without it the string would
    // end at the first one. The sizes are two bytes each, lowest first: 0x20, 0x00 is 32 wide and
    // 0x10, 0x00 is 16 high.
    std::ofstream(root() / "drive_c" / "Vx" / "sig.gif", std::ios::binary) << std::string("GIF89a\x20\x00\x10\x00", 10);
    std::ofstream(root() / "drive_c" / "Vx" / "notes.txt") << "hello";

    // Case is found as Windows finds it; the picture knows both paths.
    Picture logo = LoadPicture("c:\\vx\\images\\logo.BMP");
    // The path comes back in the case the folders and file have on disk, not as it was asked for.
    EXPECT_EQ(logo.path, "C:\\Vx\\Images\\Logo.bmp");
    EXPECT_EQ(logo.host, root() / "drive_c" / "Vx" / "Images" / "Logo.bmp");
    EXPECT_EQ(logo.width, 96);
    EXPECT_EQ(logo.height, 48);
    Picture sig = LoadPicture("C:\\Vx\\sig.gif");
    EXPECT_EQ(sig.width, 32);
    EXPECT_EQ(sig.height, 16);
    // An empty path gives an empty picture and raises nothing.
    EXPECT_TRUE(LoadPicture("").empty());

    struct Row {
        const char* id;
        std::string path;
        int error;
    };
    // A folder counts as a file not found, 53, and so does a host path, although the file it names
    // exists. Climbing above the root with ".." gives 75 instead. notes.txt is found, but its
    // content "hello" is no picture, hence 481.
    const Row rows[] = {
        {"missing-file", "C:\\Vx\\none.bmp", 53},
        {"missing-folder", "C:\\Nowhere\\x.bmp", 53},
        {"a-folder", "C:\\Vx", 53},
        {"host-path-is-not-a-windows-path", (root() / "drive_c" / "Vx" / "sig.gif").string(), 53},
        {"leaves-the-root", "C:\\..\\..\\etc\\passwd", 75},
        {"not-a-picture", "C:\\Vx\\notes.txt", 481},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        try {
            LoadPicture(row.path);
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), row.error);
        }
    }
}

TEST_F(ControlsTest, PictureOfImageAndPictureBoxByName) {
    std::ofstream(root() / "drive_c" / "logo.bmp", std::ios::binary) << Bitmap(96, 96);
    auto f = NewInstance<frmSignature>();
    vb::ObjectRef form = DispatchOf(*f);
    vb::ObjectRef img = com::Get(form, "imgLogo").GetObject();
    vb::ObjectRef pic = com::Get(form, "picSignature").GetObject();

    EXPECT_EQ(vb::CLng(com::Get(com::Get(img, "Picture").GetObject(), "Type")), 0);   // empty at design
    Picture loaded = LoadPicture("C:\\logo.bmp");
    com::SetRef(img, "Picture", PictureObject(loaded));
    EXPECT_EQ(f->imgLogo.Picture().path, "C:\\logo.bmp");
    vb::ObjectRef read = com::Get(img, "Picture").GetObject();
    EXPECT_EQ(vb::CLng(com::Get(read, "Type")), 1);
    // The file is 96 pixels wide; at 96 pixels to the inch that is 2540 hundredths of a
    // millimetre.
    EXPECT_EQ(vb::CLng(com::Get(read, "Width")), 2540);   // one inch in HIMETRIC
    EXPECT_EQ(vb::CLng(com::Get(read, "Height")), 2540);
    EXPECT_EQ(vb::CLng(com::ValueOf(Variant(read))), loaded.handle);   // Handle is the default
    EXPECT_NE(loaded.handle, 0);

    // A text assigned is loaded as a path; Nothing clears.
    com::Let(pic, "Picture", "C:\\logo.bmp");
    EXPECT_EQ(f->picSignature.Picture().host, root() / "drive_c" / "logo.bmp");
    // An empty reference stands for Nothing and leaves the control with an empty picture.
    com::SetRef(pic, "Picture", vb::ObjectRef());
    EXPECT_TRUE(f->picSignature.Picture().empty());
    try {
        // The path is loaded during the assignment, so a missing file raises the same 53 here as
        // from LoadPicture.
        com::Let(pic, "Picture", "C:\\missing.bmp");
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 53);
    }
    try {
        // The form is a valid object but not a picture, so the assignment is a type mismatch, 13.
        com::SetRef(pic, "Picture", form);
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 13);
    }
}

} // namespace
} // namespace vx::forms
