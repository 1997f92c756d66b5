// The pad bridge's class through COM: its registration, the add-in driver's
// calls against the simulated pad through the dispatch interface and the
// function table, the members' answers and failures, the byte-for-byte
// texts and the conversions that do not talk to the pad.
#include "pad/PadBridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pad/SigFiles.h"
#include "pad/SigImage.h"
#include "pad/tests/PadLinkTest.h"
#include "platform/com/ClassesRoot.h"
#include "platform/com/Creation.h"
#include "platform/com/InterfaceSlots.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/com/Registration.h"
#include "platform/com/TypeLibraryKeys.h"
#include "platform/gdi/Gdi.h"
#include "platform/vb/VbError.h"

namespace vx::pad::bridge {
namespace {

using vb::Variant;

// The interface's members in table order with their dispatch identifiers,
// as its type library gives them.
struct Method {
  // The key by which `Invoke` finds a member.
  const char* name;
  // Used only for late-bound calls; early-bound ones go by the entry's position in `kMethods`.
  std::int32_t dispid;
};
// The order matters as much as the numbers, because the table face takes an entry's index as its
// slot. The two differ: `ReConnect` stands third but has identifier 6, so an entry moved to sort
// the identifiers would call the wrong member.
const Method kMethods[] = {
    {"BmpToBin", 1},          {"OpenPort", 2},          {"ReConnect", 6},      {"PutText", 3},
    {"ClosePort", 4},         {"PadIsConnect", 5},      {"ColorConvert", 7},   {"DisplayObject", 8},
    {"LoadMemBitmap", 9},     {"GetTextVar", 0xA},      {"SetTextVar", 0xB},   {"GotoLabel", 0xC},
    {"RunScript", 0xD},       {"LoadScript", 0xE},      {"SetFont", 0xF},      {"SCGetIssuerData", 0x10},
    {"GetPadIPAddress", 0x13}, {"SendToCommPort", 0x15}, {"GetFromCommPort", 0x16},
    {"LoadFirmware", 0x17},   {"DisplayImage", 0x18},   {"SaveSigAs", 0x19},   {"PadGetModel", 0x1A},
    {"GetNumVar", 0x1B},      {"SetNumVar", 0x1C},      {"GetBigNumVar", 0x1D}, {"SetBigNumVar", 0x1E},
    {"GetBinVar", 0x1F},      {"SetBinVar", 0x20},
};

// How a client reaches the members: late-bound by dispatch identifier, or
// early-bound through the interface's function table.
enum class Face { Dispatch, Table };
// Tests that loop over this set `face_` from it, so the same expectations run through both ways of
// calling.
const Face kFaces[] = {Face::Dispatch, Face::Table};
const char* NameOf(Face face) { return face == Face::Dispatch ? "dispatch" : "table"; }

// The cast selects the 16-bit variant kind; a plain int such as 38400 goes in as a 32-bit value
// instead.
Variant I16(int v) { return Variant(static_cast<std::int16_t>(v)); }

// A byte array of `n` elements, each `fill`.
Variant ByteBuffer(std::size_t n, std::uint8_t fill) {
  // The bounds are inclusive, so `n` elements run from 0 to `n` - 1.
  vb::VbArray array({{0, static_cast<std::int32_t>(n) - 1}}, vb::VarKind::Byte);
  for (std::size_t i = 0; i < n; ++i) array.At(static_cast<std::int32_t>(i)) = Variant(fill);
  return Variant(std::move(array));
}

// The first `n` bytes of a byte array.
std::string BytesOf(const Variant& buffer, std::size_t n) {
  std::string out;
  const vb::VbArray& array = buffer.GetArray();
  // Stopping at the array's end makes a short array give a short string, which then fails the
  // comparison instead of raising an error here.
  for (std::size_t i = 0; i < n && i < array.Count(); ++i) {
    out.push_back(static_cast<char>(array.At(static_cast<std::int32_t>(i)).GetByte()));
  }
  return out;
}

// Low byte first: 0x1234 gives 34 12. The braces build the string from two characters, so a zero
// byte is kept.
std::string Le16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// Puts a 16-bit length before the bytes: "abc" becomes 03 00 61 62 63.
std::string Field(const std::string& bytes) { return Le16(static_cast<std::uint32_t>(bytes.size())) + bytes; }

// An answer that fits the buffers of the issuer data test; its failing rows change one field each,
// so a failure points to that field.
struct IssuerFields {
  std::string crypto = "\x01\x02\x83";
  std::uint16_t profile = 0x5C00;
  std::string pan = "4111111111111111";
  std::string capabilities = "\xE0\xB8\xC8";
  // The explicit length keeps the zero bytes, at which a plain literal would end. The same goes
  // for `tvr` below.
  std::string issuerData = std::string("\x06\x01\x0A\x03\x00\x00", 6);
  std::uint16_t country = 840;
  std::string serial = "SN0042";
  std::string tvr = std::string("\x80\x00\x04\x80\x00", 5);
  std::uint16_t currency = 978;
  // The top bit is set, so the value comes back as a negative Long and the test has to cast it
  // before comparing.
  std::uint32_t random = 0x89ABCDEF;
};

// Lays the fields out in the order the bridge reads them: byte strings and texts with a length in
// front, numbers bare. The default fields make 61 bytes.
peers::PadWire IssuerAnswer(const IssuerFields& f) {
  const std::string s = Field(f.crypto) + Le16(f.profile) + Field(f.pan) + Field(f.capabilities) +
                        Field(f.issuerData) + Le16(f.country) + Field(f.serial) + Field(f.tvr) +
                        Le16(f.currency) + Le32(f.random);
  return peers::PadWire(s.begin(), s.end());
}

// 8-byte point records (x at 0, y at 4, the high halves 0xFFFF), then a
// last record the decoder never reads.
std::string EightByteRecords(const std::vector<std::pair<int, int>>& points) {
  // Three points give 32 bytes: three records of 8 and the closing one.
  std::string out;
  for (const auto& [x, y] : points) out += Le16(x) + "\xFF\xFF" + Le16(y) + "\xFF\xFF";
  return out + std::string("\x01\x01\xFF\xFF\x01\x01\xFF\x01", 8);
}

// Points whose bytes hold 0x00, 0x80, 0x81, 0x90 and 0xFF.
const std::string kSigPoints = EightByteRecords({{0x0180, 0x0090}, {0x0290, 0x0081}, {0x03FF, 0x00FF}});

// Runs the bridge as a COM client would, against the simulated pad of the base class. Members are
// called by name through `Call`, which goes to the face chosen in `face_`.
class PadBridgeTest : public testing::PadLinkTest {
protected:
  // The base comes first because `pad_` is used here. The module directory is added before
  // registration, and the class must be registered before `NewBridge` can create it. The model is
  // one that the connection check accepts.
  void SetUp() override {
    PadLinkTest::SetUp();
    com::AddModuleDirectory(VX_PAD_BRIDGE_DIR);
    ASSERT_EQ(com::RegisterServer(kModulePath), com::S_OK);
    pad_->SetModel(4210);
    bridge_ = NewBridge();
    ASSERT_TRUE(bridge_);
  }
  // Lets go of the bridge object before the base class's own `TearDown` runs.
  void TearDown() override {
    bridge_.Reset();
    PadLinkTest::TearDown();
  }

