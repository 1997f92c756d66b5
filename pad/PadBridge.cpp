// The pad bridge's class ScriptInterfaceUSB and the module that registers
// it: each member builds its command frames, sends them over the
// instance's link and reads the pad's answer.
#include "pad/PadBridge.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "pad/PadDownloads.h"
#include "pad/PadFrames.h"
#include "pad/PadTransport.h"
#include "pad/PadUsbTransport.h"
#include "pad/SigImage.h"
#include "pad/SigImageFiles.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/InterfaceSlots.h"
#include "platform/com/MemberTable.h"
#include "platform/com/ModuleClasses.h"
#include "platform/com/TypeLibraryKeys.h"
#include "platform/files/CRuntime.h"

namespace vx::pad::bridge {

// Serves COM calls by building a command frame, writing it to the object's own link and decoding
// the answer into the caller's Variants. Build fills one member table shared by all instances; its
// lambdas convert arguments by position and call helpers that put success in the last argument.
// Members that draw simple items answer once the frame is written, while those that set a variable
// or start a script also wait for a non-zero byte. Bitmap packing and signature saving use no
// link. OpenPort or ReConnect has to open the link before members that send.
std::string PadModelText(std::uint16_t model) {
  if (model < 3000) return {};
  // Only the first character can leave the digits: 3105 gives "3105", while 12345 gives '0' + 12,
  // which is '<', followed by "345".
  return {static_cast<char>('0' + model / 1000), static_cast<char>('0' + model / 100 % 10),
          static_cast<char>('0' + model / 10 % 10), static_cast<char>('0' + model % 10)};
}

namespace {

// Appends the low byte first and drops anything above 16 bits, so 0x1234 goes out as 0x34, 0x12.
void Put16(std::string& b, std::uint32_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
}

std::uint32_t Le32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before its shift; a last byte of 0x80 or more would otherwise
  // be shifted into the sign bit of an int.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

bool PackBitmapForPad(gdi::HBITMAP bitmap, gdi::HPALETTE palette, gdi::HDC sourceDc, int width,
                      int height, std::string* block) {
  gdi::BITMAP source{};
  // The source's own size is needed for the stretch below; without a bitmap it stays 0 x 0.
  if (bitmap != 0) gdi::GetObjectA(bitmap, sizeof source, &source);
  const gdi::HDC first = gdi::CreateCompatibleDC(sourceDc);
  if (first == 0) return false;
  const gdi::HGDIOBJ oldBitmap = bitmap != 0 ? gdi::SelectObject(first, bitmap) : 0;
  const gdi::HPALETTE oldPalette = palette != 0 ? gdi::SelectPalette(first, palette, 0) : 0;
  if (palette != 0) gdi::RealizePalette(first);

  const gdi::HDC second = gdi::CreateCompatibleDC(gdi::GetDC(0));
  // The copy is made compatible with the first context while the source is selected there. That is
  // what makes it a DIB section with readable pixels when the source is one; a fresh memory
  // context would give a plain device bitmap with no pixel pointer.
  const gdi::HBITMAP copy = second != 0 ? gdi::CreateCompatibleBitmap(first, width, height) : 0;
  gdi::HGDIOBJ oldCopy = 0;
  bool drawn = false;
  if (copy != 0) {
    oldCopy = gdi::SelectObject(second, copy);
    drawn = gdi::StretchBlt(second, 0, 0, width, height, first, 0, 0, source.bmWidth,
                            source.bmHeight, gdi::SRCCOPY) != 0;
  }
  // The caller's palette and bitmap are taken out of the context before it is deleted; both still
  // belong to the caller.
  if (palette != 0) gdi::SelectPalette(first, oldPalette, 0);
  if (bitmap != 0) gdi::SelectObject(first, oldBitmap);
  gdi::DeleteDC(first);

  bool ok = false;
  gdi::BITMAP pixels{};
  // A device bitmap reports a null bmBits, so a source that is no DIB section ends here with false
  // and an untouched block.
  if (drawn && gdi::GetObjectA(copy, sizeof pixels, &pixels) != 0 && pixels.bmBits != nullptr) {
    const int rowBytes = (width + 7) / 8;
    // DIB rows are padded to four bytes while the pad's rows are not. At width 100 a row holds 13
    // bytes and the stride is 16, so the last 3 bytes of each row are skipped.
    const int stride = ((width + 31) / 32) * 4;
    const auto* bits = static_cast<const std::uint8_t*>(pixels.bmBits);
    std::string out;
    Put16(out, static_cast<std::uint32_t>(width));
    Put16(out, static_cast<std::uint32_t>(height));
    Put16(out, static_cast<std::uint32_t>(rowBytes * height));
    for (int row = 0; row < height; ++row) {
      const std::uint8_t* line = bits + static_cast<std::size_t>(height - 1 - row) * stride;
      out.append(reinterpret_cast<const char*>(line), static_cast<std::size_t>(rowBytes));
    }
    *block = std::move(out);
    ok = true;
  }
  // The copy has to leave its context before DeleteObject, which does not delete a bitmap that is
  // still selected. This runs on failure too.
  if (copy != 0) {
    gdi::SelectObject(second, oldCopy);
    gdi::DeleteObject(copy);
  }
  if (second != 0) gdi::DeleteDC(second);
  return ok;
}

bool PackBitmapFile(const std::string& fileName, std::size_t room, std::string* packed) {
  files::CrtFile* f = files::fopen(fileName, "rb");
  if (f == nullptr) return false;
  // Closes the file on every return below, including the refusals halfway through.
  struct Closer {
    files::CrtFile* f;
    ~Closer() { files::fclose(f); }
  } closer{f};
  std::uint8_t headers[54];
  // The signature is tested on its own first, so a file of another kind is refused after two
  // bytes.
  if (files::fread(headers, 1, 2, f) != 2 || headers[0] != 'B' || headers[1] != 'M') return false;
  if (files::fread(headers + 2, 1, sizeof headers - 2, f) != sizeof headers - 2) return false;
  // A size field below 14 wraps to a huge number: 10 gives 4294967292, which the room check then
  // refuses.
  const std::uint32_t n = Le32(headers + 2) - 14;  // as 32 bits, as the header gives it
  // The 8 stands for the two sizes and the 32-bit length written ahead of the data. The sum is
  // made in 64 bits so it cannot wrap, and the test comes before n bytes are allocated. A size
  // field of 1078 gives n = 1064 and needs room for 1072 bytes.
  if (static_cast<std::uint64_t>(n) + 8 > room) return false;
  std::string out;
  Put16(out, Le32(headers + 18) & 0xFFFF);
  Put16(out, Le32(headers + 22) & 0xFFFF);
  // The length goes out as two 16-bit halves, low half first, which makes one little-endian 32-bit
  // number.
  Put16(out, n & 0xFFFF);
  Put16(out, n >> 16);
  const std::size_t head = out.size();
  out.resize(head + n);
  // The header read already went past the info header, which belongs to the n bytes, so the file
  // is set back to the end of the 14-byte file header.
  if (files::fseek(f, 14, SEEK_SET) != 0) return false;
  if (n != 0 && files::fread(out.data() + head, 1, n, f) != n) return false;
  *packed = std::move(out);
  return true;
}

namespace {

using com::ArgType;
using com::ByRef;
using com::ByVal;
using vb::Variant;

// Upper limit for a field of the issuer answer; the two texts may hold one byte less.
constexpr std::size_t kIssuerArea = 500;
// A longer address answer is cut to this length, not refused.
constexpr std::uint16_t kAddressLimit = 4095;
// Largest count accepted from the pad for port data; a larger one fails the call before any memory
// is allocated for it.
constexpr std::uint32_t kPortDataLimit = 8388606;
constexpr std::uint32_t kBinPiece = 1024;

void Answer(Variant& result, bool ok) { result = Variant::Boolean(ok ? 1 : 0); }

// The room of a caller's byte buffer: the element count of a byte array,
// 0 for anything else.
std::size_t RoomOf(const Variant& buffer) {
  if (!vb::IsArray(buffer)) return 0;
  const vb::VbArray& array = buffer.GetArray();
  // An Integer array or a two-dimensional one counts as no room, because Fill writes single bytes
  // along one dimension.
  if (array.Dimensions() != 1 || array.ElementKind() != vb::VarKind::Byte) return 0;
  return array.Count();
}

// Puts `bytes` at the start of the caller's byte buffer, whose room was
// checked.
void Fill(Variant& buffer, std::string_view bytes) {
  vb::VbArray& array = buffer.GetArray();
  // The array need not start at 0: with bounds 1 To 600 the first byte goes to element 1. Elements
  // past the written bytes keep their old values.
  const std::int32_t first = array.LBound();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    array.At(first + static_cast<std::int32_t>(i)) = Variant(static_cast<std::uint8_t>(bytes[i]));
  }
}

// A text read from the pad with a last zero byte dropped.
std::string WithoutLastZero(std::string bytes) {
  // Only one zero is dropped, so "AB" with two zeros after it keeps the first of them.
  if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return bytes;
}

// One instance owns one link and remembers the numbers of its last Open. Results reach the caller
// solely through the argument span, so a helper that returns early leaves whatever its lambda
// stored beforehand.
class ScriptInterfaceUSB : public com::Dispatchable<ScriptInterfaceUSB> {
public:
  // Releasing the object ends the link even if ClosePort was not called.
  ~ScriptInterfaceUSB() override { link_.Close(); }

