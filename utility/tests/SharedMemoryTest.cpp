// SharedMemoryTest.cpp - named blocks shared with a second process, the view
// table, and the sub-allocator's pieces byte by byte.
#include "utility/SharedMemory.h"

#include "utility/tests/UtilityTest.h"

#include "platform/kernel/testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vx::utility {
namespace {

using kernel::testing::ChildChannel;
using kernel::testing::ChildProcess;

// Exercises named shared blocks, the table that records a process's views of them, and the
// sub-allocator that cuts pieces out of one block. The allocator's state lies in the block itself
// as 16-byte headers, each directly before the bytes it describes, so a header at offset o for n
// bytes is followed by the next one at o + 16 + n. Formatted prepares a block, the calls under
// test change it, and HeaderAt compared with Header shows the outcome byte by byte. Two tests
// share a block with a child process and take turns by sending single characters.
class SharedMemoryTest : public testing::UtilityTest {
protected:
    // The bytes of the header at `offset` of `base`.
    static std::array<unsigned char, 16> HeaderAt(const void* base, std::size_t offset) {
        std::array<unsigned char, 16> bytes{};
        // Copying works at any address, which matters because piece sizes are not rounded and a
        // header can start at an offset such as 182.
        std::memcpy(bytes.data(), static_cast<const unsigned char*>(base) + offset, bytes.size());
        return bytes;
    }
    // A header as it lies in the block: size little-endian, free, end, 'X', 'Y'.
    static std::array<unsigned char, 16> Header(std::uint32_t size, bool free, bool end, bool marked = true) {
        // A size of 876 is 0x036C and gives the bytes 6C 03 00 00. The padding at 4 to 7 and 12 to
        // 15 takes part in the comparison and has to be zero. Passing marked as false describes a
        // header that a neighbour absorbed: size and flags stay, the two letters are gone.
        return {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24),
                0, 0, 0, 0,
                static_cast<unsigned char>(free), static_cast<unsigned char>(end),
                static_cast<unsigned char>(marked ? 'X' : 0), static_cast<unsigned char>(marked ? 'Y' : 0),
                0, 0, 0, 0};
    }
    // A fresh 1024-byte block formatted for sub-allocation.
    void* Formatted(const char* name) {
        void* base = nullptr;
        EXPECT_EQ(DosAllocSharedMem(&base, name, 1024, 0), NO_ERROR);
        // Has to come before the first DosSubAllocMem on the block, since it writes the free piece
        // and the end marker that the allocator works from. The caller frees the returned base.
        EXPECT_EQ(DosSubSetMem(base, 1, 1024), NO_ERROR);
        return base;
    }
};

