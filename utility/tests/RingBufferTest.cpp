// RingBufferTest.cpp - shared ring buffers: the header in the machine-wide
// format, writes that fit or not, wrapping reads, and a reader in another
// process.
#include "utility/RingBuffer.h"

#include "utility/tests/UtilityTest.h"

#include "platform/kernel/testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

namespace vx::utility {
namespace {

using kernel::testing::ChildChannel;
using kernel::testing::ChildProcess;

constexpr ULONG kWaitMs = 750;

class RingBufferTest : public testing::UtilityTest {
protected:
    void SetUp() override {
        UtilityTest::SetUp();
        ASSERT_EQ(create_buffer("\\TEST\\RING", &buffer_, 100, &mutex_), NO_ERROR);
    }
    void TearDown() override {
        free_buffer(buffer_, mutex_);
        sem_close(mutex_);
        UtilityTest::TearDown();
    }

    // W, R, C and T as they lie in the header.
    std::array<std::uint32_t, 4> Header() const {
        std::array<std::uint32_t, 4> fields{};
        const auto* bytes = static_cast<const unsigned char*>(buffer_);
        for (int f = 0; f < 4; ++f) {
            for (int i = 3; i >= 0; --i) fields[f] = fields[f] << 8 | bytes[4 * f + i];
        }
        return fields;
    }
    APIRET Write(const std::string& bytes) {
        return write_buffer(buffer_, mutex_, bytes.data(), static_cast<ULONG>(bytes.size()), kWaitMs);
    }
    std::string Read(ULONG maximum) {
        std::string out(maximum + 1, '?');
        ULONG count = 0xDEAD;
        EXPECT_EQ(read_buffer(buffer_, mutex_, out.data(), maximum, &count, kWaitMs), NO_ERROR);
        out.resize(count <= maximum ? count : 0);
        return out;
    }
    // Bytes that tell their own place: "0123456789abc..." from `first`.
    static std::string Run(int length, int first = 0) {
        std::string bytes;
        for (int i = 0; i < length; ++i) bytes += static_cast<char>('!' + (first + i) % 90);
        return bytes;
    }

