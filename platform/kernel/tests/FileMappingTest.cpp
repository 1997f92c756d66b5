// FileMappingTest.cpp - named shared memory across real child processes.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/testing/ChildProcess.h"

#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace vx::kernel {
namespace {

using files::testing::FreshRootTest;
using testing::ChildChannel;
using testing::ChildProcess;

// Follows named shared memory from its creation to the release of its last handle or view, under
// the test's own root and partly with a child process as the peer. Child and parent take turns by
// one-character messages, so that each reads the shared bytes only after the other has written
// them. A failing call is judged by its null or FALSE result together with GetLastError, read
// before another call can replace it. Other checks look into the `kernel` folder of the root, at
// what a dead process leaves there and at the access modes.
constexpr DWORD kBridgeSize = 50012;

class FileMappingTest : public FreshRootTest {};

HANDLE NewMapping(DWORD size, const char* name) {
    return CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
}

bool AllZero(const unsigned char* bytes, std::size_t size) {
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// The factor 7 is odd, so the 256 byte values all occur before the pattern repeats, and a view
// shifted by a few bytes fails to match. Byte 0 is 0x80 and byte 1 is 0x87; byte 19 wraps, as 133
// + 128 = 261 gives 5.
unsigned char Pattern(std::size_t i) { return static_cast<unsigned char>((i * 7 + 0x80) & 0xFF); }

TEST_F(FileMappingTest, TwoProcessesShareTheBytesOfAMapping) {
    ChildProcess child([](ChildChannel& channel) {
        HANDLE mapping = NewMapping(kBridgeSize, "MERROW_BRIDGE_OCX_TX");
        // A handle alone does not prove a new mapping, because creating an existing name also
        // gives one; ERROR_SUCCESS tells that the name was free.
        if (!mapping || GetLastError() != ERROR_SUCCESS) return 2;
        auto* view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (!view || !AllZero(view, kBridgeSize)) return 3;
        for (std::size_t i = 0; i < kBridgeSize; ++i) view[i] = Pattern(i);
        channel.Send('w');
        // The child holds its handle and view until the parent has answered. If it ended right
        // after writing, the mapping could be gone before the parent opened it.
        if (channel.Receive() != 'g') return 4;
        // The parent's answer, written through its own view.
        if (std::memcmp(view + 100, "answer\x80\xff", 8) != 0) return 5;
        UnmapViewOfFile(view);
        CloseHandle(mapping);
        return 0;
    });
    ASSERT_EQ(child.Receive("mapping written"), 'w');

    HANDLE mapping = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "MERROW_BRIDGE_OCX_TX");
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kBridgeSize));
    ASSERT_NE(view, nullptr);
    std::size_t mismatches = 0;
    // The comparison adds 1 for a wrong byte, so a broken view gives one failure with a count
    // instead of up to 50012 failures.
    for (std::size_t i = 0; i < kBridgeSize; ++i) mismatches += view[i] != Pattern(i);
    EXPECT_EQ(mismatches, 0u);
    // Eight bytes are copied: the six letters and the two bytes above 0x7F, without the string's
    // end mark. The child compares the same eight at offset 100.
    std::memcpy(view + 100, "answer\x80\xff", 8);
    child.Send('g');
    EXPECT_EQ(child.Join(), 0);

    // A view larger than the mapping fails.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 60000), nullptr);
    // 60000 is too large even if the 50012 bytes are rounded up to whole pages of 4096, which
    // gives 53248.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(UnmapViewOfFile(view), TRUE);
    EXPECT_EQ(UnmapViewOfFile(view), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(CloseHandle(mapping), TRUE);
}

TEST_F(FileMappingTest, MappingOfAKilledProcessVanishes) {
    ChildProcess a([](ChildChannel& channel) {
        HANDLE mapping = NewMapping(1, "Global\\Vivored-PE-k");
        if (!mapping) return 2;
        // The event handles are not stored, so they stay open as long as the process lives, and
        // its death is what has to end the names.
        if (!CreateEvent(nullptr, FALSE, TRUE, "Global\\Vivored-PE-k.1")) return 3;
        if (!CreateEvent(nullptr, FALSE, FALSE, "Global\\Vivored-PE-k.2")) return 3;
        if (!CreateEvent(nullptr, FALSE, FALSE, "Global\\Vivored-PE-k.3")) return 3;
        if (!CreateEvent(nullptr, TRUE, FALSE, "Global\\Vivored-PE-k.4")) return 3;
        channel.Send('r');
        channel.Receive();
        return 0;
    });
    ASSERT_EQ(a.Receive("mapping and events made"), 'r');

    // B finds A's instance, and lets it go again.
    HANDLE seen = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "Global\\Vivored-PE-k");
    ASSERT_NE(seen, nullptr);
    // This handle must be closed before the kill below. While it was open the parent itself would
    // keep the mapping alive, and the name could not vanish with the child.
    EXPECT_EQ(CloseHandle(seen), TRUE);

    // Under another root the name is free.
    const auto first = root();
    const auto other = files::testing::MakeTempFolder();
    // From here names are looked up under the other root, while the child's mapping still lives
    // under the first one.
    files::SystemRoot::Open(other);
    EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "Global\\Vivored-PE-k"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    HANDLE own = NewMapping(1, "Global\\Vivored-PE-k");
    EXPECT_NE(own, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The first root is opened again before the other folder is deleted, so the root in use is not
    // removed from under the process.
    files::SystemRoot::Open(first);
    std::filesystem::remove_all(other);

    seen = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "Global\\Vivored-PE-k");
    EXPECT_NE(seen, nullptr);
    CloseHandle(seen);

    // A killed process closes nothing itself, so the names have to go without its help. The loop
    // below looks at one auto-reset and one manual-reset event.
    a.Kill();
    EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "Global\\Vivored-PE-k"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    for (const char* event : {"Global\\Vivored-PE-k.1", "Global\\Vivored-PE-k.4"}) {
        SCOPED_TRACE(event);
        EXPECT_EQ(OpenEvent(SYNCHRONIZE, FALSE, event), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
    // Nothing of the dead mapping is left in the root but the table.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root() / "kernel")) {
        // The comparison counts as 1 for an entry that is not `objects`, so the sum is the number
        // of leftover files.
        files += entry.path().filename() != "objects";
    }
    EXPECT_EQ(files, 0u);
}