  static const com::MemberTable& Members() {
    // Built on the first call and then shared, which is why the handlers receive the instance as a
    // parameter and must not capture one.
    static const com::MemberTable table = Build();
    return table;
  }

private:
  using Args = std::span<Variant>;
  using Self = ScriptInterfaceUSB;

  bool Send(const PadBytes& frame) {
    // A short write counts as failure.
    return link_.Write(frame.data(), static_cast<std::uint32_t>(frame.size())) == frame.size();
  }
  // Flush when asked, send, then one answer byte that is not 0.
  bool Acked(const PadBytes& frame, bool flush = true) {
    if (flush) link_.Flush();
    if (!Send(frame)) return false;
    std::uint8_t ack = 0;
    // Two things must hold: the read worked and the byte is not 0. A failed read and a received 0
    // look the same to the caller.
    return ReadAck(link_, &ack) != 0 && ack != 0;
  }
  // Reports only whether a number came back; the callers apply the lower limit of 3000 themselves.
  bool Model(std::uint16_t* model) {
    link_.Flush();
    return Send(ModelQueryFrame()) && ReadUInt16(link_, model) != 0;
  }
  bool Open(std::int16_t port, std::int32_t baud) {
    // Stored before the attempt, so ReConnect repeats these numbers even after a failed open. The
    // link itself is opened by the fixed device name, not by port or baud.
    port_ = port;
    baud_ = baud;
    return link_.Open(kPadDeviceName, "") != 0;
  }
  // A 16-bit length and that many bytes; a length of 0 fails.
  bool CountedText(const PadBytes& frame, std::string* text) {
    link_.Flush();
    if (!Send(frame)) return false;
    std::string bytes;
    // The emptiness test looks at the bytes as received. A single zero byte passes it, loses that
    // zero and succeeds as an empty text.
    if (ReadCountedBytes(link_, &bytes) == 0 || bytes.empty()) return false;
    *text = WithoutLastZero(std::move(bytes));
    return true;
  }
  // The look-up before a number is read: only a received 0 stops.
  bool Known(const std::string& name) {
    // A failed send or a failed read lets the caller go on, so the get frame that follows decides
    // the outcome.
    if (!Send(FindVariableFrame(name))) return true;
    std::uint8_t found = 1;
    return ReadAck(link_, &found) == 0 || found != 0;
  }

