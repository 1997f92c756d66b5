// RingBuffer.h - shared ring buffers: bytes appended by the libraries of any
// process and taken out in order by a reader in another.
//
// Exports (C names): create_buffer, open_buffer, write_buffer, read_buffer,
// reset_buffer, free_buffer.
//
// A ring buffer is a shared pool (Pools.h) of 16 + C bytes in a format every
// reader on the machine knows: a header of four unsigned 32-bit values,
// little-endian, then the data area from offset 16 to T.
//   [0] W write offset  [4] R read offset  [8] C capacity  [12] T = C + 16
// W = R is empty; W > R holds R..W; W < R holds R..T then 16..W; W = T means
// the next byte goes to 16. A write that would leave W equal to R (the data
// would read as empty) is refused, so a buffer holds at most C - 1 bytes
// unless they start at 16. Every operation holds the pool mutex with the
// caller's time-out; each starts with the trace hook `hello`.
#pragma once

#include "utility/Pools.h"

extern "C" {

// Makes or opens the pool `name` of 16 + capacity bytes and empties it (also
// when it existed). Answers 0; 65001 for an empty name; the pool's code.
APIRET create_buffer(const char* name, void** buffer, ULONG capacity, HMTX* mutex);

// Opens an existing ring buffer and its mutex. Answers 0; 65001 for an empty
// name or a buffer that does not exist; the code of a failed mutex step. A
// failure leaves the mutex released and closed.
APIRET open_buffer(const char* name, void** buffer, HMTX* mutex);

// Appends `length` bytes. Answers 0; 65001 for a null buffer or data, or
// bytes that do not fit (nothing is written); the hold's or release's code.
APIRET write_buffer(void* buffer, HMTX mutex, const void* data, ULONG length, ULONG timeout_ms);

// Takes at most `maximum` unread bytes; *count gets how many (0 when empty).
APIRET read_buffer(void* buffer, HMTX mutex, void* destination, ULONG maximum, ULONG* count, ULONG timeout_ms);

// Empties the buffer.
APIRET reset_buffer(void* buffer, HMTX mutex, ULONG timeout_ms);

// Unmaps this process's view (mem_pool_free); 65001 for a null buffer.
APIRET free_buffer(void* buffer, HMTX mutex);

} // extern "C"