TEST_F(FileMappingTest, ExistingNameOpensAndLastHandleFreesTheBytes) {
    HANDLE mapping = NewMapping(4096, "Z");
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<unsigned char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    view[10] = 0x5A;

    // Creating it again opens it (183), with its bytes and size.
    HANDLE again = NewMapping(8192, "Z");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    auto* second = static_cast<unsigned char*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[10], 0x5A);
    // The second call asked for 8192 bytes, yet a view of 4097 is refused: the 4096 bytes of the
    // first creation still hold.
    EXPECT_EQ(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 4097), nullptr);
    UnmapViewOfFile(second);
    CloseHandle(again);

    // A view alone keeps the mapping alive.
    CloseHandle(mapping);
    HANDLE held = OpenFileMapping(FILE_MAP_READ, FALSE, "Z");
    EXPECT_NE(held, nullptr);
    CloseHandle(held);
    UnmapViewOfFile(view);

    // With the last view and handle gone, the name is free and a new mapping is zero.
    EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, "Z"), nullptr);
    HANDLE fresh = NewMapping(4096, "Z");
    // ERROR_SUCCESS instead of ERROR_ALREADY_EXISTS shows a new mapping, and the zero check below
    // then proves that the 0x5A written at byte 10 is gone.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    auto* clean = static_cast<unsigned char*>(MapViewOfFile(fresh, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(clean, nullptr);
    EXPECT_TRUE(AllZero(clean, 4096));
    UnmapViewOfFile(clean);
    CloseHandle(fresh);
}

TEST_F(FileMappingTest, RefusedRequests) {
    HANDLE readOnly = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 100, nullptr);
    HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
    struct Row {
        const char* id;
        std::function<void*()> call;
        DWORD error;
    };
    // Each row breaks one rule while the rest of its request is in order. The unaligned row asks
    // for 8 bytes at offset 4, well inside the 100 bytes, so that only the offset can be the
    // cause.
    const Row rows[] = {
        {"size-zero", [] { return NewMapping(0, "zero"); }, ERROR_INVALID_PARAMETER},
        {"real-file-handle",
         [] { return CreateFileMapping(reinterpret_cast<HANDLE>(0x40), nullptr, PAGE_READWRITE, 0, 8, nullptr); },
         ERROR_INVALID_HANDLE},
        {"open-missing", [] { return OpenFileMapping(FILE_MAP_READ, FALSE, "missing"); }, ERROR_FILE_NOT_FOUND},
        {"write-view-of-read-only", [&] { return MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 0); },
         ERROR_ACCESS_DENIED},
        {"unaligned-offset", [&] { return MapViewOfFile(readOnly, FILE_MAP_READ, 0, 4, 8); }, ERROR_MAPPED_ALIGNMENT},
        {"view-of-a-mutex", [&] { return MapViewOfFile(mutex, FILE_MAP_READ, 0, 0, 0); }, ERROR_INVALID_HANDLE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.call(), nullptr);
        EXPECT_EQ(GetLastError(), row.error);
    }
    CloseHandle(readOnly);
    CloseHandle(mutex);
}

TEST_F(FileMappingTest, ObjectFilesAreOwnerOnly) {
    // The handle stays open until the scan is over, since closing the last one frees the object.
    HANDLE mapping = NewMapping(16, "private");
    struct stat st {};
    ASSERT_EQ(::stat((root() / "kernel").c_str(), &st), 0);
    // The mask 0777 drops the file type bits and leaves the permissions: 0700 for the folder, 0600
    // for what lies in it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& entry : std::filesystem::directory_iterator(root() / "kernel")) {
        SCOPED_TRACE(entry.path().string());
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    CloseHandle(mapping);
}

} // namespace
} // namespace vx::kernel