    void* buffer_ = nullptr;
    HMTX mutex_ = nullptr;
};

TEST_F(RingBufferTest, FreshBufferHasTheMachineWideHeaderAndReadsEmpty) {
    EXPECT_EQ(Header(), (std::array<std::uint32_t, 4>{16, 16, 100, 116}));
    EXPECT_EQ(Read(100), "");
}

TEST_F(RingBufferTest, WholeCapacityFitsInOneWriteAndOneByteMoreDoesNot) {
    EXPECT_EQ(Write(Run(101)), UTILITY_SUBSYSTEM_FAILURE);
    EXPECT_EQ(Header()[0], 16u);
    ASSERT_EQ(Write(Run(100)), NO_ERROR);
    EXPECT_EQ(Header()[0], 116u); // W at the top while R is 16: full, not empty
    EXPECT_EQ(Write("x"), UTILITY_SUBSYSTEM_FAILURE);
    EXPECT_EQ(Read(200), Run(100));
}

TEST_F(RingBufferTest, WrappedBytesAreReadInOrder) {
    ASSERT_EQ(Write(Run(60)), NO_ERROR);
    EXPECT_EQ(Read(50), Run(50));
    ASSERT_EQ(Write(Run(80, 60)), NO_ERROR);
    EXPECT_EQ(Header()[0], 16u + 40u); // wrapped: 40 bytes at the top, 40 from 16
    EXPECT_EQ(Read(100), Run(90, 50));
    EXPECT_EQ(Read(100), "");
    // A read that stops before the top, then one that crosses it.
    ASSERT_EQ(Write(Run(70)), NO_ERROR);
    EXPECT_EQ(Read(30), Run(30));
    EXPECT_EQ(Read(100), Run(40, 30));
}

// A write of exactly the free space used to bring W round to R, so the
// buffer read as empty and the bytes were lost.
TEST_F(RingBufferTest, WriteThatWouldLeaveWriteOffsetOnReadOffsetIsRefused) {
    ASSERT_EQ(Write(Run(30)), NO_ERROR);
    ASSERT_EQ(Read(30), Run(30));
    const auto before = Header();
    EXPECT_EQ(Write(Run(100)), UTILITY_SUBSYSTEM_FAILURE);
    EXPECT_EQ(Header(), before); // nothing written
    ASSERT_EQ(Write(Run(99)), NO_ERROR);
    EXPECT_EQ(Read(100), Run(99));

    // With bytes unread, the free space is R - W once wrapped: all of it would close the ring.
    ASSERT_EQ(Write(Run(50)), NO_ERROR);
    const auto free = 100 - 50;
    EXPECT_EQ(Write(Run(free)), UTILITY_SUBSYSTEM_FAILURE);
    ASSERT_EQ(Write(Run(free - 1, 50)), NO_ERROR);
    EXPECT_EQ(Read(100), Run(99));
}

TEST_F(RingBufferTest, CreatingAnExistingBufferEmptiesIt) {
    ASSERT_EQ(Write(Run(40)), NO_ERROR);
    void* again = nullptr;
    HMTX againMutex = nullptr;
    ASSERT_EQ(create_buffer("\\TEST\\RING", &again, 100, &againMutex), NO_ERROR);
    EXPECT_EQ(Header(), (std::array<std::uint32_t, 4>{16, 16, 100, 116}));
    EXPECT_EQ(Read(100), "");
    free_buffer(again, againMutex);
    sem_close(againMutex);
    ASSERT_EQ(Write(Run(40)), NO_ERROR);
    ASSERT_EQ(reset_buffer(buffer_, mutex_, kWaitMs), NO_ERROR);
    EXPECT_EQ(Read(100), "");
}

TEST_F(RingBufferTest, ReaderInAnotherProcessTakesWhatWasWritten) {
    ChildProcess reader([](ChildChannel& channel) {
        if (channel.Receive() != 'g') return 2;
        void* buffer = nullptr;
        HMTX mutex = nullptr;
        if (open_buffer("\\TEST\\RING", &buffer, &mutex) != NO_ERROR) return 3;
        char bytes[64] = {};
        ULONG count = 0;
        if (read_buffer(buffer, mutex, bytes, sizeof bytes, &count, kWaitMs) != NO_ERROR) return 4;
        const std::string text(bytes, count);
        channel.Send(text == "event record one" ? 'y' : 'n');
        return free_buffer(buffer, mutex) == NO_ERROR ? 0 : 5;
    });
    ASSERT_EQ(Write("event record one"), NO_ERROR);
    reader.Send('g');
    EXPECT_EQ(reader.Receive("the reader read the buffer"), 'y');
    EXPECT_EQ(reader.Join(), 0);
    EXPECT_EQ(Header()[1], 16u + 16u); // the reader moved R in the shared header
}

TEST_F(RingBufferTest, BadArgumentsAreRefused) {
    void* buffer = nullptr;
    HMTX mutex = reinterpret_cast<HMTX>(0x1);
    char bytes[8];
    ULONG count = 0;
    struct Row {
        const char* id;
        APIRET answer;
    };
    const Row rows[] = {
        {"create-empty-name", create_buffer("", &buffer, 10, &mutex)},
        {"create-no-name", create_buffer(nullptr, &buffer, 10, &mutex)},
        {"open-empty-name", open_buffer("", &buffer, &mutex)},
        {"open-missing", open_buffer("\\TEST\\NONE", &buffer, &mutex)},
        {"write-no-buffer", write_buffer(nullptr, mutex_, "x", 1, kWaitMs)},
        {"write-no-data", write_buffer(buffer_, mutex_, nullptr, 1, kWaitMs)},
        {"read-no-buffer", read_buffer(nullptr, mutex_, bytes, 8, &count, kWaitMs)},
        {"read-no-destination", read_buffer(buffer_, mutex_, nullptr, 8, &count, kWaitMs)},
        {"reset-no-buffer", reset_buffer(nullptr, mutex_, kWaitMs)},
        {"free-no-buffer", free_buffer(nullptr, mutex_)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.answer, UTILITY_SUBSYSTEM_FAILURE);
    }
    EXPECT_EQ(mutex, nullptr); // the failed open closed the mutex it made
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(RingBufferTest, EveryOperationTracesItsEntry) {
    Forget();
    Write("x");
    Read(1);
    reset_buffer(buffer_, mutex_, kWaitMs);
    void* other = nullptr;
    HMTX otherMutex = nullptr;
    open_buffer("\\TEST\\RING", &other, &otherMutex);
    free_buffer(other, otherMutex);
    sem_close(otherMutex);
    create_buffer("", &other, 1, &otherMutex);
    std::set<std::string> traced;
    const std::string lines = Written();
    for (std::size_t at = lines.find("trace into : "); at != std::string::npos;
         at = lines.find("trace into : ", at + 1)) {
        const std::size_t begin = at + 13;
        traced.insert(lines.substr(begin, lines.find(' ', begin) - begin));
    }
    EXPECT_EQ(traced, (std::set<std::string>{"create_buffer", "open_buffer", "write_buffer", "read_buffer",
                                             "reset_buffer", "free_buffer"}));
}

} // namespace
} // namespace vx::utility