  // The look-up, the get frame `frameOf` builds for the name, then the
  // value's bytes (two or four).
  static int ReadValue(PadPortBase& port, std::uint16_t* v) { return ReadUInt16(port, v); }
  // The type of the caller's variable picks the overload, and with it whether two or four bytes
  // are taken from the link.
  static int ReadValue(PadPortBase& port, std::uint32_t* v) { return ReadUInt32(port, v); }
  template <typename V>
  void GetNumber(PadBytes (*frameOf)(const std::string&), const std::string& name, V* value,
                 Variant& data, Variant& result) {
    // The order matters: the look-up's answer byte has to be taken off the link before the value
    // is requested, or it would be read as part of the number.
    if (!Known(name) || !Send(frameOf(name)) || ReadValue(link_, value) == 0) return;
    // Two-byte values are widened without sign, so 0xFFFF arrives as 65535; four bytes of 0xFF
    // arrive as -1.
    data = Variant(static_cast<std::int32_t>(*value));
    Answer(result, true);
  }

  void GetBinVar(const std::string& name, Variant& data, Variant& result) {
    link_.Flush();
    if (!Send(GetByteVariableFrame(name))) return;
    std::uint16_t length = 0;
    if (ReadUInt16(link_, &length) == 0 || length == 0) return;
    std::string bytes(length, '\0');
    // Length 2500 is read as 1024, 1024 and 452 bytes. The offset is 32 bits wide on purpose: at
    // length 65535 a 16-bit one would step from 64512 to 0 and never end.
    for (std::uint32_t at = 0; at < length; at += kBinPiece) {
      const std::uint32_t piece = std::min<std::uint32_t>(kBinPiece, length - at);
      if (link_.Read(reinterpret_cast<std::uint8_t*>(bytes.data()) + at, piece) == 0) return;
    }
    // Handed out after the last piece, so a failure midway leaves the caller's text alone.
    data = Variant(WithoutLastZero(std::move(bytes)));
    Answer(result, true);
  }

