// SharedMemory.h - named shared blocks and their sub-allocator.
//
// Exports (C names): DosAllocSharedMem, DosGetNamedSharedMem, DosFreeMem,
// DosSubSetMem, DosSubAllocMem, DosSubFreeMem, DosSubUnsetMem.
//
// A block is a kernel file mapping on the paging file, named by its OS/2 name
// turned into a kernel name (SystemLayer.h), mapped whole, readable and
// writable; it lives while any process maps it or holds its handle. Its
// handle is not inherited: every process opens a block by its name. This
// process records each view it mapped (name, address, mapping handle) in a
// table of 256 slots, found by address; a view beyond the 256th works but is
// not recorded, so DosFreeMem leaves it mapped.
//
// A sub-allocated block is a chain of pieces, each a 16-byte header and its
// data, the next header straight after the data, ending in an end marker.
// The layout lives in shared memory and every process reads it, so it is
// byte-exact and little-endian:
//   [0..3] data size  [4..7] unused  [8] free 1 / in use 0  [9] end marker 1
//   [10] 'X'  [11] 'Y'  [12..15] unused
// First fit; a piece larger than asked by more than a header is split; a
// freed piece absorbs the free piece after it, never the one before.
// Processes sharing a sub-allocated block serialise on its pool mutex
// (Pools.h); this process's callers on the shared view lock.
#pragma once

#include "utility/SystemLayer.h"

extern "C" {

// Makes a new block of `size` bytes raised to a multiple of 8, zero-filled,
// and maps it at *base; a null name makes a block of this process only.
// `flags` is ignored. Answers 0; 183 when the name exists (nothing stays
// mapped or open); the kernel's error when making or mapping fails; 65001
// when the view cannot be recorded for want of the table lock.
APIRET DosAllocSharedMem(void** base, const char* name, ULONG size, ULONG flags);

// Opens and maps an existing block. Answers 0; 2 when no block has the name;
// the kernel's error when mapping fails; 65001 as above.
APIRET DosGetNamedSharedMem(void** base, const char* name, ULONG flags);

// Unmaps the recorded view at `base` and closes its mapping handle; a view
// not recorded is left alone (0). Answers 0 or the kernel's error
// ("UnmapViewOfFile failed", "CloseHandle failed" reported).
APIRET DosFreeMem(void* base);

// Formats the recorded block at `base` of `size` bytes as one free piece of
// size - 32 bytes and the end marker. Answers 0; 87 when `base` is not a
// recorded view or `size` leaves no room for the two headers.
APIRET DosSubSetMem(void* base, ULONG flags, ULONG size);

// Takes a piece of `size` data bytes (first fit); *piece gets its data's
// address. Answers 0; 311 when no free piece is large enough ("could not
// allocate sub memory" reported, *piece 0); 65001 without the lock.
APIRET DosSubAllocMem(void* base, void** piece, ULONG size);

// Gives a piece back; `size` is ignored, and a piece already free (or an
// address that holds no piece) is left alone. Answers 0, or 65001 without
// the lock.
APIRET DosSubFreeMem(void* base, void* piece, ULONG size);

// Does nothing; answers 0.
APIRET DosSubUnsetMem(void* base);

} // extern "C"
