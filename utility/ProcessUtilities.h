// ProcessUtilities.h - small services for the programs that use the
// library: slash parameters of the command line, numbered switch texts of
// the configuration, a directory listed into a file, a directory structure
// checked or made, the texts of the Windows Sockets errors, and a time
// setter without effect.
//
// Exports (C names): cmd_init, get_param, do_switch, dir_listing,
// mapped_dir_check, GetSocErrText, stime.
//
// Paths are Windows paths of the system root (platform/files): "\" and "/"
// both separate, and a relative path starts at the process's current
// directory. Failures are reported through `event` with class '5'.
// stime shares its name with a C library function; the library's version
// script exports this one, and the library's own calls bind to it.
#pragma once

#include "utility/SystemLayer.h"

#include <ctime>

extern "C" {

// Splits the program's arguments into parameters: 0 the program name, then
// each later piece, cut also before every "/" (so "x/y" gives "x" and
// "/y"). At most 259 characters and 24 parameters are kept. 1; 0 when
// `argc` is 0.
int cmd_init(int argc, char** argv);
// Parameter 0: the program name; parameter n: the text after its first
// "=", or null when it has none or does not exist.
const char* get_param(int index);

// The string value of `tag`.switch_NN ("%02d" of `number`).
const char* do_switch(const char* tag, int number);

// Writes the names matching `pattern` in `directory` (or `pattern` alone
// when it names the directory) into `output_file`, one a line. 0, also when
// nothing matches (no file is made); 65001 when the file cannot be made.
APIRET dir_listing(const char* directory, const char* pattern, const char* output_file);

// Option 0: whether directory `path` exists (0, or 65001); option 1: makes
// every level of it (0, or 65001). -1 for an empty path or ".".
int mapped_dir_check(const char* path, int option);

// The text of a Windows Sockets error code; "Unknown Error" for others.
const char* GetSocErrText(int code);

// Has no effect; 0.
int stime(const time_t* time);

} // extern "C"
