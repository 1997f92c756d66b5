// The pad bridge's one creatable class, ScriptInterfaceUSB, as the module
// "PadBridge.dll" (libpadbridge.so) registers it, and the two conversions it
// offers that do not talk to the pad.
//
// Exports the class's identity, its interface's member names in table order
// (`kScriptInterfaceMethods`), `PadModelText`, `PackBitmapForPad` (BmpToBin)
// and `PackBitmapFile` (ColorConvert).
//
// Every member of IScriptInterfaceUSB answers S_OK and reports success in
// its last argument, a 16-bit Boolean holding 1 (not -1) or 0. Texts are the
// system's byte texts: what goes to the pad is the text's bytes as they
// stand (the ANSI code page is the system's Windows-1252), and a text that
// comes back holds the pad's bytes one for one, so bytes 0x80 to 0xFF and
// zero bytes survive the trip into SaveSigAs. Byte buffers are byte arrays
// the caller dimensions: their size is the room a result may take.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/gdi/Gdi.h"

namespace vx::pad::bridge {

inline constexpr const char* kClassId = "{30625AFC-5956-45D8-BE9E-39AB9A37607E}";
inline constexpr const char* kInterfaceId = "{C0C4C3F3-BDE1-4ACA-8B8D-22F229B85E0C}";
inline constexpr const char* kLibraryId = "{94827019-E8DD-4806-A3C2-C6956A95BA3E}";
inline constexpr const char* kLibraryVersion = "1.0";
inline constexpr const char* kLibraryName = "PADBRIDGELib";
inline constexpr const char* kLibraryHelp = "Orlen PadBridge Type Library";
inline constexpr const char* kProgId = "PadBridge.ScriptInterfaceUSB.1";
inline constexpr const char* kVersionIndependentProgId = "PadBridge.ScriptInterfaceUSB";
inline constexpr const char* kClassDescription = "ScriptInterfaceUSB Class";
inline constexpr const char* kModulePath = "C:\\Program Files\\Vx Tender\\PadBridge.dll";

// The interface's members in the order of its function table (the first at
// slot 7, after IDispatch), with their dispatch identifiers.
struct ScriptMethod {
  const char* name;
  std::int32_t dispid;
};
inline constexpr std::array<ScriptMethod, 29> kScriptInterfaceMethods{{
    {"BmpToBin", 1},         {"OpenPort", 2},         {"ReConnect", 6},
    {"PutText", 3},          {"ClosePort", 4},        {"PadIsConnect", 5},
    {"ColorConvert", 7},     {"DisplayObject", 8},    {"LoadMemBitmap", 9},
    {"GetTextVar", 0xA},     {"SetTextVar", 0xB},     {"GotoLabel", 0xC},
    {"RunScript", 0xD},      {"LoadScript", 0xE},     {"SetFont", 0xF},
    {"SCGetIssuerData", 0x10}, {"GetPadIPAddress", 0x13}, {"SendToCommPort", 0x15},
    {"GetFromCommPort", 0x16}, {"LoadFirmware", 0x17}, {"DisplayImage", 0x18},
    {"SaveSigAs", 0x19},     {"PadGetModel", 0x1A},   {"GetNumVar", 0x1B},
    {"SetNumVar", 0x1C},     {"GetBigNumVar", 0x1D},  {"SetBigNumVar", 0x1E},
    {"GetBinVar", 0x1F},     {"SetBinVar", 0x20},
}};

// The model text for the pad's model number: four characters '0' + the
// thousands (which may pass '9'), hundreds, tens and units; empty below
// 3000, which no pad of the family reports.
std::string PadModelText(std::uint16_t model);

// The pad's one-bit image block of a bitmap drawn at width x height: 16-bit
// width, height and data length, then the rows top first, each
// ceil(width / 8) bytes, leftmost pixel in the top bit. False when the copy
// cannot be made or exposes no pixel memory (the source must be a one-bit
// DIB section).
bool PackBitmapForPad(gdi::HBITMAP bitmap, gdi::HPALETTE palette, gdi::HDC sourceDc, int width,
                      int height, std::string* block);

// The packed form of a bitmap file: 16-bit width and height, the 32-bit
// length n = the file's size field - 14, and the n bytes after the file
// header. False when the file cannot be opened, is no bitmap, cannot be read
// to the end, or the result would take more than `room` bytes (nothing is
// put into `packed` then).
bool PackBitmapFile(const std::string& fileName, std::size_t room, std::string* packed);

}  // namespace vx::pad::bridge