  static vb::ObjectRef NewBridge() {
    return com::CreateObject(com::GuidOf(kClassId), com::GuidOf(kInterfaceId));
  }

  // Calls `name` with `in`, then the out-variables, then pbResult; returns
  // pbResult's raw 16-bit value, which must be a Boolean.
  int Call(const char* name, std::vector<Variant> in, std::vector<Variant*> out = {}) {
    // Starts as an Integer of 7, so a member that leaves pbResult alone fails the kind check
    // below. The raw value is returned because the bridge reports success as 1, where a Visual
    // Basic True holds -1.
    Variant result = I16(7);
    std::vector<Variant> args = std::move(in);
    // The out-arguments refer to the caller's variables, so a test can see both what was written
    // and what was left alone.
    for (Variant* v : out) args.push_back(Variant::ByRef(*v));
    args.push_back(Variant::ByRef(result));
    Invoke(name, args);
    EXPECT_EQ(result.Kind(), vb::VarKind::Boolean) << name;
    return result.Kind() == vb::VarKind::Boolean ? result.GetBooleanRaw() : -100;
  }
  // Goes straight to `Invoke`, since this member has no pbResult for `Call` to check.
  void ClosePort() {
    std::vector<Variant> none;
    Invoke("ClosePort", none);
  }
  // Finds the member by name and calls it through the current face. `ReConnect`, at index 2, is
  // called by identifier 6 or at the third slot after those of IDispatch.
  void Invoke(const char* name, std::span<Variant> args) {
    for (std::size_t i = 0; i < std::size(kMethods); ++i) {
      if (std::string_view(kMethods[i].name) != name) continue;
      if (face_ == Face::Dispatch) {
        com::InvokeById(bridge_, kMethods[i].dispid, vb::InvokeKind::Method, args);
      } else {
        com::InvokeBySlot(bridge_, com::GuidOf(kInterfaceId),
                          com::kFirstSlotOfDispatch + static_cast<int>(i), args);
      }
      return;
    }
    // A misspelt name fails the test here instead of passing as a call that did nothing.
    ADD_FAILURE() << "no member " << name;
  }

  int Open() { return Call("OpenPort", {I16(1), Variant(38400)}); }

