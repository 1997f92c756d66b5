// TillRun.cpp - the till's run, loaded by vxpos once its arguments are
// read (see TillArguments.h): opens the root, seeds it when asked, builds the
// session, runs the type-7 hooks, plays the sales and ends the service.
#include <sys/epoll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include "host/PosHost.h"
#include "host/ProgramRoot.h"
#include "host/SaleScript.h"
#include "host/StoreSeed.h"
#include "host/Till.h"
#include "host/TillArguments.h"
#include "platform/com/StartedBus.h"
#include "platform/files/SystemRoot.h"
#include "platform/forms/RealWindows.h"
#include "platform/forms/Clock.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/vb/Clock.h"
#include "platform/vb/VbError.h"

namespace {

using namespace vx;

// What the loop waits for when a modal form or a message box is up: the
// form's name or the box's text; "" when the wait is for something else (a
// timer, I/O), which can end without the operator.
std::string OperatorWait() {
    if (const forms::OpenBox* box = forms::CurrentBox()) return "the message box \"" + box->record.prompt + "\"";
    const std::vector<forms::Form*> stack = forms::ModalStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (*it) return "the form " + (*it)->Name();
    }
    return {};
}

// Ends a wait for an operator step that cannot come (no step is left, or
// the operator's input has ended): a till on the real clock would wait for
// ever. Returns when the wait is not the operator's.
void EndWaitWithoutStep(const std::string& why, const std::string& waitingFor) {
    const std::string wait = OperatorWait();
    if (wait.empty()) return;
    throw forms::OperatorError(why + ": " + wait + " waits for an operator step (" + waitingFor + ")");
}

// The person at the till: when the add-in waits for input, shows the screen
// and reads one operator step from standard input.
class ConsoleOperator : public forms::ScriptOperator {
public:
    ConsoleOperator() : forms::ScriptOperator({}) {}
    bool OnIdle(forms::ThreadQueue& queue, const std::string& waitingFor) override {
        if (RemainingCount() == 0) {
            if (ended_) {
                EndWaitWithoutStep("standard input has ended", waitingFor);
                return false;
            }
            std::cout << forms::Describe() << "\nwaiting for " << waitingFor << "; operator step> " << std::flush;
            std::string line;
            if (!std::getline(std::cin, line)) {
                ended_ = true;
                EndWaitWithoutStep("standard input has ended", waitingFor);
                return false;
            }
            try {
                Add(forms::ScriptOperator::Parse(line));
            } catch (const std::exception& e) {
                std::cout << e.what() << "\n";
                return true;
            }
        }
        return forms::ScriptOperator::OnIdle(queue, waitingFor);
    }

private:
    bool ended_ = false;
};

// The scripted operator of a run from a file. Where the plain scripted
// operator would leave a box or a modal form open for ever (the run already
// failed, or no step is left to answer it), the run ends instead: a wait
// for a step that cannot come can only hang a process on the real clock.
// (A "wait" step holds the operator for its whole time by itself: a box that
// opens during it is answered once its time is over.)
class TillOperator : public forms::ScriptOperator {
public:
    TillOperator() : forms::ScriptOperator({}) {}
    bool OnIdle(forms::ThreadQueue& queue, const std::string& waitingFor) override {
        if (forms::ScriptOperator::OnIdle(queue, waitingFor)) return true;
        if (!forms::CurrentBox()) {
            const std::string failure = Failure();
            if (!failure.empty() && !OperatorWait().empty()) throw forms::OperatorError(failure);
            if (failure.empty() && RemainingCount() == 0) EndWaitWithoutStep("no step is left", waitingFor);
            return false;
        }
        const std::string failure = Failure();
        if (!failure.empty()) throw forms::OperatorError(failure);
        if (RemainingCount() == 0) throw forms::OperatorError("a message box is open and no step is left: " + waitingFor);
        return false;
    }
};

