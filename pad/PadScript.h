// The pad script vocabulary library: the names and types of the pad's
// script language (variables of four kinds, display, sound, card readers,
// Ethernet, form fields, signature, timing and unit control) as sixteen
// creatable classes, so that script authoring tools can refer to them.
//
// Exports the library's identity, the eight enumerations and the record
// `Binary`. None of the members does anything: each answers success with
// the empty value of its result (0, False, "", Empty or an empty byte
// array). `clsTool` holds eleven object properties and `clsVAR` four, set by
// reference; they start empty and `clsTool` empties its own when it goes.
#pragma once

#include <cstdint>
#include <vector>

namespace vx::pad::script {

inline constexpr const char* kLibraryId = "{29cbc0cb-aa60-4f97-8966-8adfcf83d462}";
inline constexpr const char* kLibraryName = "PadScript";
inline constexpr const char* kLibraryVersion = "2.1";  // file version 2.01
inline constexpr const char* kModulePath = "C:\\Program Files\\Vx Tender\\PadScript.dll";

enum FontsID : std::int32_t { Font8x8 = 0, Font16x16 = 1, Font6x8 = 2, Font8x12 = 3, Font12x16 = 4, Font16x24 = 5 };
namespace Orientations {
enum : std::int32_t { Normal = 0, FlipHorz = 1, FlipVert = 2, UpsideDown = 3 };
}
enum Protocols : std::int32_t { TCPIP = 0, UDP = 1 };
enum SigFormats : std::int32_t { Points = 1, Packet = 5, COTF = 7 };
enum BellTypes : std::int32_t { Normal_Bell = 1, Alarm = 16, Success = 20, Fail = 24 };
namespace Styles {
enum : std::int32_t { Normal = 0, Hidden = 1, Disabled = 2, Border = 4 };
}
enum PortID_1 : std::int32_t {
  EthernetPort = 1, Main232Port = 2, Aux232Port = 4, UsbPort = 8, RFPort = 16, UsbHostPort = 32
};
namespace PortID_2 {
enum : std::int32_t {
  EthernetPort = 1, Main232Port = 2, Aux232Port = 4, UsbPort = 8, RFPort = 16, UsbHostPort = 32,
  InternalPortA = 64
};
}

struct Binary {
  std::vector<std::uint8_t> d;
};

}  // namespace vx::pad::script
