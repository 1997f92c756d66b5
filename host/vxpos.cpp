// vxpos.cpp - the till program: runs sales on the POS host stand-in, from a
// script or interactively.
//
//   vxpos [--root DIR] [--script FILE] [--clock T] [--card-mode cardauth|cav2|xml]
//         [--seed classic|vur2009 [--host-only] [--program-activate N] [--component MODULE]...
//                                 [--register N] [--store STORE_DIR|pg:HOST:PORT]]
//         [--help]
//
// The root is DIR, else VX_ROOT, else ./vxroot. --seed first makes the
// sample store on the root (a fresh root gets it once; a seeded root keeps
// what it has, and one of the other schema is refused): the host's part,
// then the add-in's part through the add-in's own setup (its module is
// registered and its setup entry run), with "ProgramActivate" N (default
// empty, the add-in's default mode); --host-only leaves the add-in's part
// out; each --component installs and registers a provider component by the
// Windows path of its module, as an installation of it would. --register N
// makes the root the machine of register N (default 1) and --store names
// the folder of a store's database shared by several roots: the first till
// seeded on it makes the store there, each later one joins it (its
// catalogue mapped to that file, its Register row and open batch added, and
// the add-in's row of the register made by the add-in's setup); a --store
// value "pg:HOST:PORT" names a PostgreSQL server instead (HOST a name, an
// address or the folder of its local socket; PORT 5432 when left out),
// where the store is the database "vxstore" of the role "sa": the root's
// Data Source VXSTORE names that server and the till reaches the store by
// those settings alone. --clock
// fixes the wall clock at T ("2026-12-15 09:30:00"). Every argument is
// checked before the root is opened. The program builds the
// session, runs the type-7 hooks, plays the sales, and ends the service.
// This program itself only reads its arguments: the run is the module
// libvx_till_run.so (TillRun.cpp), loaded once they are read, so that
// --help and a refused command line load nothing of the till.
// Without --script it reads the same commands from standard input. With
// VX_OPERATOR unset and a display to open (a build with the window back end),
// the forms and message boxes show in real windows and the person acts there;
// steps typed with a command are then never played. Otherwise the operator's
// answers come from standard input too: whenever the add-in waits for input
// the program shows what is on the screen and reads one operator step. A line
// it cannot read is refused naming its input line and the command being typed
// goes on without it.
//
// The script format is the text of --help (SaleScriptHelp). The transcript
// (hook calls with type, ProgID and answer; boxes with title, text and
// answer; posted numbers; printer files) goes to standard output. The exit
// status is 0 for a clean run; 1 when a step was never asked for, a box was
// not expected, a form or a box waited for a step when none was left (or
// standard input had ended), a hook failed, a button did not run, a sale of
// the host's own tender path was not posted, or the script could not be
// read or played (a sale left without "end" included); 2 for bad arguments.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/TillArguments.h"

namespace {

// The run module's entry: beside the project's libraries (lib/ beside the
// program's own folder in the build), else where the loader looks. Its
// libraries join the process's global scope, as a program linked with them
// has them: the modules the till loads later bind to them first. Their calls
// bind lazily, as a program's own do: the project's libraries link only with
// every symbol they use defined, so none is missing at a call.
vx::host::TillRun LoadRun() {
    std::string module = vx::host::kTillRunModule;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = self.parent_path().parent_path() / "lib" / vx::host::kTillRunModule;
        if (std::filesystem::exists(beside, ec)) module = beside.string();
    }
    void* handle = ::dlopen(module.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (!handle) {
        std::fprintf(stderr, "vxpos: cannot load the till: %s\n", ::dlerror());
        return nullptr;
    }
    auto run = reinterpret_cast<vx::host::TillRun>(::dlsym(handle, vx::host::kTillRunEntry));
    if (!run) std::fprintf(stderr, "vxpos: %s has no %s\n", module.c_str(), vx::host::kTillRunEntry);
    return run;
}

} // namespace

int main(int argc, char** argv) {
    // Every argument is checked before the till is loaded or the root touched.
    vx::host::TillArguments arguments;
    vx::args::ArgumentReader reader("vxpos", vx::host::kTillUsage, vx::host::SaleScriptHelp());
    vx::host::NameTillOptions(reader, arguments);
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (const std::string why = vx::host::TillArgumentsRefusal(arguments); !why.empty()) return reader.Refuse(why);
    const vx::host::TillRun run = LoadRun();
    return run ? run(arguments, reader) : 1;
}