  void GetPadIPAddress(Variant& data, Variant& result) {
    if (!Send(AddressQueryFrame())) return;
    std::uint16_t length = 0;
    if (ReadUInt16(link_, &length) == 0) return;
    length = std::min(length, kAddressLimit);
    std::string bytes(length, '\0');
    // Length 0 skips the read and succeeds with an empty text, unlike GetTextVar and GetBinVar,
    // where it fails. No closing zero is dropped here either.
    if (length != 0 && link_.Read(reinterpret_cast<std::uint8_t*>(bytes.data()), length) == 0) return;
    data = Variant(std::move(bytes));
    Answer(result, true);
  }

  void GetFromCommPort(std::int16_t port, std::int32_t wanted, Variant& data, Variant& result) {
    link_.Flush();
    if (!Send(ReadFromPadPortFrame(static_cast<std::uint8_t>(port & 0xFF),
                                   static_cast<std::uint32_t>(wanted)))) {
      return;
    }
    std::uint32_t count = 0;
    // The pad's count, not the number asked for, sets how much is read. It is checked before the
    // buffer is allocated, and 0 counts as failure.
    if (ReadUInt32(link_, &count) == 0 || count < 1 || count > kPortDataLimit) return;
    std::string bytes(count, '\0');
    if (link_.Read(reinterpret_cast<std::uint8_t*>(bytes.data()), count) == 0) return;
    data = Variant(std::move(bytes));
    Answer(result, true);
  }