TEST_F(SharedMemoryTest, BlockIsRoundedZeroFilledAndSharedWithAnotherProcess) {
    // The child is set up before the block exists and waits for 'g', so it has to find the block
    // by name. Its return values 2, 3 and 4 tell which step failed when Join gives something other
    // than 0.
    ChildProcess child([](ChildChannel& channel) {
        if (channel.Receive() != 'g') return 2;
        void* base = nullptr;
        if (DosGetNamedSharedMem(&base, "\\SHAREMEM\\BLOCK", 0) != NO_ERROR) return 3;
        const auto* bytes = static_cast<unsigned char*>(base);
        const bool same = std::memcmp(bytes, "first", 5) == 0 && std::all_of(bytes + 5, bytes + 16, [](auto b) {
            return b == 0;
        });
        // Byte 15 lies past the 13 bytes requested but inside the 16 the block was rounded to. The
        // parent reads it back, which shows that writes travel in both directions.
        static_cast<unsigned char*>(base)[15] = 'c';
        channel.Send(same ? 'y' : 'n');
        return channel.Receive() == 'e' && DosFreeMem(base) == NO_ERROR ? 0 : 4;
    });
    // The library's own pools, made by its initialisation, are there already.
    std::set<std::string> before;
    // Remembers the files already present, so that the file made for this block can be picked out
    // afterwards.
    for (const auto& entry : std::filesystem::directory_iterator(root() / "kernel")) {
        before.insert(entry.path().filename().string());
    }
    void* base = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&base, "\\SHAREMEM\\BLOCK", 13, 0), NO_ERROR);
    const std::vector<unsigned char> zeros(16, 0);
    EXPECT_EQ(std::memcmp(base, zeros.data(), 16), 0);

    // The block's backing file holds 16 bytes and is the owner's alone.
    int backing = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root() / "kernel")) {
        SCOPED_TRACE(entry.path().string());
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        // Holds for each file in the directory, the library's own pools included; the size check
        // below is limited to the new map file.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const std::string name = entry.path().filename().string();
        if (name.rfind("map-", 0) == 0 && before.count(name) == 0) {
            ++backing;
            EXPECT_EQ(st.st_size, 16);
        }
    }
    EXPECT_EQ(backing, 1);

    // The text must be in place before 'g' is sent, because the child compares as soon as it has
    // opened the block.
    std::memcpy(base, "first", 5);
    child.Send('g');
    EXPECT_EQ(child.Receive("the child compared the block"), 'y');
    EXPECT_EQ(static_cast<unsigned char*>(base)[15], 'c');
    child.Send('e');
    EXPECT_EQ(child.Join(), 0);
    EXPECT_EQ(DosFreeMem(base), NO_ERROR);
}

TEST_F(SharedMemoryTest, NameThatExistsAnswers183AndKeepsNothingOpen) {
    void* base = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&base, "\\SHAREMEM\\TWICE", 64, 0), NO_ERROR);
    // The marker address shows that a refused call leaves the caller's pointer as it was.
    void* second = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(DosAllocSharedMem(&second, "\\SHAREMEM\\TWICE", 64, 0), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(second, reinterpret_cast<void*>(0x1));
    ASSERT_EQ(DosFreeMem(base), NO_ERROR);
    // Had the refused call kept a handle, the block would still be there.
    void* opened = nullptr;
    EXPECT_EQ(DosGetNamedSharedMem(&opened, "\\SHAREMEM\\TWICE", 0), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DosGetNamedSharedMem(&opened, "\\SHAREMEM\\NEVER", 0), ERROR_FILE_NOT_FOUND);
    // A view that was never recorded is left alone.
    int local = 0;
    EXPECT_EQ(DosFreeMem(&local), NO_ERROR);
}

TEST_F(SharedMemoryTest, ViewBeyondTheTableWorksButStaysMapped) {
    // 256 views fill the table, so the block allocated after them gets a view that is not
    // recorded.
    std::vector<void*> recorded(256, nullptr);
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        ASSERT_EQ(DosAllocSharedMem(&recorded[i], ("\\V\\" + std::to_string(i)).c_str(), 8, 0), NO_ERROR);
    }
    void* extra = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&extra, "\\V\\EXTRA", 8, 0), NO_ERROR);
    static_cast<char*>(extra)[0] = 'x';
    // Answers success although nothing is unmapped, since the address is not in the table. The
    // read on the next line depends on that.
    EXPECT_EQ(DosFreeMem(extra), NO_ERROR);
    EXPECT_EQ(static_cast<char*>(extra)[0], 'x'); // still mapped
    EXPECT_EQ(DosSubSetMem(extra, 1, 8), ERROR_INVALID_PARAMETER); // not a recorded view
    for (void* view : recorded) EXPECT_EQ(DosFreeMem(view), NO_ERROR);
    void* opened = nullptr;
    // The name can still be opened because the unrecorded view keeps the block alive, while \V\0
    // disappeared with its one view.
    EXPECT_EQ(DosGetNamedSharedMem(&opened, "\\V\\EXTRA", 0), NO_ERROR);
    EXPECT_EQ(DosGetNamedSharedMem(&opened, "\\V\\0", 0), ERROR_FILE_NOT_FOUND);
}

