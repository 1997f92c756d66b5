// Termios2.cpp - LineSettings to and from struct termios2.
#include "platform/serial/Termios2.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vx::serial::detail {

namespace {

// Maps LineSettings onto the kernel's termios2 and back. MakeRaw and ApplyLine read the current
// structure, change the bits they own and write it all back, so flags they do not name survive.
// MakeRaw comes first, at open, and leaves speed, size and parity alone; ApplyLine sets those
// later and turns on again the input flags that its settings ask for.
bool Get(int fd, termios2* t) { return ::ioctl(fd, TCGETS2, t) == 0; }
bool Set(int fd, const termios2& t) { return ::ioctl(fd, TCSETS2, &t) == 0; }

} // namespace

bool MakeRaw(int fd) {
    termios2 t{};
    if (!Get(fd, &t)) return false;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | INPCK | IUCLC | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN | ECHOE | ECHOK | ECHOCTL | ECHOKE);
    // CREAD turns the receiver on; CLOCAL ignores the carrier line, so a device that raises none
    // still works.
    t.c_cflag |= CREAD | CLOCAL;
    // With both at 0 a read returns what is there, or zero bytes, without waiting.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return Set(fd, t);
}

bool ApplyLine(int fd, const LineSettings& s) {
    termios2 t{};
    if (!Get(fd, &t)) return false;
    // Cleared before anything is set, because size and speed are fields of several bits: CS7 ORed
    // onto a leftover CS8 would stay CS8.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // BOTHER makes the kernel take the plain numbers in c_ispeed and c_ospeed instead of a
    // B-constant.
    t.c_cflag |= BOTHER | CREAD | CLOCAL;
    t.c_cflag &= ~static_cast<tcflag_t>(CIBAUD); // the input speed follows the output speed
    t.c_ispeed = s.baud;
    t.c_ospeed = s.baud;
    switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    switch (s.parity) {
    case Parity::None: break;
    case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: t.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is fixed, and PARODD picks its value: set for mark, clear for
    // space.
    case Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
    }
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    if (s.ctsFlow) t.c_cflag |= CRTSCTS;
    // IGNPAR goes as well: it would drop bad bytes before PARMRK could mark them.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | INPCK | PARMRK | IGNPAR);
    if (s.xonXoffOutput) t.c_iflag |= IXON;
    if (s.xonXoffInput) t.c_iflag |= IXOFF;
    // Without INPCK parity errors go undetected, so marking needs it even when checkParity is off.
    if (s.checkParity || s.markErrors) t.c_iflag |= INPCK;
    if (s.markErrors) t.c_iflag |= PARMRK;
    t.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);
    return Set(fd, t);
}

// Leaves markErrors, errorChar and discardNul untouched, so the caller fills them beforehand, as
// SerialLine::Current does from soft_. On failure nothing in `s` changes.
bool ReadLineSettings(int fd, LineSettings* s) {
    termios2 t{};
    if (!Get(fd, &t)) return false;
    s->baud = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
    case CS5: s->dataBits = 5; break;
    case CS6: s->dataBits = 6; break;
    case CS7: s->dataBits = 7; break;
    default: s->dataBits = 8; break;
    }
    if (!(t.c_cflag & PARENB)) {
        s->parity = Parity::None;
    } else if (t.c_cflag & CMSPAR) {
        s->parity = (t.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
    } else {
        s->parity = (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    }
    s->stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    s->ctsFlow = (t.c_cflag & CRTSCTS) != 0;
    s->xonXoffOutput = (t.c_iflag & IXON) != 0;
    s->xonXoffInput = (t.c_iflag & IXOFF) != 0;
    s->checkParity = (t.c_iflag & INPCK) != 0;
    s->xonChar = static_cast<char>(t.c_cc[VSTART]);
    s->xoffChar = static_cast<char>(t.c_cc[VSTOP]);
    return true;
}

} // namespace vx::serial::detail
