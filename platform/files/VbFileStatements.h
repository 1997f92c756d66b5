// VbFileStatements.h - the VB runtime's file statements over the system root.
//
// Exports: OpenMode, FreeFile, Open, Close, CloseAll, LineInput, Input,
// Print, Eof, LOF, FileLen, Kill, FileCopy.
//
// The model is VB's file table: numbers 1..511 name open files of the
// process; sequential files are read and written as bytes (Windows-1252
// text), lines end in CR LF. Every path goes through the mapping
// (WindowsPath.h). Failures raise VbError with VB's numbers:
//   52 bad file number or name, 53 file not found, 54 bad file mode,
//   55 file already open, 62 input past end of file, 67 too many files,
//   70 permission denied (a locked file, see LockNextOpen),
//   75 path/file access error (refused path, a folder, a read-only target),
//   76 path not found.
// Open files are closed when the root closes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx::files {

enum class OpenMode {
    Input,    // existing file, read from its start
    Output,   // created, or truncated when it exists
    Append,   // created when missing, written at its end
};

// The lowest file number not in use (1..255). Raises 67 when none is free.
int FreeFile();

// Open path For mode As #fileNumber. Raises 52 for a number outside 1..511,
// 55 when the number is in use or the file is already open for Output or
// Append (or is open at all and is to be opened for Output or Append), 53 for
// a missing file in Input mode, 76 for a missing folder, 75 for a folder, a
// refused path or a read-only file to be written, 70 for a locked file.
void Open(std::string_view path, OpenMode mode, int fileNumber);

// Close #fileNumber; a number that is not open is passed over, as in VB.
void Close(int fileNumber);

// Close with no number: closes every open file.
void CloseAll();

// Line Input #: the next line without its end. A line ends at CR LF or at a
// lone CR; a lone LF stays in the text. Raises 62 at the end of the file,
// 54 for a file not open for Input, 52 for a number not open.
std::string LineInput(int fileNumber);

// Input # of one item: leading blanks are skipped; an item ends at "," or at
// a line end; a quoted item keeps its commas and loses its quotes. Raises 62
// at the end of the file, 54 and 52 as LineInput.
std::string Input(int fileNumber);

// Print #fileNumber, text: writes the text and, unless `newLine` is false
// (Print #n, text;), CR LF. Raises 54 for a file opened for Input.
void Print(int fileNumber, std::string_view text, bool newLine = true);

// EOF(fileNumber): true when nothing is left to read; always true for a file
// opened for Output or Append.
bool Eof(int fileNumber);

// LOF(fileNumber): the length in bytes of the open file.
std::int64_t LOF(int fileNumber);

// FileLen(path): the length in bytes of a file. Raises 53 when it is missing.
std::int64_t FileLen(std::string_view path);

// Kill path: deletes the file, or every file matching "*" and "?" in the last
// component, with their sidecars. Raises 53 when nothing matches, 75 for a
// read-only file or a refused path, 70 for a locked file.
void Kill(std::string_view path);

// FileCopy source, destination: copies the file (and its attributes and
// version information) over the destination. Raises 53 for a missing source,
// 76 for a missing destination folder, 75 for a read-only destination,
// 70 for a locked file.
void FileCopy(std::string_view source, std::string_view destination);

} // namespace vx::files
