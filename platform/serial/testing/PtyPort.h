// PtyPort.h - a serial port of the open root backed by a pseudo-terminal pair,
// for tests: the slave is linked as "<root>/dev/COMn" and the test plays the
// device at the far end through the master side. Modem lines cannot be tested
// this way.
#pragma once

#include "platform/serial/SerialLine.h"

#include <cstddef>
#include <string>

namespace vx::serial::testing {

class PtyPort {
public:
    // Makes the pair and links its slave as COM<number>; fails the test when
    // the system has no pseudo-terminals.
    explicit PtyPort(int number);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    int master() const { return master_; }

    // Sends bytes to the port, as the device would.
    void Write(const std::string& bytes);
    // Reads exactly `count` bytes the port sent; fails the test (with what came)
    // when they do not come within 30 s.
    std::string ReadExactly(std::size_t count);
    // What the port sent that has not been read, without waiting.
    std::string ReadPending();
    // The line settings the port's device holds now.
    LineSettings Line() const;

private:
    int master_ = -1;
    int slave_ = -1; // held open so the master never sees a hang-up between opens
};

} // namespace vx::serial::testing