TEST_F(SharedMemoryTest, FormattedBlockIsOneFreePieceAndAnEndMarker) {
    void* base = Formatted("\\SUB\\FORMAT");
    // The two headers take 32 of the 1024 bytes and leave 992; the end marker follows at 16 + 992
    // = 1008.
    EXPECT_EQ(HeaderAt(base, 0), Header(992, true, false));
    EXPECT_EQ(HeaderAt(base, 1008), Header(0, false, true));
    void* piece = nullptr;
    ASSERT_EQ(DosSubAllocMem(base, &piece, 992), NO_ERROR);
    EXPECT_EQ(piece, static_cast<char*>(base) + 16);
    EXPECT_EQ(HeaderAt(base, 0), Header(992, false, false)); // taken whole
    void* more = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(DosSubAllocMem(base, &more, 1), ERROR_DOSSUB_NOMEM);
    // Unlike a refused DosAllocSharedMem, a failed sub-allocation clears the caller's pointer.
    EXPECT_EQ(more, nullptr);
    EXPECT_TRUE(Reported("could not allocate sub memory"));
    DosFreeMem(base);
}

TEST_F(SharedMemoryTest, FirstFitSplitsAndAFreedPieceAbsorbsOnlyTheNextOne) {
    void* base = Formatted("\\SUB\\SPLIT");
    auto* bytes = static_cast<unsigned char*>(base);
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(DosSubAllocMem(base, &a, 100), NO_ERROR);
    EXPECT_EQ(HeaderAt(base, 0), Header(100, false, false));
    // Each split costs a header: 992 - 100 - 16 = 876, and the rest begins at 16 + 100 = 116. The
    // next split leaves 876 - 100 - 16 = 760 at 116 + 116 = 232.
    EXPECT_EQ(HeaderAt(base, 116), Header(876, true, false));
    ASSERT_EQ(DosSubAllocMem(base, &b, 100), NO_ERROR);
    EXPECT_EQ(b, bytes + 132);
    EXPECT_EQ(HeaderAt(base, 232), Header(760, true, false));

    ASSERT_EQ(DosSubFreeMem(base, a, 0), NO_ERROR); // b after it is in use: no merge
    EXPECT_EQ(HeaderAt(base, 0), Header(100, true, false));
    ASSERT_EQ(DosSubFreeMem(base, b, 0), NO_ERROR); // absorbs the piece after, not a before it
    EXPECT_EQ(HeaderAt(base, 0), Header(100, true, false));
    // The merged size counts the absorbed header as usable bytes: 100 + 16 + 760 = 876. Merging
    // looks forward only, so two free pieces can lie side by side, here a with 100 bytes and the
    // one after it with 876.
    EXPECT_EQ(HeaderAt(base, 116), Header(876, true, false));
    EXPECT_EQ(HeaderAt(base, 232), Header(760, true, false, false)); // the absorbed header loses its mark

    // First fit: a small piece goes into a; one too large for a goes after it.
    void* small = nullptr;
    void* large = nullptr;
    ASSERT_EQ(DosSubAllocMem(base, &small, 90), NO_ERROR);
    EXPECT_EQ(small, a);
    EXPECT_EQ(HeaderAt(base, 0), Header(100, false, false)); // 10 over: too little for a header, kept whole
    // 200 bytes do not fit the first piece, so they come from the merged piece at 116, whose data
    // starts at 132, where b was.
    ASSERT_EQ(DosSubAllocMem(base, &large, 200), NO_ERROR);
    EXPECT_EQ(large, b);
    DosFreeMem(base);
}

