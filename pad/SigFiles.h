// The signature library's own file formats: the point file (.SIG), the
// compressed pen stream (.CMP), the quantised point file (.NLC) and the text
// dump (.TXT).
//
// Exports `WriteSignatureSig`, `WriteSignatureCmp`, `WriteSignatureNlc`,
// `DumpSignatureText` and `kNlcShift`.
//
// File names are Windows path texts mapped into the system root through
// platform/files; a name that leaves the root is refused. Each writer
// creates its file anew and returns 1 when it wrote it, 0 otherwise.
// Multi-byte fields are little-endian.
#pragma once

#include <string_view>

#include "pad/SigImage.h"

namespace vx::pad {

// The quantisation shift the .NLC writer uses.
inline constexpr int kNlcShift = 3;

// 16-byte header "MP", the point records (x, y as signed 16-bit values, each
// move point after the separator 0x4000, 0x4000). 0 when the point bytes do
// not fit the 16-bit count field.
int WriteSignatureSig(const SigImage* sig, std::string_view fileName);

// The pen stream `DecodeCompressed` reads; 0 for an empty signature (no
// file is made).
int WriteSignatureCmp(const SigImage* sig, std::string_view fileName);

// 14-byte header "NC" and runs of an absolute record followed by deltas of
// quantised coordinates. Shifts other than 3 and 4 fail; so does a result of
// 4 bytes per point or more, or one that does not fit the 16-bit size field
// (no file is made in either case).
int WriteSignatureNlc(const SigImage* sig, std::string_view fileName, int shift = kNlcShift);

// "SIGNATURE DUMP", the extents and resolutions, then one line per point.
int DumpSignatureText(const SigImage* sig, std::string_view fileName);

}  // namespace vx::pad
