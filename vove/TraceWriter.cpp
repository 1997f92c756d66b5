// TraceWriter.cpp - the trace files and their lines.
#include "vove/TraceWriter.h"

#include "platform/kernel/Threads.h"
#include "platform/vb/Clock.h"
#include "vove/CDatos.h"
#include "vove/ResultCodes.h"
#include "vove/Runtime.h"

#include <cmath>
#include <cstdio>

namespace vx::vove {

namespace {

// Appends formatted lines to one of four trace files, picked by the base name the caller passes.
// The position found in kBases also selects the event source in kSources and the open file in
// slots_, so both tables must keep the same order. A file is opened by the first message that
// passes the level filter and stays open until CloseAll or the destructor; a message after
// CloseAll opens it again under a newly computed name. Write and CloseAll share the slots under
// one mutex.
constexpr const char* kBases[4] = {kTraceTradu, kTraceComun, kTraceInter, kTraceDatos};
constexpr const char* kSources[4] = {kSourceTradu, kSourceComun, kSourceInter, kSourceDatos};

// "HH:MM:SS.mmm" of the system clock.
std::string ClockText() {
    // The fraction of the serial is the time of day: 0.5 becomes 43200000 ms and prints as
    // 12:00:00.000.
    const double serial = vb::Now().Serial();
    const double fraction = std::fabs(serial - std::trunc(serial));
    long long ms = std::llround(fraction * 86400000.0);
    // Rounding can reach a full day, which would print as 24:00:00.000; the cap gives
    // 23:59:59.999.
    if (ms >= 86400000) ms = 86399999;
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return text;
}

} // namespace

int TraceSlotOf(std::string_view baseName) {
    for (int i = 0; i < 4; ++i) {
        if (baseName == kBases[i]) return i;
    }
    return -1;
}

TraceWriter::TraceWriter(CDatos& datos) : datos_(datos) {}

TraceWriter::~TraceWriter() {
    for (auto& slot : slots_) {
        if (slot) files::fclose(slot);
        slot = nullptr;
    }
}

std::string TraceWriter::FileName(int slot) const {
    const std::string base = kBases[slot];
    std::string name = datos_.DataFolder();
    if (datos_.TraceLevel() < 2) return name + base;
    // "datosPE" + "-" + DDMM [+ "-" + key or POS] + ".tra"
    name += base.substr(0, 7);
    name += '-';
    name += datos_.InitDate().substr(0, 4);
    if (!datos_.ServerMode()) {
        name += '-';
        name += datos_.UserKey() == kAllUsers ? datos_.PosId() : datos_.UserKey();
    }
    name += base.substr(7);
    return name;
}

int TraceWriter::Write(const char* text, std::size_t length, int level, std::string_view baseName) {
    const int traceLevel = datos_.TraceLevel();
    // The filter runs before the name check, so an unknown base name is reported just for messages
    // that would be written.
    if (traceLevel == 0 || level > traceLevel) return kDatosOk;
    const int slot = TraceSlotOf(baseName);
    if (slot < 0) return kDatosFile;
    std::lock_guard lock(mutex_);
    if (!slots_[slot]) {
        // Append mode keeps the lines of earlier sessions, and binary mode leaves the CR LF below
        // as it is.
        files::CrtFile* file = files::fopen(FileName(slot), "abc");
        if (!file) {
            ReportEventLog(kSources[slot], "ERROR opening trace file", kEventError);
            return kDatosFile;
        }
        // With no buffer, no finished line waits in the process for a later flush.
        files::setvbuf(file, nullptr, _IONBF, 0);
        slots_[slot] = file;
    }
    if (length > kMaxText) length = kMaxText;
    char head[64];
    std::snprintf(head, sizeof head, "%s %04X %d ", ClockText().c_str(), kernel::GetCurrentThreadId(), level);
    std::string line = head;
    line.append(text, length);
    line += "\r\n";
    if (files::fwrite(line.data(), 1, line.size(), slots_[slot]) != line.size()) {
        ReportEventLog(kSources[slot], std::string_view(text, length), kEventInformation);
        return kDatosTrace;
    }
    return kDatosOk;
}

int TraceWriter::CloseAll() {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < 4; ++i) {
        if (!slots_[i]) continue;
        const int closed = files::fclose(slots_[i]);
        // Cleared before the result is examined, so a file that failed to close is not closed a
        // second time by the destructor.
        slots_[i] = nullptr;
        if (closed != 0) {
            ReportEventLog(kSources[i], "ERROR closing trace file", kEventError);
            return kDatosFile;
        }
    }
    return kDatosOk;
}

int TraceWriter::PrepareLevel(int level) {
    if (level >= 2) return kDatosOk;
    // Opening with "wb" and closing at once leaves an empty file. The first failure ends the loop
    // with the earlier files already emptied.
    for (const char* base : kBases) {
        files::CrtFile* file = files::fopen(datos_.DataFolder() + base, "wb");
        if (!file) return kDatosInit;
        if (files::fclose(file) != 0) return kDatosInit;
    }
    return kDatosOk;
}

} // namespace vx::vove
