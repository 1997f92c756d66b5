// PaperListing.h - what a printer of the root put on paper, for a person
// reading its spool (the vxspool program).
//
// Exports: PaperListing.
//
// Made by the same renderer as PaperText (Spool.h), in Spool.cpp, so the two
// never disagree on what reached paper.
#pragma once

#include <string>

namespace vx::opos {

// What PaperText shows, and beside it, each in its place, what did not
// reach paper: a device step that failed ("[claim failed: result 112, timed
// out]"), buffered output thrown away ("[2 buffered operations discarded]")
// and a Windows document abandoned ("[document abandoned]"). Empty for a
// printer with no spool.
std::string PaperListing(const std::string& printer);

} // namespace vx::opos
