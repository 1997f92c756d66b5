// CommApiTest.cpp - the serial device API over pseudo-terminal pairs.
#include "platform/serial/CommApi.h"

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/Synchronization.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/serial/testing/PtyPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

namespace vx::serial {
namespace {

using files::testing::FreshRootTest;
using kernel::GetLastError;
using kernel::INVALID_HANDLE_VALUE;
using kernel::testing::ChildChannel;
using kernel::testing::ChildProcess;
using testing::PtyPort;

// Drives the Win32-shaped calls on COM3 while a PtyPort plays the device behind it. SetUp links
// the pair into a fresh root, Open stores the handle in port_, and Read and Timeouts act on that
// handle. A test that closes port_ itself resets it to INVALID_HANDLE_VALUE, or TearDown would
// close it again. Reads without time-outs wait for their full count, so such tests ask for exactly
// the bytes that will come.
class CommApiTest : public FreshRootTest {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        // Made after the root is set up, because PtyPort links its slave under the open root.
        pty_ = std::make_unique<PtyPort>(3);
    }
    void TearDown() override {
        // Undone in reverse: the handle first, then the pair, then the root that holds the link.
        if (port_ != INVALID_HANDLE_VALUE) kernel::CloseHandle(port_);
        pty_.reset();
        FreshRootTest::TearDown();
    }
    HANDLE Open() {
        port_ = CreateFile("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(port_, INVALID_HANDLE_VALUE);
        return port_;
    }
    std::string Read(DWORD size) {
        std::string buffer(size, '\0');
        // Larger than any size asked for here, so a ReadFile that left the count unset would show
        // as a far too long string.
        DWORD got = 0xDEAD;
        EXPECT_EQ(ReadFile(port_, buffer.data(), size, &got, nullptr), kernel::TRUE);
        buffer.resize(got);
        return buffer;
    }
    void Timeouts(DWORD interval, DWORD multiplier, DWORD constant) {
        COMMTIMEOUTS t;
        t.ReadIntervalTimeout = interval;
        t.ReadTotalTimeoutMultiplier = multiplier;
        t.ReadTotalTimeoutConstant = constant;
        ASSERT_EQ(SetCommTimeouts(port_, &t), kernel::TRUE);
    }
    std::unique_ptr<PtyPort> pty_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
};

TEST_F(CommApiTest, APortHasOneHolderAtATime) {
    Open();
    EXPECT_EQ(CreateFile("COM3", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), kernel::ERROR_ACCESS_DENIED);
    // The same refusal from another process, under the other spelling of the name. The child
    // answers through its exit code: 0 as expected, 2 otherwise.
    ChildProcess other([](ChildChannel&) {
        HANDLE h = CreateFile("\\\\.\\COM3", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return h == INVALID_HANDLE_VALUE && GetLastError() == kernel::ERROR_ACCESS_DENIED ? 0 : 2;
    });
    EXPECT_EQ(other.Join(), 0);
    EXPECT_EQ(kernel::CloseHandle(port_), kernel::TRUE);
    port_ = INVALID_HANDLE_VALUE;
    // Opening again shows that closing the handle released the port.
    Open();

    // COM9 is well formed but has no link; the others break the form that ParsePortName takes, by
    // length, prefix, leading zero or a non-digit. COM3 is held meanwhile, so "file not found"
    // rather than "access denied" shows that none of them was taken for COM3.
    for (const char* name : {"COM9", "COM3/../../x", "..\\COM3", "LPT1", "COM0", "COM", "com3x", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CreateFile(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), kernel::ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(CommApiTest, ReadEndsAtItsCountItsTotalOrItsGap) {
    Open();
    // No data and a total of 1000 ms: nothing, and not before the total.
    Timeouts(0, 0, 1000);
    // Taken before the call, so the measured span covers the whole wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(10), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));

    // A gap of 50 ms after "ab" ends the read: "cd" comes only once it has ended,
    // so a read that ignored the gap would never end.
    Timeouts(50, 0, 0);
    pty_->Write("ab");
    // Four bytes are asked for and two come, so only the gap can end this read.
    EXPECT_EQ(Read(4), "ab");
    pty_->Write("cd");
    EXPECT_EQ(Read(4), "cd");

    // Without time-outs a read returns at its count.
    Timeouts(0, 0, 0);
    pty_->Write("hello");
    // The two bytes beyond the count must stay for the next read.
    EXPECT_EQ(Read(3), "hel");
    EXPECT_EQ(Read(2), "lo");

    // Interval MAXDWORD and no totals: what is there now.
    Timeouts(MAXDWORD, 0, 0);
    // Everything written so far has been read, so the answer is empty and comes without a wait.
    EXPECT_EQ(Read(8), "");
}

TEST_F(CommApiTest, LineSettingsReadBackAsSet) {
    Open();
    struct Row {
        const char* id;
        DWORD baud;
        std::uint8_t size, parity, stop;
    };
    // Covers each parity, several data sizes and rates without a B-constant. In the last row one
    // and a half stop bits are kept as 2 in LineSettings, yet must read back as ONE5STOPBITS.
    const Row rows[] = {
        {"9600-8n1", 9600, 8, NOPARITY, ONESTOPBIT},       {"19200-7e1", 19200, 7, EVENPARITY, ONESTOPBIT},
        {"115200-8n2", 115200, 8, NOPARITY, TWOSTOPBITS},  {"14400-8o1", 14400, 8, ODDPARITY, ONESTOPBIT},
        {"56000-8m1", 56000, 8, MARKPARITY, ONESTOPBIT},   {"128000-8s1", 128000, 8, SPACEPARITY, ONESTOPBIT},
        {"256000-8n1", 256000, 8, NOPARITY, ONESTOPBIT},   {"110-5n1.5", 110, 5, NOPARITY, ONE5STOPBITS},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        DCB dcb;
        // Each row starts from the state the row before left, and overwrites the fields it checks.
        ASSERT_EQ(GetCommState(port_, &dcb), kernel::TRUE);
        dcb.BaudRate = row.baud;
        dcb.ByteSize = row.size;
        dcb.Parity = row.parity;
        dcb.StopBits = row.stop;
        dcb.fOutX = dcb.fInX = 1;
        ASSERT_EQ(SetCommState(port_, &dcb), kernel::TRUE);
        DCB back;
        ASSERT_EQ(GetCommState(port_, &back), kernel::TRUE);
        EXPECT_EQ(back.BaudRate, row.baud);
        // A pseudo-terminal does not keep size or parity, so these two checks rest on the values
        // remembered from the last Apply.
        EXPECT_EQ(back.ByteSize, row.size);
        EXPECT_EQ(back.Parity, row.parity);
        EXPECT_EQ(back.StopBits, row.stop);
        EXPECT_EQ(back.fOutX, 1u);
        EXPECT_EQ(back.XonChar, 17);
        EXPECT_EQ(back.XoffChar, 19);
        EXPECT_EQ(pty_->Line().baud, row.baud); // on the device, not only remembered
    }
    struct Bad {
        const char* id;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*change)(DCB&);
    };
    const Bad bad[] = {
        {"baud-too-low", [](DCB& d) { d.BaudRate = 75; }},
        {"baud-too-high", [](DCB& d) { d.BaudRate = 460800; }},
        {"nine-data-bits", [](DCB& d) { d.ByteSize = 9; }},
        {"parity-5", [](DCB& d) { d.Parity = 5; }},
        {"stop-3", [](DCB& d) { d.StopBits = 3; }},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.id);
        DCB dcb;
        // Starting from the port's valid state leaves one wrong field, so the refusal can only
        // come from the row's change.
        GetCommState(port_, &dcb);
        row.change(dcb);
        EXPECT_EQ(SetCommState(port_, &dcb), kernel::FALSE);
        EXPECT_EQ(GetLastError(), kernel::ERROR_INVALID_PARAMETER);
    }
}

TEST_F(CommApiTest, SoftwareRulesDiscardNulAndUnmarkBytes) {
    Open();
    Timeouts(0, 0, 0);
    DCB dcb;
    GetCommState(port_, &dcb);
    dcb.fNull = 1;
    ASSERT_EQ(SetCommState(port_, &dcb), kernel::TRUE);
    // The length is given because the literal contains NULs; without it the string would end after
    // "a".
    pty_->Write(std::string("a\0b\0\0c", 6));
    // Asks for three, not six: the read has to go on past the dropped NULs until three bytes
    // remain.
    EXPECT_EQ(Read(3), "abc");
    Timeouts(MAXDWORD, 0, 0);
    EXPECT_EQ(Read(8), ""); // the NULs never reach a read

    // With error replacement the driver marks bytes; a 0xFF byte is still one byte.
    dcb.fNull = 0;
    dcb.fErrorChar = 1;
    dcb.ErrorChar = static_cast<char>(0xFF);
    dcb.Parity = EVENPARITY;
    dcb.fParity = 1;
    dcb.ByteSize = 8;
    ASSERT_EQ(SetCommState(port_, &dcb), kernel::TRUE);
    Timeouts(0, 0, 0);
    // With marking on, the driver delivers FF FF 41 FF FF, and ReadNow folds each pair back into
    // one FF: five raw bytes, three read.
    pty_->Write("\xff\x41\xff");
    EXPECT_EQ(Read(3), "\xff\x41\xff");
}

TEST_F(CommApiTest, WritesReachThePeerAndStopAtTheirTimeOut) {
    Open();
    DWORD written = 0;
    // Seven bytes: 02, the five letters and 03.
    EXPECT_EQ(WriteFile(port_, "\x02PRINT\x03", 7, &written, nullptr), kernel::TRUE);
    EXPECT_EQ(written, 7u);
    EXPECT_EQ(pty_->ReadExactly(7), "\x02PRINT\x03");

    // Nobody reads: the write ends at its total with fewer bytes.
    COMMTIMEOUTS t;
    t.WriteTotalTimeoutConstant = 100;
    SetCommTimeouts(port_, &t);
    // 1,048,576 bytes, far more than a pseudo-terminal buffers while nobody reads.
    const std::string flood(1 << 20, 'x');
    // A time-out is a success with a short count, the same answer SerialLine::Write gives.
    EXPECT_EQ(WriteFile(port_, flood.data(), static_cast<DWORD>(flood.size()), &written, nullptr), kernel::TRUE);
    EXPECT_LT(written, flood.size());
}

TEST_F(CommApiTest, PropertiesQueuesMasksAndModemLines) {
    Open();
    EXPECT_EQ(SetupComm(port_, 2048, 2048), kernel::TRUE);
    COMMPROP p;
    ASSERT_EQ(GetCommProperties(port_, &p), kernel::TRUE);
    EXPECT_EQ(p.dwCurrentRxQueue, 2048u);
    EXPECT_EQ(p.dwProvSubType, PST_RS232);
    EXPECT_EQ(SetCommMask(port_, 0x0001), kernel::TRUE);
    DWORD mask = 0;
    EXPECT_EQ(GetCommMask(port_, &mask), kernel::TRUE);
    EXPECT_EQ(mask, 0x0001u);
    // A pseudo-terminal has no modem lines; the requests are taken all the same.
    EXPECT_EQ(EscapeCommFunction(port_, CLRDTR), kernel::TRUE);
    EXPECT_EQ(EscapeCommFunction(port_, CLRRTS), kernel::TRUE);
    // Refused as an unknown function, unlike the modem requests above.
    EXPECT_EQ(EscapeCommFunction(port_, 99), kernel::FALSE);

    // DTR handshake and DSR flow are ignored with one warning.
    std::ostringstream log;
    // Catches the warnings in `log`; the old buffer is kept to be put back.
    auto* old = std::clog.rdbuf(log.rdbuf());
    DCB dcb;
    GetCommState(port_, &dcb);
    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    dcb.fOutxDsrFlow = 1;
    EXPECT_EQ(SetCommState(port_, &dcb), kernel::TRUE);
    // The same settings again must add no second warning.
    EXPECT_EQ(SetCommState(port_, &dcb), kernel::TRUE);
    // Put back before `log` goes out of scope, or std::clog would write into a destroyed buffer.
    std::clog.rdbuf(old);
    const std::string text = log.str();
    EXPECT_NE(text.find("DTR handshake"), std::string::npos);
    // First and last occurrence at one position means exactly one. The check before it is needed,
    // as two failed searches would also compare equal.
    EXPECT_EQ(text.find("DTR handshake"), text.rfind("DTR handshake"));

    // Calls on a handle that is not a port.
    HANDLE event = kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, nullptr);
    DCB none;
    EXPECT_EQ(GetCommState(event, &none), kernel::FALSE);
    EXPECT_EQ(GetLastError(), kernel::ERROR_INVALID_HANDLE);
    kernel::CloseHandle(event);
}

} // namespace
} // namespace vx::serial
