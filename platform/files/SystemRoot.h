// SystemRoot.h - the system root: the one folder that holds the whole machine
// the system believes it runs on (drive_c/, registry.db, host.db, printers/).
//
// Exports: SystemRoot (open, close, path, listeners), RootEvent.
//
// A process has at most one open root. It is opened explicitly (a test fixture,
// a program's start) or, on first use, from the environment variable VX_ROOT
// (default "./vxroot"). Stand-ins that keep state of the root (the registry's
// database, named kernel objects, the locale) register a listener so that they
// drop it when the root closes and never carry one root's state into another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace vx::files {

// A program was pointed at a folder that holds no system root.
class NoSystemRoot : public std::runtime_error {
public:
    explicit NoSystemRoot(const std::filesystem::path& path);
};

enum class RootEvent {
    Created,   // the root was just made (a fresh machine); seed what a new machine has
    Opened,    // the root is open (after Created for a fresh one)
    Closing,   // the root is about to close; drop cached state
};

class SystemRoot {
public:
    using Listener = std::function<void(RootEvent, const std::filesystem::path& root)>;

    // Opens the root at `path`, creating it and what a fresh machine has
    // ("C:\Windows\Temp", "C:\Windows\System32", printers/, the add-in's
    // installed module with its version) when missing; closes a root open
    // before.
    // Folders are created owner-only. Throws std::filesystem::filesystem_error
    // when the folder cannot be made.
    static void Open(const std::filesystem::path& path);

    // The root a program is pointed at: `given`, else VX_ROOT, else
    // "./vxroot" (as given, not made absolute).
    static std::filesystem::path Named(const std::string& given);

    // True when `path` holds a system root: it bears the mark vxroot leaves
    // (".vxroot"), or the machine's folders and the add-in's module that the
    // first opening of a root makes. Never makes anything.
    static bool Exists(const std::filesystem::path& path);

    // Opens the root at `path` only when one is there; throws NoSystemRoot
    // ("no system root at DIR (make one with vxroot create DIR)") and makes
    // nothing otherwise.
    static void OpenExisting(const std::filesystem::path& path);

    // Closes the open root, if any: listeners see Closing, newest first.
    static void Close();

    // True from Open until Close has told its listeners. Like Generation, it
    // takes no lock, so a listener's own lock may be held while asking.
    static bool IsOpen();

    // The open root's absolute path; opens the root of VX_ROOT (or ./vxroot)
    // first when none is open.
    static std::filesystem::path Path();

    // The open root's absolute path, or nothing when none is open; never
    // opens one (for work that only makes sense on a root already open).
    static std::optional<std::filesystem::path> OpenPath();

    // Changes on every Open, so a cache can tell that the root changed.
    static std::uint64_t Generation();

    // Adds a listener for every later event; returns its id. A listener added
    // while a root is open is not told of the past Opened event.
    static int AddListener(Listener listener);
    static void RemoveListener(int id);
};

} // namespace vx::files
