// The abstract face of a pad connection: the link object derives from it,
// and the command frames read their answers through it.
//
// Slots, in order: destructor, Read, Write, SetOption, SetOptions,
// SetOptionEx, Close, Flush. The three option calls accept anything and
// report success; nothing in the pad bridge uses them.
#pragma once

#include <cstdint>
#include <string>

namespace vx::pad {

class PadPortBase {
public:
  virtual ~PadPortBase() = default;
  // Fills `buffer` with exactly `count` bytes; 1 on success, 0 otherwise.
  virtual int Read(std::uint8_t* buffer, std::uint32_t count) = 0;
  // Sends `count` bytes; returns how many went.
  virtual std::uint32_t Write(const std::uint8_t* buffer, std::uint32_t count) = 0;
  virtual int SetOption(const std::string&) { return 1; }
  virtual int SetOptions(int, int) { return 1; }
  virtual int SetOptionEx(const std::string&) { return 1; }
  virtual void Close() = 0;
  virtual void Flush() = 0;
};

}  // namespace vx::pad