  // A missing file reads as empty, so callers check the size before they index or compare.
  std::vector<std::uint8_t> HostBytes(const std::filesystem::path& p) const {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Gives the host path behind a Windows path: `C:\sig\a.bmp` is "sig/a.bmp" under `drive_c`.
  std::filesystem::path Host(const std::string& relative) const { return root() / "drive_c" / relative; }

  // The frames the pad has seen of command `command` and class `cls`.
  std::size_t FramesOf(std::uint8_t command, std::uint8_t cls) {
    // Counts over all the frames the pad lists, so a test that loops over both faces sees the sum
    // of both passes.
    std::size_t n = 0;
    for (const peers::PadFrameSeen& f : pad_->Frames()) n += f.command == command && f.cls == cls ? 1 : 0;
    return n;
  }

  vb::ObjectRef bridge_;
  // Read by `Invoke` at each call; tests that do not set it run late-bound.
  Face face_ = Face::Dispatch;
};

// `SetUp` has already registered the server, so the first half only reads the keys. An absent key
// reads as an empty text and fails its comparison.
TEST_F(PadBridgeTest, RegistersTheClassAndItsLibraryAndUnregistersThem) {
  const std::string key = std::string("CLSID\\") + kClassId;
  EXPECT_EQ(com::ClassesRoot::Text(key).value_or(""), "ScriptInterfaceUSB Class");
  EXPECT_EQ(com::ClassesRoot::Text(key + "\\InprocServer32").value_or(""), kModulePath);
  EXPECT_EQ(com::ClassesRoot::Text(key + "\\InprocServer32", "ThreadingModel").value_or(""), "Apartment");
  EXPECT_TRUE(com::ClassesRoot::KeyExists(key + "\\Programmable"));
  EXPECT_EQ(com::ClassesRoot::Text(key + "\\ProgID").value_or(""), "PadBridge.ScriptInterfaceUSB.1");
  EXPECT_EQ(com::ClassesRoot::Text(key + "\\VersionIndependentProgID").value_or(""), "PadBridge.ScriptInterfaceUSB");
  EXPECT_EQ(com::ClassesRoot::Text("PadBridge.ScriptInterfaceUSB\\CurVer").value_or(""),
            "PadBridge.ScriptInterfaceUSB.1");
  EXPECT_EQ(com::ClassesRoot::Text(key + "\\TypeLib").value_or(""), "{94827019-E8DD-4806-A3C2-C6956A95BA3E}");
  EXPECT_EQ(com::ClassesRoot::Text(key + "\\Version").value_or(""), "1.0");
  EXPECT_EQ(com::TypeLibraryPath(com::GuidOf(kLibraryId), "1.0").value_or(""), kModulePath);
  // Both the version-independent name and the versioned one must lead to the class.
  EXPECT_TRUE(com::CreateObject("PadBridge.ScriptInterfaceUSB"));
  EXPECT_TRUE(com::CreateObject("PadBridge.ScriptInterfaceUSB.1"));

  // Unregistering must take away the class, both names and the type library, after which creation
  // by name throws.
  ASSERT_EQ(com::UnregisterServer(kModulePath), com::S_OK);
  EXPECT_FALSE(com::ClassesRoot::KeyExists(key));
  EXPECT_FALSE(com::ClassesRoot::KeyExists("PadBridge.ScriptInterfaceUSB"));
  EXPECT_FALSE(com::ClassesRoot::KeyExists("PadBridge.ScriptInterfaceUSB.1"));
  EXPECT_FALSE(com::TypeLibraryPath(com::GuidOf(kLibraryId), "1.0").has_value());
  EXPECT_THROW(com::CreateObject("PadBridge.ScriptInterfaceUSB"), vb::VbError);
}

// Plays one whole sale twice, once per face, against the same pad. What the first pass leaves
// behind is reset at the top of the loop.
TEST_F(PadBridgeTest, TheDriversSequenceThroughBothFaces) {
  std::filesystem::create_directories(Host("Program Files/Vx EFT"));
  const std::string script = PutFile("script.bin", testing::Pattern(300));
  pad_->SetTextVariable("OWNER", "ZAREZUZEDU");
  pad_->AddLabel("padStart");
  pad_->AddLabel("padSignature");
  pad_->AddLabel("ZAREZUZEDUSCRIPT");
  for (Face face : kFaces) {
    SCOPED_TRACE(NameOf(face));
    face_ = face;
    // Without this the second pass could succeed on the bitmap the first one wrote.
    std::filesystem::remove(Host("Program Files/Vx EFT/sigdata.bmp"));
    pad_->SetTextVariable("SAVED", "false");
    ASSERT_EQ(Open(), 1);
    Variant owner;
    ASSERT_EQ(Call("GetTextVar", {Variant("OWNER")}, {&owner}), 1);
    EXPECT_EQ(owner.GetString(), "ZAREZUZEDU");
    EXPECT_EQ(Call("PadIsConnect", {}), 1);
    EXPECT_EQ(Call("LoadScript", {I16(1), Variant("ZAREZUZEDUSCRIPT"), Variant(script), Variant(38400)}), 1);
    EXPECT_EQ(pad_->Scripts()["ZAREZUZEDUSCRIPT"], testing::Pattern(300));
    EXPECT_EQ(Call("RunScript", {Variant("ZAREZUZEDUSCRIPT"), Variant("ZAREZUZEDUSCRIPT")}), 1);
    EXPECT_EQ(Call("GotoLabel", {Variant("padStart")}), 1);
    EXPECT_EQ(Call("SetTextVar", {Variant("AMOUNT"), Variant("25.00")}), 1);
    EXPECT_EQ(pad_->TextVariables()["AMOUNT"], "25.00");
    EXPECT_EQ(Call("GotoLabel", {Variant("padSignature")}), 1);
    // The customer signs: the script stores the points and says so.
    pad_->SetTextVariable("SIGPOINTS", kSigPoints);
    pad_->SetTextVariable("SAVED", "true");
    Variant saved;
    ASSERT_EQ(Call("GetTextVar", {Variant("SAVED")}, {&saved}), 1);
    EXPECT_EQ(saved.GetString(), "true");
    Variant points;
    ASSERT_EQ(Call("GetTextVar", {Variant("SIGPOINTS")}, {&points}), 1);
    EXPECT_EQ(Call("SaveSigAs", {points, Variant("C:\\Program Files\\Vx EFT\\sigdata.bmp")}), 1);
    const std::vector<std::uint8_t> bmp = HostBytes(Host("Program Files/Vx EFT/sigdata.bmp"));
    // 26 bytes are the 14-byte file header and the 12-byte core header. The header's size is at
    // offset 14 and its bit count 10 bytes further on, at 24.
    ASSERT_GE(bmp.size(), 26u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(bmp[14], 12);  // the core header
    EXPECT_EQ(bmp[24], 1);   // one bit per pixel
    // Closing the port lets the next pass open it again and shows that the connection check
    // follows the link.
    ClosePort();
    EXPECT_EQ(Call("PadIsConnect", {}), 0);
  }
  // Two `GotoLabel` calls in each of two passes; `RunScript` must add none of this class.
  EXPECT_EQ(FramesOf(0x90, 0x14), 4u);  // go to label
}

TEST_F(PadBridgeTest, ReConnectBeforeOpenPortOpensWithMinusOne) {
  for (Face face : kFaces) {
    SCOPED_TRACE(NameOf(face));
    face_ = face;
    // A new object for each face, so that no port has been opened on it before `ReConnect`.
    bridge_ = NewBridge();
    EXPECT_EQ(Call("PadIsConnect", {}), 0);
    EXPECT_EQ(Call("ReConnect", {}), 1);
    EXPECT_EQ(Call("PadIsConnect", {}), 1);
  }
}

// Every member reports success as 1 through both faces while the link is
// open, and the members that talk to the pad report 0 once it is closed.
TEST_F(PadBridgeTest, EveryMemberReportsOneOnSuccessAndZeroOnAClosedLink) {
  const std::string script = PutFile("script.bin", testing::Pattern(40));
  const std::string firmware = PutFile("firmware.bin", testing::Pattern(1500));
  const std::string logo = PutFile("logo.bmp", testing::Bitmap(70, 8, 2, 16));
  std::filesystem::create_directories(Host("sig"));
  // Gives the pad the label, script, variable and issuer answer that the rows below ask for, so a
  // 0 cannot come from something it does not have.
  pad_->AddLabel("padStart");
  pad_->AddScript("S");
  pad_->SetTextVariable("OWNER", "ZAREZUZEDU");
  pad_->SetCardIssuerAnswer(IssuerAnswer({}));

  // A 16 by 2 one-bit section in black and white; `BmpToBin` takes its handle as a 32-bit value.
  const gdi::BITMAPINFO info{{40, 16, 2, 1, 1, gdi::BI_RGB, 0, 0, 0, 2, 2}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  void* bits = nullptr;
  const gdi::HBITMAP dib = gdi::CreateDIBSection(0, &info, gdi::DIB_RGB_COLORS, &bits, 0, 0);
  ASSERT_NE(dib, 0u);

  struct Row {
    const char* name;
    std::vector<Variant> in;
    // Starting values of the out-variables. They are copied for each run, so the second face does
    // not begin with the first one's results.
    std::vector<Variant> out;
    // False for the members left out of the closed-link check: `OpenPort` and `ReConnect` open the
    // link themselves, and the three others set so work without it.
    bool talksToPad;
  };
  // The order counts. `OpenPort` comes first to give the later rows a link, and each number or
  // byte variable is set in the row before the one that reads it.
  const std::vector<Row> rows = {
      {"OpenPort", {I16(1), Variant(38400)}, {}, false},
      {"ReConnect", {}, {}, false},
      {"BmpToBin", {Variant(static_cast<std::int32_t>(dib)), Variant(0), Variant(0), Variant(16), Variant(2)},
       {Variant(), Variant()}, false},
      {"PutText", {I16(10), I16(20), Variant("Hello")}, {}, true},
      {"PadIsConnect", {}, {}, true},
      {"ColorConvert", {Variant(logo)}, {ByteBuffer(100, 0), Variant()}, false},
      {"DisplayObject", {I16(3), I16(4), I16(5)}, {}, true},
      {"LoadMemBitmap", {I16(2), I16(1), Variant(logo)}, {}, true},
      {"SetTextVar", {Variant("AMOUNT"), Variant("1.00")}, {}, true},
      {"GetTextVar", {Variant("OWNER")}, {Variant()}, true},
      {"GotoLabel", {Variant("padStart")}, {}, true},
      {"RunScript", {Variant("S"), Variant("")}, {}, true},
      {"LoadScript", {I16(1), Variant("T"), Variant(script), Variant(38400)}, {}, true},
      {"SetFont", {I16(2)}, {}, true},
      {"SCGetIssuerData", {},
       {ByteBuffer(16, 0), Variant(), Variant(), ByteBuffer(16, 0), ByteBuffer(16, 0), Variant(), Variant(),
        ByteBuffer(16, 0), Variant(), Variant()},
       true},
      {"GetPadIPAddress", {}, {Variant()}, true},
      {"SendToCommPort", {I16(2), Variant("abc")}, {}, true},
      {"GetFromCommPort", {I16(2), Variant(5)}, {Variant()}, true},
      {"LoadFirmware", {I16(1), Variant(firmware), Variant(38400)}, {}, true},
      {"DisplayImage", {Variant(5), Variant(6), I16(1), Variant(logo)}, {}, true},
      {"SaveSigAs", {Variant(kSigPoints), Variant("C:\\sig\\a.bmp")}, {}, false},
      {"PadGetModel", {}, {Variant()}, true},
      {"SetNumVar", {Variant("N"), Variant(12)}, {}, true},
      {"GetNumVar", {Variant("N")}, {Variant()}, true},
      {"SetBigNumVar", {Variant("B"), Variant(70000)}, {}, true},
      {"GetBigNumVar", {Variant("B")}, {Variant()}, true},
      {"SetBinVar", {Variant("X"), Variant("\x01\x02")}, {}, true},
      {"GetBinVar", {Variant("X")}, {Variant()}, true},
  };
  // With ClosePort, all 29.
  ASSERT_EQ(rows.size(), std::size(kMethods) - 1);
  // The pointers are taken only after the copy is complete, and the vector is not resized while
  // `Call` uses them.
  const auto run = [&](const Row& row) {
    std::vector<Variant> out = row.out;
    std::vector<Variant*> refs;
    for (Variant& v : out) refs.push_back(&v);
    return Call(row.name, row.in, refs);
  };
  for (Face face : kFaces) {
    SCOPED_TRACE(NameOf(face));
    face_ = face;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      EXPECT_EQ(run(row), 1);
    }
    // With the link closed, the same rows must turn to 0. The next face starts with `OpenPort` and
    // so has a link again.
    ClosePort();
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      if (row.talksToPad) {
        EXPECT_EQ(run(row), 0);
      }
    }
  }
  // Deleted only after both passes, because each of them reads the section.
  gdi::DeleteObject(dib);
}

// Checks that high bytes survive the way through a string variant, that the closing zero is taken
// off, and that such a text still serves as point data.
TEST_F(PadBridgeTest, TextsComeBackByteForByteAndSaveSigAsTakesTheSameBytes) {
  ASSERT_EQ(Open(), 1);
  // 0x80 and 0xFF would change if the text went through a character conversion; the final 0 is not
  // handed out.
  pad_->SetTextVariable("T", std::string("\x41\x80\xFF\x00", 4));
  pad_->SetTextVariable("EMPTY", "");
  Variant text;
  ASSERT_EQ(Call("GetTextVar", {Variant("T")}, {&text}), 1);
  EXPECT_EQ(text.GetString(), std::string("\x41\x80\xFF", 3));
  Variant untouched("keep");
  // An empty variable counts as a failure and leaves the output as it was.
  EXPECT_EQ(Call("GetTextVar", {Variant("EMPTY")}, {&untouched}), 0);
  EXPECT_EQ(untouched.GetString(), "keep");

  // A byte variable longer than a piece of the timed read, ending in 0.
  std::string big;
  // 31 is odd, so any 256 bytes in a row hold every byte value, 0 included. Zeros inside must
  // therefore come back, and only the one at the end is cut.
  for (int i = 0; i < 2500; ++i) big.push_back(static_cast<char>(i * 31 + 1));
  big.back() = '\0';
  ASSERT_EQ(Call("SetBinVar", {Variant("BIG"), Variant(big)}), 1);
  Variant got;
  ASSERT_EQ(Call("GetBinVar", {Variant("BIG")}, {&got}), 1);
  EXPECT_EQ(got.GetString(), big.substr(0, big.size() - 1));
  Variant none("keep");
  EXPECT_EQ(Call("GetBinVar", {Variant("UNSET")}, {&none}), 0);
  EXPECT_EQ(none.GetString(), "keep");

  // The point text read back from the pad makes the point file the pad's
  // own bytes make.
  std::filesystem::create_directories(Host("sig"));
  pad_->SetTextVariable("SIGPOINTS", kSigPoints);
  Variant points;
  ASSERT_EQ(Call("GetTextVar", {Variant("SIGPOINTS")}, {&points}), 1);
  ASSERT_EQ(Call("SaveSigAs", {points, Variant("C:\\sig\\bridge.sig")}), 1);
  // Repeats directly what the bridge must do with the points: the same size and resolutions,
  // decoding, cropping and a pen width of 8. A change to any of these in the bridge shows up as a
  // different file.
  SigImage* sig = CreateSignature(4096, 4096, 1024, 1365);
  ASSERT_NE(sig, nullptr);
  DecodePoints8(sig, reinterpret_cast<const std::uint8_t*>(kSigPoints.data()), kSigPoints.size());
  // The closing record is not counted as a point.
  EXPECT_EQ(PointCount(sig), 3u);
  CropSignature(sig);
  SetPenWidth(sig, 8);
  ASSERT_EQ(WriteSignatureSig(sig, "C:\\sig\\direct.sig"), 1);
  DestroySignature(sig);
  const std::vector<std::uint8_t> direct = HostBytes(Host("sig/direct.sig"));
  // Keeps two empty or missing files from passing as equal.
  ASSERT_GT(direct.size(), 16u);
  EXPECT_EQ(HostBytes(Host("sig/bridge.sig")), direct);
}

TEST_F(PadBridgeTest, NumberVariablesAndTheLookUpBeforeThem) {
  ASSERT_EQ(Open(), 1);
  // A value that no row stores, so an output written on failure would show.
  Variant data = Variant(99);
  EXPECT_EQ(Call("GetNumVar", {Variant("NOSUCH")}, {&data}), 0);
  EXPECT_EQ(data.GetLong(), 99);
  // The look-up is sent once and finds nothing, and the frame that would fetch the value must then
  // not follow.
  EXPECT_EQ(FramesOf(0x62, 0x20), 1u);  // find variable
  EXPECT_EQ(FramesOf(0x14, 0x24), 0u);  // no get number variable
  EXPECT_EQ(Call("GetBigNumVar", {Variant("NOSUCH")}, {&data}), 0);
  EXPECT_EQ(FramesOf(0x14, 0x25), 0u);

  struct Row {
    const char* set;
    const char* get;
    // What is set and what must be read back. 65535 must not turn into -1 in the 16-bit pair,
    // while -5 must keep its sign in the 32-bit one.
    std::int32_t stored;
    std::int32_t read;
  };
  const Row rows[] = {
      {"SetNumVar", "GetNumVar", 65535, 65535},  // FF FF, unsigned
      {"SetNumVar", "GetNumVar", 0x12345, 0x2345},  // the low 16 bits go
      {"SetBigNumVar", "GetBigNumVar", -5, -5},
      {"SetBigNumVar", "GetBigNumVar", 0x7FFF0001, 0x7FFF0001},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.set) + " " + std::to_string(row.stored));
    ASSERT_EQ(Call(row.set, {Variant("V"), Variant(row.stored)}), 1);
    Variant value;
    ASSERT_EQ(Call(row.get, {Variant("V")}, {&value}), 1);
    EXPECT_EQ(value.GetLong(), row.read);
  }
}

TEST_F(PadBridgeTest, ModelTextAndConnectionCheck) {
  ASSERT_EQ(Open(), 1);
  struct Row {
    std::uint16_t model;
    int connected;
    const char* text;  // null: PadGetModel fails
  };
  // 3000 is the lowest model accepted here. The text uses one character for the thousands: 10234
  // gives '0' + 10, which is ':', and then 234.
  const Row rows[] = {{2999, 0, nullptr}, {3000, 1, "3000"}, {4210, 1, "4210"}, {10234, 1, ":234"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.model);
    // Changed while the port is open, so both members have to ask the pad again and not use an
    // earlier answer.
    pad_->SetModel(row.model);
    EXPECT_EQ(Call("PadIsConnect", {}), row.connected);
    Variant text("keep");
    EXPECT_EQ(Call("PadGetModel", {}, {&text}), row.text != nullptr ? 1 : 0);
    EXPECT_EQ(text.GetString(), row.text != nullptr ? row.text : "keep");
  }
}

TEST_F(PadBridgeTest, AddressAnswerIsCutAt4095Bytes) {
  ASSERT_EQ(Open(), 1);
  std::string address;
  // Repeating digits make a shifted or wrongly cut answer differ from the expected text.
  for (int i = 0; i < 5000; ++i) address.push_back(static_cast<char>('0' + i % 10));
  pad_->SetAddress(address);
  Variant data;
  ASSERT_EQ(Call("GetPadIPAddress", {}, {&data}), 1);
  EXPECT_EQ(data.GetString(), address.substr(0, 4095));
  // Waits until the pad has answered, so that the 905 bytes beyond the cut belong to the old
  // answer and not to the next one.
  ASSERT_TRUE(pad_->WaitForAnswers(1));
  pad_->SetAddress("10.0.0.7");
  // The rest stays in the link until a member flushes it.
  Variant model;
  // The model is right only if the leftover digits were dropped before its answer was read.
  ASSERT_EQ(Call("PadGetModel", {}, {&model}), 1);
  EXPECT_EQ(model.GetString(), "4210");
}

TEST_F(PadBridgeTest, FramesOfTheDisplayAndPadPortMembers) {
  ASSERT_EQ(Open(), 1);
  pad_->AddScript("SCRIPT");
  ASSERT_EQ(Call("PutText", {I16(12), I16(34), Variant("Sign here")}), 1);
  ASSERT_EQ(Call("DisplayObject", {I16(7), I16(1), I16(2)}), 1);
  // Only the low byte is sent: 0x103 arrives as font 3.
  ASSERT_EQ(Call("SetFont", {I16(0x103)}), 1);
  // The three display calls may return before the pad has handled their frames, so its list is
  // read only after it has seen them.
  ASSERT_TRUE(pad_->WaitForFrames(3));
  const std::vector<peers::PadDisplayAction> expected = {
      {"text", 12, 34, "Sign here", 0, 0}, {"object", 1, 2, "", 7, 0}, {"font", 0, 0, "", 3, 0}};
  EXPECT_EQ(pad_->Display(), expected);

  ASSERT_EQ(Call("RunScript", {Variant("SCRIPT"), Variant("")}), 1);
  // The port is cut to its low byte as well: 0x102 becomes 2 in the frame checked below.
  ASSERT_EQ(Call("SendToCommPort", {I16(0x102), Variant("abc")}), 1);
  Variant data;
  ASSERT_EQ(Call("GetFromCommPort", {I16(2), Variant(6)}, {&data}), 1);
  EXPECT_EQ(data.GetString(), std::string(6, 'Z'));
  const std::vector<peers::PadFrameSeen> frames = pad_->Frames();
  ASSERT_GE(frames.size(), 6u);
  // The last three frames are those of `RunScript`, `SendToCommPort` and `GetFromCommPort`, so
  // they are counted from the end.
  const peers::PadFrameSeen& run = frames[frames.size() - 3];
  EXPECT_EQ(run.command, 0x30);
  // The length 8 covers a 16-bit text length and the six letters; the empty second argument adds
  // nothing.
  EXPECT_EQ(run.bytes, (peers::PadWire{0x30, 0x14, 8, 0, 6, 0, 'S', 'C', 'R', 'I', 'P', 'T'}));
  const peers::PadFrameSeen& send = frames[frames.size() - 2];
  // The length 8 is one byte of port, four of data length and three of data.
  EXPECT_EQ(send.bytes, (peers::PadWire{0x6F, 0x12, 8, 0, 2, 3, 0, 0, 0, 'a', 'b', 'c'}));
}

TEST_F(PadBridgeTest, IssuerDataAndAnswersTooLongForTheirBuffers) {
  ASSERT_EQ(Open(), 1);
  const IssuerFields fields;
  struct Row {
    const char* id;
    IssuerFields answer;
    // Size of each of the caller's four byte buffers.
    std::size_t room;
    int result;
  };
  IssuerFields longCapabilities;
  // One byte more than the 16 the caller has room for.
  longCapabilities.capabilities = std::string(17, '\x7E');
  IssuerFields overArea;
  // One byte more than the longest byte field accepted. The caller's buffers hold 600 here, so
  // their size is not what makes it fail.
  overArea.issuerData = std::string(501, '\x11');
  IssuerFields textOverArea;
  // A text of 500 must fail although a byte field of 500 passes, as the last row shows.
  textOverArea.pan = std::string(500, '4');
  IssuerFields fullArea;
  fullArea.tvr = std::string(500, '\x22');
  const Row rows[] = {
      {"fits", fields, 16, 1},
      {"field-longer-than-its-buffer", longCapabilities, 16, 0},
      {"field-beyond-the-receive-area", overArea, 600, 0},
      {"text-beyond-the-receive-area", textOverArea, 600, 0},
      {"field-filling-the-receive-area", fullArea, 500, 1},
  };
  for (Face face : kFaces) {
    face_ = face;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(NameOf(face)) + " " + row.id);
      pad_->SetCardIssuerAnswer(IssuerAnswer(row.answer));
      // The 0xEE fill shows which bytes the bridge has written.
      Variant crypto = ByteBuffer(row.room, 0xEE), caps = ByteBuffer(row.room, 0xEE),
              iad = ByteBuffer(row.room, 0xEE), tvr = ByteBuffer(row.room, 0xEE);
      Variant profile = I16(9), pan("keep"), country = I16(9), serial("keep"), currency = I16(9),
              random = Variant(9);
      const int result = Call("SCGetIssuerData", {},
                              {&crypto, &profile, &pan, &caps, &iad, &country, &serial, &tvr, &currency, &random});
      EXPECT_EQ(result, row.result);
      if (row.result == 1) {
        const IssuerFields& a = row.answer;
        EXPECT_EQ(BytesOf(crypto, a.crypto.size()), a.crypto);
        // Bytes after the field must keep their fill: the answer sets as many as it has and does
        // not clear the rest.
        EXPECT_EQ(BytesOf(crypto, row.room).substr(a.crypto.size()), std::string(row.room - a.crypto.size(), '\xEE'));
        EXPECT_EQ(profile.GetInteger(), static_cast<std::int16_t>(a.profile));
        EXPECT_EQ(pan.GetString(), a.pan);
        EXPECT_EQ(BytesOf(caps, a.capabilities.size()), a.capabilities);
        EXPECT_EQ(BytesOf(iad, a.issuerData.size()), a.issuerData);
        EXPECT_EQ(country.GetInteger(), static_cast<std::int16_t>(a.country));
        EXPECT_EQ(serial.GetString(), a.serial);
        EXPECT_EQ(BytesOf(tvr, a.tvr.size()), a.tvr);
        EXPECT_EQ(currency.GetInteger(), static_cast<std::int16_t>(a.currency));
        EXPECT_EQ(static_cast<std::uint32_t>(random.GetLong()), a.random);
      } else {
        // Nothing handed out: the profile is the one output set first.
        for (const Variant* buffer : {&crypto, &caps, &iad, &tvr}) {
          EXPECT_EQ(BytesOf(*buffer, row.room), std::string(row.room, '\xEE'));
        }
        EXPECT_EQ(profile.GetInteger(), 0);
        EXPECT_EQ(pan.GetString(), "keep");
        EXPECT_EQ(serial.GetString(), "keep");
        EXPECT_EQ(random.GetLong(), 9);
      }
    }
  }
}

