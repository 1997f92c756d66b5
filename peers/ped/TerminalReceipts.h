// TerminalReceipts.h - the card terminal's receipt files, as the terminal
// writes them into the till's data directory during a sale.
//
// Exports: WriteTerminalReceipt.
//
// The terminal's sale itself runs on its socket (peers::LoopbackPeer
// scripted with the terminal's lines); this is its other output.
#pragma once

#include <filesystem>
#include <string>

namespace vx::peers {

// Writes `text` as `folder`/`name` ("Receipt1.txt", "Receipt2.txt") under a
// temporary name renamed into place, owner-only, so the till never reads a
// half-written receipt. Throws std::filesystem::filesystem_error on failure.
void WriteTerminalReceipt(const std::filesystem::path& folder, const std::string& name, const std::string& text);

} // namespace vx::peers
