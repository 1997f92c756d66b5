// Termios2.h - the line settings on the kernel's termios2 interface. Kept in
// its own file: <asm/termbits.h> cannot meet <termios.h> in one unit.
#pragma once

#include "platform/serial/SerialLine.h"

namespace vx::serial::detail {

// Puts the line in raw mode (no echo, no line editing, no output processing),
// with reads that never block in the driver.
bool MakeRaw(int fd);
bool ApplyLine(int fd, const LineSettings& settings);
bool ReadLineSettings(int fd, LineSettings* settings);

} // namespace vx::serial::detail