TEST_F(PadBridgeTest, ColorConvertPacksABitmapFileIntoABufferThatHoldsIt) {
  struct Row {
    const char* id;
    // The helper's first argument is the size the file header claims, which several rows set apart
    // from the real length.
    PadBytes file;  // empty: no file
    std::size_t room;
    int result;
  };
  // In the first row only the low 16 bits of width and height are packed: 0x10008 becomes 8 and
  // 0x20002 becomes 2. The next rows try the buffer size on both sides of the 64 bytes needed.
  const Row rows[] = {
      {"fits", testing::Bitmap(70, 0x10008, 0x20002, 16), 80, 1},
      {"exactly", testing::Bitmap(70, 8, 2, 16), 64, 1},
      {"size-field-claims-more-than-the-buffer", testing::Bitmap(0x10000, 8, 2, 16), 64, 0},
      {"one-byte-short-of-room", testing::Bitmap(70, 8, 2, 16), 63, 0},
      {"size-field-below-the-file-header", testing::Bitmap(10, 8, 2, 16), 64, 0},
      {"file-shorter-than-its-size-field", testing::Bitmap(80, 8, 2, 16), 200, 0},
      {"no-bitmap", {'P', 'K', 3, 4}, 64, 0},
      {"no-file", {}, 64, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // Removes the file of the row before, which the row without a file would otherwise find.
    std::filesystem::remove(Host("pad/in.bmp"));
    const std::string name = row.file.empty() ? "C:\\pad\\in.bmp" : PutFile("in.bmp", row.file);
    Variant buffer = ByteBuffer(row.room, 0xEE);
    Variant length = Variant(-1);
    EXPECT_EQ(Call("ColorConvert", {Variant(name)}, {&buffer, &length}), row.result);
    if (row.result == 1) {
      ASSERT_EQ(length.GetLong(), 64);
      const std::string packed = BytesOf(buffer, 64);
      // The packed form is 8 bytes, of width, height and data length, and then the file without
      // its 14-byte header: 70 - 14 = 56, and 64 in all.
      EXPECT_EQ(packed.substr(0, 8), Le16(8) + Le16(2) + Le32(56));
      EXPECT_EQ(packed.substr(8), std::string(row.file.begin() + 14, row.file.end()));
      EXPECT_EQ(BytesOf(buffer, row.room).substr(64), std::string(row.room - 64, '\xEE'));
    } else {
      // On failure neither the buffer nor the length may change, even where the file had to be
      // read first.
      EXPECT_EQ(BytesOf(buffer, row.room), std::string(row.room, '\xEE'));
      EXPECT_EQ(length.GetLong(), -1);
    }
  }
}

TEST_F(PadBridgeTest, BmpToBinPacksADibSectionTopRowFirst) {
  // 10 x 3, black and white; rows in memory bottom first, four bytes each.
  const gdi::BITMAPINFO info{{40, 10, 3, 1, 1, gdi::BI_RGB, 0, 0, 0, 2, 2}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  void* raw = nullptr;
  const gdi::HBITMAP dib = gdi::CreateDIBSection(0, &info, gdi::DIB_RGB_COLORS, &raw, 0, 0);
  ASSERT_NE(dib, 0u);
  ASSERT_NE(raw, nullptr);
  auto* bits = static_cast<std::uint8_t*>(raw);
  const std::uint8_t rows[3][2] = {{0xA5, 0xC0}, {0x0F, 0x40}, {0xFF, 0x80}};  // top to bottom
  // Section rows take 4 bytes and lie bottom first, so the top row goes to offset 8 and the bottom
  // one to 0.
  for (int r = 0; r < 3; ++r) {
    bits[(2 - r) * 4] = rows[r][0];
    bits[(2 - r) * 4 + 1] = rows[r][1];
  }
  const gdi::HBITMAP plain = gdi::CreateBitmap(10, 3, 1, 1, nullptr);
  for (Face face : kFaces) {
    SCOPED_TRACE(NameOf(face));
    face_ = face;
    Variant block, length;
    ASSERT_EQ(Call("BmpToBin", {Variant(static_cast<std::int32_t>(dib)), Variant(0), Variant(0), Variant(10), Variant(3)},
                   {&block, &length}),
              1);
    // The block has 6 bytes of width, height and data length, then the rows top first and cut to 2
    // bytes each: 6 + 6 = 12.
    const std::string expected = Le16(10) + Le16(3) + Le16(6) + "\xA5\xC0\x0F\x40\xFF\x80";
    EXPECT_EQ(block.GetString(), expected);
    EXPECT_EQ(length.GetLong(), 12);
    // Stretched to twice the width, each pixel twice.
    ASSERT_EQ(Call("BmpToBin", {Variant(static_cast<std::int32_t>(dib)), Variant(0), Variant(0), Variant(20), Variant(3)},
                   {&block, &length}),
              1);
    // The top row's ten pixels 1010010111 become 1100110000110011 and 1111, padded to CC 33 F0.
    // Each row now takes 3 bytes, so the length is 6 + 9 = 15.
    EXPECT_EQ(block.GetString().substr(6, 3), "\xCC\x33\xF0");
    EXPECT_EQ(length.GetLong(), 15);
    // A bitmap without pixel memory, and a size that cannot be made.
    Variant keep("keep");
    EXPECT_EQ(Call("BmpToBin", {Variant(static_cast<std::int32_t>(plain)), Variant(0), Variant(0), Variant(10), Variant(3)},
                   {&keep, &length}),
              0);
    EXPECT_EQ(Call("BmpToBin", {Variant(static_cast<std::int32_t>(dib)), Variant(0), Variant(0), Variant(0), Variant(3)},
                   {&keep, &length}),
              0);
    EXPECT_EQ(keep.GetString(), "keep");
  }
  gdi::DeleteObject(plain);
  gdi::DeleteObject(dib);
}

// Opens no port, since writing a signature file needs no link.
TEST_F(PadBridgeTest, SaveSigAsChoosesTheWriterByExtension) {
  std::filesystem::create_directories(Host("sig"));
  struct Row {
    const char* name;
    int result;
    std::vector<std::uint8_t> start;  // the file's first bytes; empty: no file
  };
  // The extension is read without regard to case and cut to three characters after the dot, so
  // .tiff selects the TIFF writer, while .jpeg becomes .jpe and matches none.
  const Row rows[] = {
      {"a.SIG", 1, {0x4D, 0x50}},          {"b.SiG", 1, {0x4D, 0x50}}, {"c.tiff", 1, {'I', 'I', 0x2A, 0x00}},
      {"d.bmp", 1, {'B', 'M'}},            {"e.jpeg", 0, {}},          {"f", 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Call("SaveSigAs", {Variant(kSigPoints), Variant(std::string("C:\\sig\\") + row.name)}), row.result);
    const std::filesystem::path file = Host(std::string("sig/") + row.name);
    // A name that selects no writer must not leave an empty file behind.
    if (row.start.empty()) {
      EXPECT_FALSE(std::filesystem::exists(file));
      continue;
    }
    const std::vector<std::uint8_t> bytes = HostBytes(file);
    ASSERT_GE(bytes.size(), row.start.size());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + row.start.size()), row.start);
  }
  // No points: an empty point file is written all the same.
  EXPECT_EQ(Call("SaveSigAs", {Variant(""), Variant("C:\\sig\\empty.txt")}), 1);
  EXPECT_TRUE(std::filesystem::exists(Host("sig/empty.txt")));
}

TEST_F(PadBridgeTest, ASilentPadReportsFailureAndLeavesTheOutputs) {
  ASSERT_EQ(Open(), 1);
  InstallTicks(testing::TicksFrom(5000, pad_.get()));
  // The variable exists, so the failure to read it below can come only from the silence.
  pad_->SetTextVariable("T", "value");
  pad_->SetSilent(true);
  EXPECT_EQ(Call("SetTextVar", {Variant("T"), Variant("x")}), 0);
  Variant text("keep");
  EXPECT_EQ(Call("GetTextVar", {Variant("T")}, {&text}), 0);
  EXPECT_EQ(text.GetString(), "keep");
  Variant number = Variant(3);
  EXPECT_EQ(Call("GetBigNumVar", {Variant("T")}, {&number}), 0);
  EXPECT_EQ(number.GetLong(), 3);
  // The port is still open, yet the check gives 0, because it depends on an answer from the pad.
  EXPECT_EQ(Call("PadIsConnect", {}), 0);
  pad_->SetSilent(false);
  // Once the pad answers again the same link works without being opened anew.
  EXPECT_EQ(Call("PadIsConnect", {}), 1);
}

}  // namespace
}  // namespace vx::pad::bridge
