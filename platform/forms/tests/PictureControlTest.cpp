// The vendor picture control: its picture property at dispatch id 15 takes a
// picture object, a path or Nothing, and gives back a picture object.
#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/PictureControl.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

namespace vx::forms {
namespace {

using PictureControlTest = testing::ScriptedOperatorTest;
using vb::Variant;

// Drives one picture control on a bare form through late-bound calls at a single dispatch id, then
// reads the outcome from the control itself and, for the picture object, back through the same id.
// The puts run in a fixed order, object, empty reference, path, and each replaces what the one
// before it left.
class frmPicture : public Form {
public:
    frmPicture() : Form("frmPicture") {}
    PictureControl PVPicture1{this, "PVPicture1"};
};

TEST_F(PictureControlTest, PictureByDispatchIdTakesObjectsPathsAndNothing) {
    std::filesystem::create_directories(root() / "drive_c" / "Vx");
    // Fifty-four bytes are the two headers of a bitmap with no pixel data. Bytes 18 and 22 are the
    // low bytes of the little-endian width and height, so the file declares 4 by 2.
    std::string bitmap(54, '\0');
    bitmap[0] = 'B';
    bitmap[1] = 'M';
    bitmap[18] = 4;
    bitmap[22] = 2;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // LoadPicture opens the file.
    std::ofstream(root() / "drive_c" / "Vx" / "sig.bmp", std::ios::binary) << bitmap;

    auto f = NewInstance<frmPicture>();
    vb::ObjectRef face = DispatchOf(f->PVPicture1);
    EXPECT_EQ(face->TypeName(), "PVPicture");

    std::array<Variant, 1> set{Variant(PictureObject(LoadPicture("C:\\Vx\\sig.bmp")))};
    com::InvokeById(face, kPictureControlPicture, vb::InvokeKind::PropertyPutRef, set);
    EXPECT_EQ(f->PVPicture1.Picture().path, "C:\\Vx\\sig.bmp");
    vb::ObjectRef picture = com::InvokeById(face, kPictureControlPicture, vb::InvokeKind::PropertyGet, {}).GetObject();
    EXPECT_EQ(vb::CLng(com::Get(picture, "Type")), 1);

    // Clearing first means that the width of 4 checked below can come only from the path put.
    std::array<Variant, 1> none{Variant(vb::ObjectRef())};
    com::InvokeById(face, kPictureControlPicture, vb::InvokeKind::PropertyPutRef, none);
    EXPECT_TRUE(f->PVPicture1.Picture().empty());

    std::array<Variant, 1> path{Variant("C:\\Vx\\sig.bmp")};
    com::InvokeById(face, kPictureControlPicture, vb::InvokeKind::PropertyPut, path);
    EXPECT_EQ(f->PVPicture1.Picture().width, 4);
    EXPECT_EQ(vb::CStr(com::Get(face, "Name")), "PVPicture1");
}

} // namespace
} // namespace vx::forms
