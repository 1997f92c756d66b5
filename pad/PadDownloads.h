// The pad's download procedures over a link: a script, the firmware, an
// image into a memory slot and an image onto the display, each with the
// texts, bells and tones the pad shows meanwhile.
//
// Files are Windows paths through the system root, opened for shared
// reading. Every procedure answers 1 on success and 0 otherwise; nothing is
// logged. Image files are bitmaps (type 1) or JPEG files (type 2); a file of
// either kind that cannot be opened is told to the operator in a message box.
#pragma once

#include <cstdint>
#include <string>

#include "pad/PadPortBase.h"

namespace vx::pad {

// Stores the file on the pad as script `scriptName`. Shows "Loading
// Script...", then "Successful Download" with the success bell, or after a
// clear "Failed To Download" with the alarm bell. A file that cannot be
// opened leaves "Loading Script..." shown.
int LoadScript(PadPortBase& port, const std::string& scriptName, const std::string& fileName);

// Sends the file as the pad's firmware in pieces of 1024 bytes under
// "Firmware Loading...". The pad's answer 0 or no answer means accepted.
int LoadFirmware(PadPortBase& port, const std::string& fileName);

// Loads the image into memory slot `slot`; 1 on the pad's non-zero answer.
int LoadMemBitmap(PadPortBase& port, std::uint16_t slot, std::uint16_t type,
                  const std::string& fileName);

// Shows the image at (x, y); no answer is awaited.
int DisplayImage(PadPortBase& port, std::uint16_t x, std::uint16_t y, std::uint16_t type,
                 const std::string& fileName);

}  // namespace vx::pad