  // Args: pchAppCrypto, pnAppIntPro, pbstrPriAccNum, pchTermCap,
  // pchIssAppData, pwIssuerCC, pbstrIfdSerialNum, pchTVR, pwTranCurCode,
  // pdwRandomNum, pbResult. The answer is taken whole before anything is
  // handed out, so a refused answer leaves every buffer as it was.
  void SCGetIssuerData(Args a) {
    // Cleared ahead of the exchange, so this number reads 0 after a failure while the other
    // outputs keep their values.
    a[1] = Variant(static_cast<std::int16_t>(0));
    if (!Send(CardIssuerDataFrame())) return;
    CardIssuerData d;
    if (ReadCardIssuerData(link_, &d) == 0) return;
    for (const std::string* field : {&d.applicationCryptogram, &d.terminalCapabilities,
                                     &d.issuerApplicationData, &d.terminalVerificationResults}) {
      if (field->size() > kIssuerArea) return;
    }
    // The two texts are terminated inside the receive area.
    if (d.primaryAccountNumber.size() > kIssuerArea - 1 ||
        d.interfaceDeviceSerialNumber.size() > kIssuerArea - 1) {
      return;
    }
    // All four rooms are compared before the first Fill, which does no check of its own; testing
    // them one by one between the copies could leave some buffers changed on failure.
    if (d.applicationCryptogram.size() > RoomOf(a[0]) ||
        d.terminalCapabilities.size() > RoomOf(a[3]) ||
        d.issuerApplicationData.size() > RoomOf(a[4]) ||
        d.terminalVerificationResults.size() > RoomOf(a[7])) {
      return;
    }
    Fill(a[0], d.applicationCryptogram);
    // The bits are kept, not the value: 0x9C00 reaches the caller as -25600. The same holds for
    // the two codes below.
    a[1] = Variant(static_cast<std::int16_t>(d.applicationInterchangeProfile));
    a[2] = Variant(d.primaryAccountNumber);
    Fill(a[3], d.terminalCapabilities);
    Fill(a[4], d.issuerApplicationData);
    a[5] = Variant(static_cast<std::int16_t>(d.issuerCountryCode));
    a[6] = Variant(d.interfaceDeviceSerialNumber);
    Fill(a[7], d.terminalVerificationResults);
    a[8] = Variant(static_cast<std::int16_t>(d.transactionCurrencyCode));
    a[9] = Variant(static_cast<std::int32_t>(d.unpredictableNumber));
    Answer(a[10], true);
  }

  static void SaveSigAs(const std::string& points, const std::string& fileName, Variant& result) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(points.data());
    SigImage* sig = CreateSignature(4096, 4096, 1024, 1365);
    if (sig == nullptr) return;
    // The size is tested first because bytes 2 and 3 are read here.
    const bool eightByte = points.size() >= 4 && bytes[2] == 0xFF && bytes[3] == 0xFF;
    // The order of the cases matters. Empty data must be caught before bytes[0] is read, and 0xFF
    // 0xFF in bytes 2 and 3 wins even when the first byte is 0x11.
    if (points.empty()) {
      // no point data
    } else if (eightByte) {
      DecodePoints8(sig, bytes, points.size());
    } else if (bytes[0] == 0x11) {
      DecodeCompressed(sig, bytes, points.size());
    } else {
      DecodePoints5(sig, bytes, points.size());
    }
    CropSignature(sig);
    SetPenWidth(sig, 8);
    // An empty signature gets this far as well, so the result depends on the save alone. The image
    // is destroyed only after that.
    Answer(result, SaveSignatureFile(sig, fileName) != 0);
    DestroySignature(sig);
  }

