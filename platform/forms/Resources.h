// Resources.h - the resources of a module as the Win32 face reads them:
// string tables, dialog templates by number, bitmaps with their sizes,
// icons and accelerator tables.
//
// Exports (namespace vx::forms::win32): AddStringResource,
// AddDialogResource, AddBitmapResource, AddIconResource,
// AddAcceleratorResource, ClearResources (what a module adds at load),
// LoadString, FindDialogResource, LoadBitmap, LoadIcon, ACCEL,
// LoadAccelerators, CreateAcceleratorTable, DestroyAcceleratorTable,
// AcceleratorEntries.
//
// A module (its HINSTANCE, any address it owns) adds its resources when it
// loads; they are kept per module. Thread-safe.
#pragma once

#include "platform/forms/Gdi.h"

#include <optional>

namespace vx::forms::win32 {

void AddStringResource(HINSTANCE module, UINT id, std::string text);
void AddDialogResource(HINSTANCE module, int id, DialogTemplate tmpl);
void AddBitmapResource(HINSTANCE module, int id, int width, int height, int bitsPerPixel = 8);
void AddIconResource(HINSTANCE module, int id, int width = 32, int height = 32);
void ClearResources(HINSTANCE module);

// Copies string `id` into `buffer`, cut to size - 1 characters and ended
// with a 0; answers the characters copied, 0 when the module has no such
// string (the buffer then holds an empty text).
int LoadString(HINSTANCE module, UINT id, char* buffer, int size);
std::optional<DialogTemplate> FindDialogResource(HINSTANCE module, int id);
// A new bitmap object of the resource's size (DeleteObject it), 0 when none.
HBITMAP LoadBitmap(HINSTANCE module, int id);
HICON LoadIcon(HINSTANCE module, int id);

struct ACCEL {
    BYTE fVirt = 0;
    WORD key = 0;
    WORD cmd = 0;
};
void AddAcceleratorResource(HINSTANCE module, int id, std::vector<ACCEL> entries);
HACCEL LoadAccelerators(HINSTANCE module, int id);
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// The entries of a live table (empty for a handle that is not one).
std::vector<ACCEL> AcceleratorEntries(HACCEL table);

} // namespace vx::forms::win32
