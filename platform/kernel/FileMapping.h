// FileMapping.h - named shared memory: file mappings on the paging file and
// their views.
//
// Exports: CreateFileMapping, OpenFileMapping, MapViewOfFile, UnmapViewOfFile.
//
// A mapping is backed by an owner-only file in the system root's kernel
// folder, so processes of one root share its bytes and another root has its
// own. A new mapping reads all zero. It lives while any process holds a handle
// or a view; with the last one its name and bytes are gone, so a process that
// crashes frees a mapping only it held. Only paging-file mappings are offered.
#pragma once

#include "platform/kernel/WinBase.h"

#include <cstddef>

namespace vx::kernel {

// Creates a mapping of `sizeLow` (+ `sizeHigh` << 32) bytes when `file` is
// INVALID_HANDLE_VALUE; an existing name opens that mapping, keeping its size,
// with last error 183. Answers null with 87 for a size of 0, 6 for a real file
// handle or a name of another kind, 3/206 for a bad name, 1450 when the backing
// file cannot be made.
HANDLE CreateFileMapping(HANDLE file, SECURITY_ATTRIBUTES* attributes, DWORD protect, DWORD sizeHigh,
                         DWORD sizeLow, LPCSTR name);

// Opens an existing named mapping: null with 2 when missing, 6 for another kind.
HANDLE OpenFileMapping(DWORD access, BOOL inherit, LPCSTR name);

// Maps `bytes` (0: up to the end) from the offset (a multiple of 65536, else
// 1132). Answers null with 5 for a view that reaches past the mapping or asks
// to write a read-only mapping, 6 for a handle that is not a mapping. The view
// keeps the mapping alive until UnmapViewOfFile.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes);

// Unmaps a view by the address MapViewOfFile answered; FALSE with 487 for any
// other address.
BOOL UnmapViewOfFile(const void* base);

} // namespace vx::kernel