// One line of standard input for a till that shows real windows: the UI
// thread's loop keeps serving the windows while no line is there. False at
// the end of the input.
bool ReadLineServingWindows(std::string& line) {
    static std::string pending;
    static bool ended = false;
    for (;;) {
        const auto end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        if (ended) {
            if (pending.empty()) return false;
            line = std::move(pending);
            pending.clear();
            return true;
        }
        struct stat st{};
        // A file is always ready to read; a terminal or a pipe is waited for.
        if (::fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) {
            forms::ThreadQueue::Current().WaitFd(STDIN_FILENO, EPOLLIN, -1, "the next line of standard input");
        }
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n > 0) {
            pending.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            ended = true;
        }
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) int vx_till_run(const vx::host::TillArguments& arguments,
                                                                   const vx::args::ArgumentReader& reader) {
    static_assert(std::is_same_v<decltype(&vx_till_run), vx::host::TillRun>);
    const std::string& root = arguments.root;
    const std::string& script = arguments.script;
    const std::string& clock = arguments.clock;
    const std::string& seed = arguments.seed;
    const bool hostOnly = arguments.hostOnly;
    const std::string& programActivate = arguments.programActivate;
    host::HostOptions options;
    if (arguments.cardMode == "cardauth") {
        options.cardMode = host::CardMode::CardAuth;
    } else if (arguments.cardMode == "cav2") {
        options.cardMode = host::CardMode::Cav2;
    } else if (arguments.cardMode == "xml") {
        options.cardMode = host::CardMode::Xml;
    }
    const auto Usage = [&reader](const std::string& why) { return reader.Refuse(why); };
    // Checked here, and read again once the root is open: the root's
    // regional settings may read dates their own way.
    if (!clock.empty()) {
        try {
            vb::CDate(vb::Variant(clock));
        } catch (const vb::VbError&) {
            return Usage("--clock takes a date and time (\"2026-12-15 09:30:00\"), not \"" + clock + "\"");
        }
    }

    std::vector<host::SaleCommand> commands;
    if (!script.empty()) {
        std::error_code ec;
        if (std::filesystem::is_directory(script, ec)) return Usage("--script names a folder: " + script);
        std::ifstream in(script, std::ios::binary);
        if (!in) return Usage("cannot read " + script);
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad()) return Usage("cannot read " + script);
        try {
            commands = host::ParseSaleScript(text.str());
        } catch (const host::ScriptError& e) {
            std::fprintf(stderr, "vxpos: %s: %s\n", script.c_str(), e.what());
            return 1;
        }
    }

    try {
        host::OpenProgramRoot(root, !seed.empty());
        // A bus this run starts ends with it.
        const com::StartedBus bus(files::SystemRoot::Path());
        if (!clock.empty()) vb::FixClock(vb::CDate(vb::Variant(clock)));
        if (!seed.empty()) {
            host::SeedOptions so;
            so.schema = seed == "vur2009" ? host::Schema::Vur2009 : host::Schema::Classic;
            so.components = arguments.components;
            so.registerNumber = arguments.registerNumber;
            host::StoreServer server;
            std::string why;
            if (host::ReadStoreServer(arguments.store, server, why)) {
                so.storeServer = ado::PgAddress{server.host, server.port};
            } else {
                so.storeFolder = arguments.store;
            }
            host::SeedSampleStore(so, hostOnly ? host::AddInSetup{} : host::AddInModuleSetup(so, programActivate));
        }

        const bool window = script.empty() && forms::StartRealWindowsIfWanted();
        std::shared_ptr<forms::ScriptOperator> op;
        if (window) {
            // The person acts in the windows; the till only keeps the steps
            // typed with a command, which no operator plays.
            op = std::make_shared<forms::ScriptOperator>(std::vector<forms::Step>{});
        } else if (script.empty()) {
            op = std::make_shared<ConsoleOperator>();
        } else {
            op = std::make_shared<TillOperator>();
        }
        if (!window) forms::AttachOperator(op);

        host::PosHost pos(options);
        host::Till till(pos, *op, std::cout);
        std::cout << "vxpos: register " << pos.Context().registerNumber << ", batch " << pos.Context().batchNumber
                  << ", " << (pos.Context().schema == host::Schema::Vur2009 ? "VUR 2009" : "classic") << " schema\n";
        // A script's own start block runs the POS start with its steps.
        if (commands.empty() || commands.front().kind != host::SaleCommand::Kind::Start) pos.Start();
        bool ok = true;
        if (!script.empty()) {
            ok = till.Run(commands);
        } else {
            std::cout << host::SaleScriptHelp() << "\n";
            // The lines of the command being typed, from input line `first`;
            // a bad line is refused and the command goes on without it.
            std::string text;
            int first = 1;
            int number = 0;
            std::string line;
            auto nextLine = [&] { return window ? ReadLineServingWindows(line) : static_cast<bool>(std::getline(std::cin, line)); };
            while (std::cout << "vxpos> " << std::flush, nextLine()) {
                ++number;
                const std::string candidate = text + line + "\n";
                if (text.empty()) first = number;
                std::vector<host::SaleCommand> typed;
                try {
                    typed = host::ParseSaleScript(candidate, first);
                } catch (const host::UnfinishedScript&) {
                    text = candidate;
                    continue;
                } catch (const host::ScriptError& e) {
                    std::cout << e.what() << "\n";
                    till.Fail(e.what());
                    continue;
                }
                text.clear();
                for (const auto& command : typed) till.Play(command);
            }
            if (!text.empty()) {
                try {
                    host::ParseSaleScript(text, first);
                } catch (const host::ScriptError& e) {
                    std::cout << e.what() << " when the input ended\n";
                    till.Fail(std::string(e.what()) + " when the input ended");
                }
            }
        }
        till.Finish();
        forms::AttachOperator(nullptr);
        return ok && till.Failures().empty() ? 0 : 1;
    } catch (const vb::VbError& e) {
        std::fprintf(stderr, "vxpos: error %d: %s\n", e.Number(), e.Description().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vxpos: %s\n", e.what());
        return 1;
    }
}