  // The handlers take the small converters below by value. The table outlives this call, so
  // capturing them by reference would leave dangling references.
  static com::MemberTable Build() {
    const auto I = [](const char* n) { return ByVal(ArgType::Integer, n); };
    const auto L = [](const char* n) { return ByVal(ArgType::Long, n); };
    const auto S = [](const char* n) { return ByVal(ArgType::String, n); };
    const auto OutS = [](const char* n) { return ByRef(ArgType::String, n); };
    const auto OutI = [](const char* n) { return ByRef(ArgType::Integer, n); };
    const auto OutL = [](const char* n) { return ByRef(ArgType::Long, n); };
    // Declared as a by-reference Variant so the caller can pass a dimensioned byte array, whose
    // size RoomOf then reads.
    const auto Bytes = [](const char* n) { return ByRef(ArgType::Variant, n); };
    const auto Ok = ByRef(ArgType::Boolean, "pbResult");
    const auto str = [](const Variant& v) { return v.GetString(); };
    const auto i16 = [](const Variant& v) { return v.GetInteger(); };
    // Keeps the bit pattern of a negative Integer: -1 becomes 65535, so a caller can pass values
    // above 32767.
    const auto u16 = [](const Variant& v) { return static_cast<std::uint16_t>(v.GetInteger()); };
    const auto i32 = [](const Variant& v) { return v.GetLong(); };

    com::MemberTableBuilder<Self> builder("ScriptInterfaceUSB");
    // Each member with the dispatch identifier the interface gives it.
    struct Adder {
      com::MemberTableBuilder<Self>& builder;
      void Sub(const char* name, std::vector<com::Param> params,
               com::MemberTableBuilder<Self>::SubFn fn) {
        std::int32_t dispid = 0;
        for (const ScriptMethod& m : kScriptInterfaceMethods) {
          // Names are compared as text. One that is not in kScriptInterfaceMethods would be added
          // under identifier 0, which Automation reserves for the default member, so a new member
          // needs an entry there too.
          if (std::string_view(m.name) == name) dispid = m.dispid;
        }
        builder.Sub(name, std::move(params), std::move(fn)).Id(dispid);
      }
    } b{builder};
    b.Sub("BmpToBin",
          {L("hBitmap"), L("hPalette"), L("hSrcDC"), L("nWidth"), L("nHeight"), OutS("pbstrBuffer"),
           OutL("pnLength"), Ok},
          [=](Self&, Args a) {
            std::string block;
            const bool ok = PackBitmapForPad(static_cast<gdi::HBITMAP>(i32(a[0])),
                                             static_cast<gdi::HPALETTE>(i32(a[1])),
                                             static_cast<gdi::HDC>(i32(a[2])), i32(a[3]), i32(a[4]),
                                             &block);
            if (ok) {
              // The length is taken before the block is moved into its Variant; afterwards the
              // string's size could no longer be relied on.
              a[6] = Variant(static_cast<std::int32_t>(block.size()));
              a[5] = Variant(std::move(block));
            }
            Answer(a[7], ok);
          });
    b.Sub("OpenPort", {I("nPortNum"), L("nBaud"), Ok}, [=](Self& s, Args a) {
      Answer(a[2], s.Open(i16(a[0]), i32(a[1])));
    });
    // Before any OpenPort both numbers are still -1.
    b.Sub("ReConnect", {Ok}, [](Self& s, Args a) {
      Answer(a[0], s.Open(s.port_, s.baud_));
    });
    b.Sub("PutText", {I("x"), I("y"), S("bstrText"), Ok}, [=](Self& s, Args a) {
      // No answer is awaited, so success means that the whole frame was written, not that the pad
      // has drawn it.
      Answer(a[3], s.Send(PutTextFrame(u16(a[0]), u16(a[1]), str(a[2]))));
    });
    // Takes no result argument, so the caller learns nothing about the outcome.
    b.Sub("ClosePort", {}, [](Self& s, Args) { s.link_.Close(); });
    b.Sub("PadIsConnect", {Ok}, [](Self& s, Args a) {
      Answer(a[0], false);
      std::uint16_t model = 0;
      // A pad that answers with a number below 3000 counts as not connected.
      Answer(a[0], s.Model(&model) && model >= 3000);
    });
    b.Sub("ColorConvert", {S("bstrFileName"), Bytes("pchBuffer"), OutL("pnLength"), Ok},
          [=](Self&, Args a) {
            Answer(a[3], false);
            std::string packed;
            // The room goes in with the call, so whatever comes back is known to fit when Fill
            // copies it.
            if (!PackBitmapFile(str(a[0]), RoomOf(a[1]), &packed)) return;
            Fill(a[1], packed);
            a[2] = Variant(static_cast<std::int32_t>(packed.size()));
            Answer(a[3], true);
          });
    b.Sub("DisplayObject", {I("nID"), I("x"), I("y"), Ok}, [=](Self& s, Args a) {
      // The object number comes first in the call but last in the frame.
      Answer(a[3], s.Send(ShowStoredObjectFrame(u16(a[1]), u16(a[2]), u16(a[0]))));
    });
    b.Sub("LoadMemBitmap", {I("nID"), I("nType"), S("bstrFileName"), Ok}, [=](Self& s, Args a) {
      Answer(a[3], pad::LoadMemBitmap(s.link_, u16(a[0]), u16(a[1]), str(a[2])) != 0);
    });
    b.Sub("GetTextVar", {S("bstrName"), OutS("pbstrData"), Ok}, [=](Self& s, Args a) {
      Answer(a[2], false);
      std::string text;
      if (!s.CountedText(GetTextVariableFrame(str(a[0])), &text)) return;
      a[1] = Variant(std::move(text));
      Answer(a[2], true);
    });
    b.Sub("SetTextVar", {S("bstrName"), S("bstrText"), Ok}, [=](Self& s, Args a) {
      Answer(a[2], s.Acked(SetTextVariableFrame(str(a[0]), str(a[1]))));
    });
    b.Sub("GotoLabel", {S("bstrLabel"), Ok}, [=](Self& s, Args a) {
      Answer(a[1], s.Acked(GoToLabelFrame(str(a[0]))));
    });
    b.Sub("RunScript", {S("bstrName"), S("bstrLabel"), Ok}, [=](Self& s, Args a) {
      Answer(a[2], s.Acked(RunScriptFrame(str(a[0]), str(a[1]))));
    });
    b.Sub("LoadScript", {I("nPortNum"), S("bstrScriptName"), S("bstrFileName"), L("nBaud"), Ok},
          [=](Self& s, Args a) {
            // The transfer runs over the link already open; the port and baud arguments take no
            // part in it.
            Answer(a[4], pad::LoadScript(s.link_, str(a[1]), str(a[2])) != 0);
          });
    b.Sub("SetFont", {I("fontid"), Ok}, [=](Self& s, Args a) {
      // The frame carries one byte, so 258 selects the same font as 2.
      Answer(a[1], s.Send(SetFontFrame(static_cast<std::uint8_t>(u16(a[0]) & 0xFF))));
    });
    b.Sub("SCGetIssuerData",
          {Bytes("pchAppCrypto"), OutI("pnAppIntPro"), OutS("pbstrPriAccNum"), Bytes("pchTermCap"),
           Bytes("pchIssAppData"), OutI("pwIssuerCC"), OutS("pbstrIfdSerialNum"), Bytes("pchTVR"),
           OutI("pwTranCurCode"), OutL("pdwRandomNum"), Ok},
          [](Self& s, Args a) {
            // The helper sets this argument only on success, so false has to be in place before it
            // runs. Other reading members follow the same pattern.
            Answer(a[10], false);
            s.SCGetIssuerData(a);
          });
    b.Sub("GetPadIPAddress", {OutS("pbstrData"), Ok}, [](Self& s, Args a) {
      Answer(a[1], false);
      s.GetPadIPAddress(a[0], a[1]);
    });
    b.Sub("SendToCommPort", {I("nCommPort"), S("bstrData"), Ok}, [=](Self& s, Args a) {
      Answer(a[2], false);
      const std::string data = str(a[1]);
      // The text is copied byte for byte, with zero bytes kept.
      Answer(a[2], s.Send(SendToPadPortFrame(static_cast<std::uint8_t>(u16(a[0]) & 0xFF),
                                             PadBytes(data.begin(), data.end()))));
    });
    b.Sub("GetFromCommPort", {I("nCommPort"), L("dwNumBytes"), OutS("pbstrData"), Ok},
          [=](Self& s, Args a) {
            Answer(a[3], false);
            s.GetFromCommPort(i16(a[0]), i32(a[1]), a[2], a[3]);
          });
    b.Sub("LoadFirmware", {I("nPortNum"), S("bstrFileName"), L("nBaud"), Ok}, [=](Self& s, Args a) {
      Answer(a[3], true);
      Answer(a[3], pad::LoadFirmware(s.link_, str(a[1])) != 0);
    });
    b.Sub("DisplayImage", {L("nXCoordiante"), L("nYCoordiante"), I("nType"), S("bstrFileName"), Ok},
          [=](Self& s, Args a) {
            // Coordinates arrive as Longs but travel as 16 bits: 65546 is sent as 10.
            Answer(a[4], pad::DisplayImage(s.link_, static_cast<std::uint16_t>(i32(a[0])),
                                           static_cast<std::uint16_t>(i32(a[1])), u16(a[2]),
                                           str(a[3])) != 0);
          });
    b.Sub("SaveSigAs", {S("SigPointsData"), S("FileName"), Ok},
          [=](Self&, Args a) { SaveSigAs(str(a[0]), str(a[1]), a[2]); });
    b.Sub("PadGetModel", {OutS("pbstrData"), Ok}, [](Self& s, Args a) {
      Answer(a[1], false);
      std::uint16_t model = 0;
      // The caller's text is left alone when no usable model number came back.
      if (!s.Model(&model) || model < 3000) return;
      a[0] = Variant(PadModelText(model));
      Answer(a[1], true);
    });
    b.Sub("GetNumVar", {S("bstrName"), OutL("plData"), Ok}, [=](Self& s, Args a) {
      Answer(a[2], false);
      // This 16-bit variable makes GetNumber read two bytes; GetBigNumVar differs in its 32-bit
      // variable and its frame.
      std::uint16_t value = 0;
      s.GetNumber(GetNumberVariableFrame, str(a[0]), &value, a[1], a[2]);
    });
    b.Sub("SetNumVar", {S("bstrName"), L("lNewData"), Ok}, [=](Self& s, Args a) {
      // The low 16 bits are sent as a signed number: 65535 goes out as -1 and 70000 as 4464.
      Answer(a[2], s.Acked(SetNumberVariableFrame(
                       str(a[0]), static_cast<std::int16_t>(i32(a[1]) & 0xFFFF))));
    });
    b.Sub("GetBigNumVar", {S("bstrName"), OutL("plData"), Ok}, [=](Self& s, Args a) {
      Answer(a[2], false);
      std::uint32_t value = 0;
      s.GetNumber(GetBigNumberVariableFrame, str(a[0]), &value, a[1], a[2]);
    });
    b.Sub("SetBigNumVar", {S("bstrName"), L("lNewData"), Ok}, [=](Self& s, Args a) {
      Answer(a[2], s.Acked(SetBigNumberVariableFrame(str(a[0]), i32(a[1]))));
    });
    b.Sub("GetBinVar", {S("bstrName"), OutS("pbstrData"), Ok}, [=](Self& s, Args a) {
      Answer(a[2], false);
      s.GetBinVar(str(a[0]), a[1], a[2]);
    });
    b.Sub("SetBinVar", {S("bstrName"), S("bstrText"), Ok}, [=](Self& s, Args a) {
      Answer(a[2], s.Acked(SetByteVariableFrame(str(a[0]), str(a[1]))));
    });
    return builder.Build();
  }

