// LogSinks.h - the two places every log line ends: `display_txt` (standard
// error, the logger buffer "\LOGGER\BUFFER" and "system.log") and
// `transfer_txt` ("system.upl"), and the numbering of released files.
//
// Exports (C names): display_txt, transfer_txt, load_sequence_functions and
// the numbering function types.
//
// A process writes only once utility_initialise gave it a system control
// entry. Switches are read at every line: "logging.log_to_stderr",
// "logging.show_heading_on_stderr", "logging.log_to_buffer",
// "logging.log_to_file", "logging.log_to_upload_file" and the heading parts
// "logging.show_date_time" ("logging.date_format"), "logging.show_clock_time"
// and "logging.show_pid_tid". Processes sharing a working directory share its
// two files through one log control entry: each line opens, writes, flushes
// and closes its file under the log control semaphore, so file handles never
// leave the call that opened them. A release request (log classes 9 and 11)
// moves the files to "<general.datapath>/logs/%08ld.log" and
// "<general.datapath>/uploads/%08ld.upl", numbered by sequence 1007 of the
// outside library "<general.libpath>/sequence.dll"; a close request (class
// 10) keeps the next line out of both files. Lines reaching the two files are
// scrambled with the "log_encrypt" settings: a file format, not a secret.
//
// Where this differs from the old emergency stop: after ten failed holds of
// the log control semaphore in a row the process writes its notice to
// "system.log" and then stops using that file (its lines go on to standard
// error, the buffer and the upload file); the process is not ended.
#pragma once

#include "utility/SystemLayer.h"

extern "C" {

// The text has no line feed; it may be scrambled in place.
void display_txt(char* text);
void transfer_txt(char* text);

typedef APIRET (*SEQ_RESERVE)(ULONG sequence, ULONG flags, long* number);
typedef APIRET (*SEQ_NUMBER)(ULONG sequence, ULONG flags, long number);

// Loads the numbering library and finds its four functions; each output may
// be null. Answers 0 (also when all four are null) or 65001 (reported).
APIRET load_sequence_functions(SEQ_RESERVE* reserve, SEQ_NUMBER* free_number, SEQ_NUMBER* query,
                               SEQ_NUMBER* reset);

} // extern "C"
