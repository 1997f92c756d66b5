// Monitor.cpp - the communications monitor: a trace of each message a
// port transmits or receives, in one of three forms.
#include "ports/driver/PortDriver.h"

#include "utility/Codecs.h"
#include "utility/LogSinks.h"
#include "utility/LookupAccessors.h"
#include "utility/Reports.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns one message into trace output: a tagged hex dump, coloured text on standard output, or a
// single escaped line. A mode outside these three ends the call at once. The tag is then checked
// against two configured service tags, and a match reduces the output to direction, tag and byte
// count. Otherwise the bytes are masked once, before a form is chosen, so none of the forms works
// on the unmasked message.
constexpr const char* kControlNames[32] = {
    "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>", "<BS>",  "<HT>",  "<LF>",
    "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",  "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>",
    "<SYN>", "<ETB>", "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};

constexpr const char kTooLong[] = " - too long to monitor";
// Leaves room for the note of 22 characters, giving 290 - 22 = 268.
constexpr std::size_t kLineLimit = 290 - (sizeof kTooLong - 1);

void Show(std::string line) { display_txt(line.data()); }

// The agent link and the breakout port carry card data that the mask
// cannot recognise: only their direction, tag and byte count are written.
bool CarriesUnmaskableCardData(const char* tag) {
    if (tag == nullptr || tag[0] == '\0') return false;
    // The keys are read for each message, so a changed setting counts from the next one. Empty
    // settings are skipped, and the comparison ignores case.
    for (const char* key : {"ftbroker.service_config_tag", "this_reader.service_config_tag"}) {
        const char* value = lookup_get_string(key);
        if (value != nullptr && value[0] != '\0' && strcasecmp(value, tag) == 0) return true;
    }
    return false;
}

// The message as the monitor may show it: card numbers masked.
std::string Masked(const void* data, ULONG length) {
    return vx::utility::MaskCardData(std::string(static_cast<const char*>(data), length));
}

std::string Mode2Text(const std::string& bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        if (byte < 32) {
            text += kControlNames[byte];
        } else if (byte >= 128) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", byte);
            text += hex;
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

std::string Mode4Line(int direction, const std::string& bytes) {
    std::string line = direction == 1 ? "RX : \"" : "TX : \"";
    bool cut = false;
    for (unsigned char byte : bytes) {
        // Tested before each byte, so a control name or escape is never split, though the last one
        // may run past the limit. The opening takes 6 characters, so 262 plain characters fit
        // whole and a 263rd brings the note.
        if (line.size() >= kLineLimit) {
            cut = true;
            break;
        }
        switch (byte) {
        case 0: line += "\\0"; break;
        case 7: line += "\\a"; break;
        case 8: line += "\\b"; break;
        case 9: line += "\\t"; break;
        case 10: line += "\\n"; break;
        case 12: line += "\\f"; break;
        case 13: line += "\\r"; break;
        default:
            if (byte < 32) {
                line += kControlNames[byte];
            } else if (byte >= 128) {
                line += "<}";
            } else {
                line += static_cast<char>(byte);
            }
        }
    }
    line += '"';
    if (cut) line += kTooLong;
    return line;
}

} // namespace

extern "C" void monitor(int mode, int direction, const char* tag, const char* context, const void* data,
                        ULONG length, ULONG timeout_ms) {
    if (mode != 1 && mode != 2 && mode != 4) return;
    const char* shownTag = tag != nullptr && tag[0] != '\0' ? tag : "communications buffer dump";
    // Has to come before the forms below, since for these tags masking alone is not enough. It
    // tests the tag as passed, not the substitute title.
    if (CarriesUnmaskableCardData(tag)) {
        char line[400];
        std::snprintf(line, sizeof line, "%s %s - %lu bytes", direction == 1 ? "RX" : "TX", shownTag,
                      static_cast<unsigned long>(length));
        Show(line);
        return;
    }
    // A null buffer is treated as an empty message; the count shown in the first form still comes
    // from the length argument.
    const std::string bytes = data != nullptr ? Masked(data, length) : std::string();
    const bool withContext = context != nullptr && context[0] != '\0';
    if (mode == 1) {
        Show(withContext ? std::string(shownTag) + " - " + context : std::string(shownTag));
        char line[200];
        if (direction == 1) {
            std::snprintf(line, sizeof line, "%s%d bytes received ( timeout %lums )", "   +- ",
                          static_cast<int>(length), static_cast<unsigned long>(timeout_ms));
        } else {
            std::snprintf(line, sizeof line, "%s%d bytes transmitted", "   +- ", static_cast<int>(length));
        }
        Show(line);
        display_dump(1, bytes.data(), static_cast<int>(bytes.size()));
        std::snprintf(line, sizeof line, "%send", "   +- ");
        Show(line);
    } else if (mode == 2) {
        std::string text = direction == 0 ? "\x1b[41m\x1b[37m" : "\x1b[42m\x1b[37m";
        // A context replaces the message text in this form, while the first form shows both.
        text += withContext ? std::string(context) : Mode2Text(bytes);
        text += "\x1b[40m\x1b[37m";
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    } else {
        Show(Mode4Line(direction, bytes));
    }
}