  std::int16_t port_ = -1;
  std::int32_t baud_ = -1;
  PadTransport link_;
};

// Declares the interface's slots and describes the class for registration.
std::vector<com::ClassInfo> Classes() {
  // Give each member its fixed identifier and the interface its function
  // table, both in the interface's order.
  std::vector<com::SlotEntry> slots;
  // Position in this list decides the function-table slot, so reordering kScriptInterfaceMethods
  // would send callers bound to the table to the wrong member.
  for (const ScriptMethod& m : kScriptInterfaceMethods) slots.push_back({m.name});
  com::DeclareInterfaceSlots(com::GuidOf(kInterfaceId), com::kFirstSlotOfDispatch, std::move(slots));

  com::ClassRegistration r;
  r.clsid = com::GuidOf(kClassId);
  r.description = kClassDescription;
  r.progId = kProgId;
  r.versionIndependentProgId = kVersionIndependentProgId;
  r.typeLib = com::GuidOf(kLibraryId);
  r.version = kLibraryVersion;
  com::ClassInfo info = com::DescribeClass<ScriptInterfaceUSB>(r, {com::GuidOf(kInterfaceId)});
  // Runs for both directions: the type library's keys are written when the module registers and
  // removed when it unregisters.
  info.extra = [](const com::ClassRegistration&, bool registering) -> com::HRESULT {
    const com::TypeLibraryKeys library{com::GuidOf(kLibraryId), kLibraryVersion, kLibraryHelp,
                                       kModulePath};
    return registering ? com::RegisterTypeLibraryKeys(library)
                       : com::UnregisterTypeLibraryKeys(library);
  };
  return {std::move(info)};
}

}  // namespace
}  // namespace vx::pad::bridge

// The path repeats kModulePath, which goes into the type library's keys, so the two have to be
// changed together.
VX_COM_MODULE("C:\\Program Files\\Vx Tender\\PadBridge.dll", vx::pad::bridge::Classes())