TEST_F(SharedMemoryTest, FreeingAPieceTwiceChangesNothingTheSecondTime) {
    void* base = Formatted("\\SUB\\TWICE");
    auto* bytes = static_cast<unsigned char*>(base);
    const auto block = [bytes] { return std::vector<unsigned char>(bytes, bytes + 1024); };
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(DosSubAllocMem(base, &a, 100), NO_ERROR);
    ASSERT_EQ(DosSubAllocMem(base, &b, 100), NO_ERROR);
    // Freed alone, then merged with the free rest after it, then the rest's
    // old piece, whose header was absorbed: none changes anything a second time.
    for (void* piece : {a, b, static_cast<void*>(bytes + 248)}) {
        ASSERT_EQ(DosSubFreeMem(base, piece, 100), NO_ERROR);
        const auto once = block();
        ASSERT_EQ(DosSubFreeMem(base, piece, 100), NO_ERROR);
        EXPECT_EQ(block(), once);
    }
    EXPECT_EQ(HeaderAt(base, 0), Header(100, true, false));
    EXPECT_EQ(HeaderAt(base, 116), Header(876, true, false));
    EXPECT_EQ(DosSubFreeMem(base, nullptr, 0), NO_ERROR);
    DosFreeMem(base);
}

TEST_F(SharedMemoryTest, FormatRefusesABlockTooSmallForItsTwoHeaders) {
    void* base = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&base, nullptr, 64, 0), NO_ERROR);
    struct Row {
        const char* id;
        ULONG size;
        APIRET expected;
    };
    const Row rows[] = {
        {"no-room", 16, ERROR_INVALID_PARAMETER},
        {"one-byte-short", 31, ERROR_INVALID_PARAMETER},
        {"empty-piece", 32, NO_ERROR},
    };
    // The order of the rows matters: the accepted size comes last, and the header checks below
    // read the layout it leaves, 16 + 0 + 16 = 32 bytes.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(DosSubSetMem(base, 1, row.size), row.expected);
    }
    EXPECT_EQ(HeaderAt(base, 0), Header(0, true, false));
    EXPECT_EQ(HeaderAt(base, 16), Header(0, false, true));
    void* piece = nullptr;
    EXPECT_EQ(DosSubAllocMem(base, &piece, 0), NO_ERROR); // a piece of no bytes
    EXPECT_EQ(DosSubAllocMem(base, &piece, 1), ERROR_DOSSUB_NOMEM);
    DosFreeMem(base);
}

TEST_F(SharedMemoryTest, AnotherProcessAllocatesFromTheSameLayout) {
    ChildProcess child([](ChildChannel& channel) {
        if (channel.Receive() != 'g') return 2;
        void* base = nullptr;
        if (DosGetNamedSharedMem(&base, "\\SUB\\SHARED", 0) != NO_ERROR) return 3;
        void* piece = nullptr;
        if (DosSubAllocMem(base, &piece, 50) != NO_ERROR) return 4;
        std::memcpy(piece, "child", 5);
        // The parent's piece takes 116 bytes with its header, so the child's data must start at
        // 116 + 16 = 132. Offsets are compared from each process's own base, as the mapping may
        // lie at different addresses.
        channel.Send(piece == static_cast<char*>(base) + 132 ? 'y' : 'n');
        return 0;
    });
    void* base = Formatted("\\SUB\\SHARED");
    void* mine = nullptr;
    ASSERT_EQ(DosSubAllocMem(base, &mine, 100), NO_ERROR);
    child.Send('g');
    EXPECT_EQ(child.Receive("the child allocated"), 'y');
    EXPECT_EQ(child.Join(), 0);
    EXPECT_EQ(std::memcmp(static_cast<char*>(base) + 132, "child", 5), 0);
    EXPECT_EQ(HeaderAt(base, 116), Header(50, false, false));
    // The child's 50 bytes end at 182, where the new header starts without any rounding; 876 - 50
    // - 16 = 810 bytes remain.
    EXPECT_EQ(HeaderAt(base, 182), Header(810, true, false));
    DosFreeMem(base);
}

} // namespace
} // namespace vx::utility
