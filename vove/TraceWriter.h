// TraceWriter.h - the control's four trace files, one per layer.
//
// Exports: TraceWriter, TraceSlotOf.
//
// Files: "traduPE.tra", "comunPE.tra", "interPE.tra" and "datosPE.tra" in
// the data folder. At trace levels 0 and 1 a file has its base name; at 2
// and 3 it is "<first 7 characters>-<DDMM of the Init date>-<user key>.tra"
// (the POS identifier in place of the user key "All Users"), or without the
// last part in server mode. The name is fixed when the file is first opened.
// A line is "HH:MM:SS.mmm TTTT L text" + CR LF: the system clock's time, the
// writing thread's id in at least four upper-case hex digits, the message's
// level and at most 4096 characters of text, written with one write call so
// that lines of different threads never mix. A message is written when the
// data store's trace level is not 0 and not below the message's level.
#pragma once

#include "platform/files/CRuntime.h"

#include <mutex>
#include <string>
#include <string_view>

namespace vx::vove {

class CDatos;

// 0..3 for the four base names, -1 for any other text.
int TraceSlotOf(std::string_view baseName);

class TraceWriter {
public:
    static constexpr std::size_t kMaxText = 4096;

    explicit TraceWriter(CDatos& datos);
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // 200 (also when the level filters the message out); 211 when the file
    // cannot be opened (error event "ERROR opening trace file") or the base
    // name is not one of the four; 217 when the write fails (the text is
    // reported as an information event).
    int Write(const char* text, std::size_t length, int level, std::string_view baseName);

    // Closes the files in slot order; 200, or 211 at the first that fails to
    // close (error event "ERROR closing trace file"), leaving the later ones open.
    int CloseAll();

    // At levels 0 and 1 empties the four undated files of the data folder
    // (216 when one cannot be written); nothing at 2 and 3. 200.
    int PrepareLevel(int level);

    // The file name a slot would open now.
    std::string FileName(int slot) const;

private:
    CDatos& datos_;
    std::mutex mutex_;
    files::CrtFile* slots_[4] = {};
};

} // namespace vx::vove
