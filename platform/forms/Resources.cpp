// Resources.cpp - per-module resource tables.
#include "platform/forms/Resources.h"

#include "platform/forms/WinInternal.h"

#include <cstring>
#include <map>
#include <mutex>

namespace vx::forms::win32 {

namespace {

// Keeps resources in a process-wide table per module handle, filled by the Add functions and read
// by the Load and Find functions. A lookup goes by module first, then by id within one kind, so
// the same id may name a string, a dialog and a bitmap at once. gMutex guards the three variables
// below, and results are copied out so that no reference into the maps outlives the lock.
// Accelerator tables made for use live in their own handle map until they are destroyed, apart
// from the module entries they may come from.
struct Bitmap {
    int cx = 0, cy = 0, bits = 8;
};

struct Module {
    std::map<UINT, std::string> strings;
    std::map<int, DialogTemplate> dialogs;
    std::map<int, Bitmap> bitmaps;
    std::map<int, Bitmap> icons;
    std::map<int, std::vector<ACCEL>> accelerators;
};

std::mutex gMutex;
std::map<HINSTANCE, Module> gModules;
std::map<HACCEL, std::vector<ACCEL>> gTables;
// Moves on by 4 with each table made and does not go back, so a handle left over after
// DestroyAcceleratorTable does not name a newer table.
HACCEL gNextTable = 0x40000;

} // namespace

void AddStringResource(HINSTANCE module, UINT id, std::string text) {
    std::lock_guard lock(gMutex);
    // The first resource added creates the module's entry; adding the same id again replaces the
    // earlier text.
    gModules[module].strings[id] = std::move(text);
}

void AddDialogResource(HINSTANCE module, int id, DialogTemplate tmpl) {
    std::lock_guard lock(gMutex);
    gModules[module].dialogs[id] = std::move(tmpl);
}

void AddBitmapResource(HINSTANCE module, int id, int width, int height, int bitsPerPixel) {
    std::lock_guard lock(gMutex);
    gModules[module].bitmaps[id] = Bitmap{width, height, bitsPerPixel};
}

void AddIconResource(HINSTANCE module, int id, int width, int height) {
    std::lock_guard lock(gMutex);
    gModules[module].icons[id] = Bitmap{width, height, 32};
}

void AddAcceleratorResource(HINSTANCE module, int id, std::vector<ACCEL> entries) {
    std::lock_guard lock(gMutex);
    gModules[module].accelerators[id] = std::move(entries);
}

void ClearResources(HINSTANCE module) {
    std::lock_guard lock(gMutex);
    // Accelerator tables already made from this module stay usable, because gTables holds its own
    // copy of their entries.
    gModules.erase(module);
}

int LoadString(HINSTANCE module, UINT id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::string text;
    {
        std::lock_guard lock(gMutex);
        auto m = gModules.find(module);
        if (m != gModules.end()) {
            auto s = m->second.strings.find(id);
            if (s != m->second.strings.end()) text = s->second;
        }
    }
    // One byte is kept for the ending 0: "Hello" with size 4 gives n = 3, so the buffer holds
    // "Hel" and the answer is 3. With size 1 just the 0 is written.
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

std::optional<DialogTemplate> FindDialogResource(HINSTANCE module, int id) {
    std::lock_guard lock(gMutex);
    auto m = gModules.find(module);
    if (m == gModules.end()) return std::nullopt;
    auto d = m->second.dialogs.find(id);
    if (d == m->second.dialogs.end()) return std::nullopt;
    return d->second;
}

namespace {

// The bitmap or icon `id` of `module`, if it has one.
std::optional<Bitmap> FindImage(HINSTANCE module, int id, bool icon) {
    std::lock_guard lock(gMutex);
    auto m = gModules.find(module);
    if (m == gModules.end()) return std::nullopt;
    auto& images = icon ? m->second.icons : m->second.bitmaps;
    auto it = images.find(id);
    if (it == images.end()) return std::nullopt;
    return it->second;
}

} // namespace

HBITMAP LoadBitmap(HINSTANCE module, int id) {
    auto b = FindImage(module, id, false);
    return b ? detail::NewBitmapObject(id, b->cx, b->cy, b->bits) : 0;
}

HICON LoadIcon(HINSTANCE module, int id) {
    auto b = FindImage(module, id, true);
    return b ? detail::NewIconObject(id, b->cx, b->cy) : 0;
}

HACCEL LoadAccelerators(HINSTANCE module, int id) {
    std::vector<ACCEL> entries;
    {
        std::lock_guard lock(gMutex);
        auto m = gModules.find(module);
        if (m == gModules.end()) return 0;
        auto it = m->second.accelerators.find(id);
        if (it == m->second.accelerators.end()) return 0;
        entries = it->second;
    }
    // Called after the block above has released gMutex, because CreateAcceleratorTable locks it
    // too and a std::mutex cannot be locked twice by one thread. A resource with no entries gives
    // 0 here, through the count check.
    return CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    if (!entries || count <= 0) return 0;
    std::lock_guard lock(gMutex);
    HACCEL h = gNextTable;
    gNextTable += 4;
    gTables[h] = std::vector<ACCEL>(entries, entries + count);
    return h;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    std::lock_guard lock(gMutex);
    return gTables.erase(table) ? TRUE : FALSE;
}

std::vector<ACCEL> AcceleratorEntries(HACCEL table) {
    std::lock_guard lock(gMutex);
    auto it = gTables.find(table);
    return it == gTables.end() ? std::vector<ACCEL>{} : it->second;
}

} // namespace vx::forms::win32
