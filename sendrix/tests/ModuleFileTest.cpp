// ModuleFileTest.cpp - what the library's module file itself must hold: no
// thread-local storage. The library is loaded at run time, where such
// storage comes in blocks allocated on first use, which the leak checker
// reads unreliably at the till's exit.
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace vx::sendrix {
namespace {

// The program header types of the ELF file `path` (64-bit, as built here).
std::vector<Elf64_Word> SegmentTypes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header{};
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    if (!in || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) return {};
    std::vector<Elf64_Word> types;
    in.seekg(static_cast<std::streamoff>(header.e_phoff));
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        in.read(reinterpret_cast<char*>(&segment), sizeof segment);
        if (!in) return {};
        types.push_back(segment.p_type);
    }
    return types;
}

TEST(ModuleFileTest, TheLibraryKeepsNoThreadLocalStorage) {
    const std::vector<Elf64_Word> types = SegmentTypes(VX_SENDRIX_MODULE_FILE);
    ASSERT_FALSE(types.empty()) << "cannot read the program headers of " << VX_SENDRIX_MODULE_FILE;
    EXPECT_NE(std::find(types.begin(), types.end(), static_cast<Elf64_Word>(PT_LOAD)), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), static_cast<Elf64_Word>(PT_TLS)), types.end())
        << VX_SENDRIX_MODULE_FILE << " has a thread-local storage segment";
}

} // namespace
} // namespace vx::sendrix
