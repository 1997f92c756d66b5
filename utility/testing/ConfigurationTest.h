// ConfigurationTest.h - test support for every library that reads its
// settings from "system.dna": the configuration compiled with `vxdna` into
// the current directory of a fresh system root, opened as the library's
// initialisation opens it, and the compiled bytes read back.
//
// Exports: vx::utility::testing::RunVxdna, ConfigurationTest.
#pragma once

#include "utility/Reports.h"
#include "utility/SystemLayer.h"

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vx::utility::testing {

// Runs `vxdna` with `options`, the listing on its standard input and
// `output` as the compiled file; its output goes to files in `scratch`.
kernel::testing::ProgramResult RunVxdna(const std::string& listing, const std::filesystem::path& output,
                                        const std::filesystem::path& scratch,
                                        const std::vector<std::string>& options = {});

// A fresh root whose current directory ("C:\") receives the compiled file;
// the reports and log lines of earlier tests are forgotten, and the lookup
// engine of this process is closed after each test.
class ConfigurationTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The host path of ".\system.dna" in the process's current directory.
    static std::filesystem::path CompiledFile();
    // Compiles `listing` there (the DNA ID "TESTDNA" and the date
    // "2026-12-16 08:00:00" unless `options` say otherwise); fails the test
    // when vxdna fails.
    void Compile(const std::string& listing, const std::vector<std::string>& options = {});
    // lookup_open_configuration with `first`; the banner is kept in banner_.
    APIRET Open(bool first = true);

    // The bytes of a host file, and a little-endian 32-bit number in them.
    static std::string FileBytes(const std::filesystem::path& path);
    static std::uint32_t U32(const std::string& bytes, std::size_t at);

    std::string banner_;
};

} // namespace vx::utility::testing
