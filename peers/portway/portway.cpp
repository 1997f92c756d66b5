// portway.cpp - the simulated link service (or, with --terminal, the card
// terminal) as a program, for trying a till by hand:
//
//   portway [--port N] [--folder PATH --till N] [--code RESULT] [--auth CODE]
//           [--amount AMOUNT] [--terminal --receipts PATH]
//
// On its socket (127.0.0.1, --port, 0 for a free one; it prints
// "listening on 127.0.0.1:<port>") and, with --folder, in the till's
// exchange folder, every request is answered with a progress record and a
// final record of the given result code (0 approves, the default) for the
// amount and cash-back the request asked (--amount answers that amount
// instead, for trying a till against a link that approves another amount);
// a code 2, 5 or 6 is
// followed, once the till's confirmation or reversal arrives, by a final
// approval of the same amount. Answers on the socket go one per write, a moment
// apart, as the service sends them. With --terminal each final record is
// preceded by the terminal's merchant receipt, written as "Receipt1.txt"
// into --receipts (the till's data directory), and the till's device check
// ("REQINFO") gets a connected device's answer (the receipt written is
// shown as "wrote Receipt1.txt: ..."). Every message it reads and writes, on
// the socket and in the folder, is shown as one line on standard output,
// card numbers masked. It serves until stopped (SIGINT or SIGTERM). Arguments it cannot use end it with exit status 2.
#include "peers/loopback/LoopbackPeer.h"
#include "peers/ped/TerminalReceipts.h"
#include "peers/ped/PedSimulator.h"
#include "peers/portway/LinkRecord.h"
#include "platform/args/ArgumentReader.h"
#include "peers/support/PeerLog.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr const char* kUsage =
    "usage: portway [--port N] [--folder PATH --till N] [--code RESULT] [--auth CODE] "
    "[--amount AMOUNT] [--terminal --receipts PATH]\n";

} // namespace

int main(int argc, char** argv) {
    using namespace vx::peers;
    long port = 0;
    long till = 1;
    std::string folder;
    std::string receipts;
    bool terminal = false;
    portway::LinkRecord final;
    // The amount every answer approves: "" is the one each request asked.
    std::string amount;
    vx::args::ArgumentReader reader("portway", kUsage);
    reader.Number("--port", 0, 65535, &port)
        .Number("--till", 0, 9999, &till)
        .Text("--folder", &folder)
        .Text("--receipts", &receipts)
        .Text("--code", &final.code)
        .Text("--auth", &final.authCode)
        .Value("--amount",
               [&amount](const std::string& value) {
                   amount = value;
                   return value.empty() ? std::string("--amount takes an amount that is not empty") : std::string();
               })
        .Flag("--terminal", &terminal);
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (terminal != !receipts.empty()) return reader.Refuse("--terminal and --receipts go together");
    portway::LinkRecord progress = final;
    progress.code = "0";
    progress.terminate = "0";
    progress.message = "Processing";
    portway::LinkRecord confirmed;
    confirmed.authCode = final.authCode;
    confirmed.message = "Confirmed";
    const bool asksBack = final.code == "2" || final.code == "5" || final.code == "6";
    // The amount of the request in hand, for the answers to it and to its
    // confirmation (the file face calls on its thread, the socket face on
    // its own: the lock keeps the two apart).
    std::mutex asked;
    std::string askedAmount = "0.00";
    std::string askedCashBack = "0.00";
    const auto answering = [&](portway::LinkRecord record) {
        std::lock_guard<std::mutex> lock(asked);
        record.amount = amount.empty() ? askedAmount : amount;
        record.cashBack = askedCashBack;
        return record;
    };
    const auto takeRequest = [&](const std::string& request) {
        std::lock_guard<std::mutex> lock(asked);
        askedAmount = portway::RequestAmount(request);
        // A "D" request asks no cash-back; its answer carries 0.
        askedCashBack = portway::RequestCashBack(request);
        if (askedCashBack.empty()) askedCashBack = "0.00";
    };
    // Each message read and written, on the socket and in the folder, is
    // shown as it goes, card numbers masked.
    ShowMessages("portway");
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before any thread starts, so only sigwait sees them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        std::unique_ptr<tessel::TesselServer> files;
        if (!folder.empty()) {
            tessel::Options options;
            options.folder = folder;
            options.till = static_cast<int>(till);
            files = std::make_unique<tessel::TesselServer>(options);
            tessel::Script script;
            script.answerRequest = [&](const std::string& request) {
                // The till's "CANCELBILL" drops the bill: nothing to answer.
                if (request.rfind("T,", 0) != 0 && request.rfind("D,", 0) != 0) return std::vector<tessel::Answer>{};
                takeRequest(request);
                return std::vector<tessel::Answer>{portway::FileAnswer(answering(progress)),
                                                   portway::FileAnswer(answering(final))};
            };
            script.answerConfirmation = [&](const std::string&) {
                return asksBack ? std::vector<tessel::Answer>{portway::FileAnswer(answering(confirmed))}
                                : std::vector<tessel::Answer>{};
            };
            files->SetScript(script);
            files->Start();
        }
        LoopbackPeer peer(static_cast<std::uint16_t>(port));
        peer.SetReplies([&](const std::string& message) -> std::vector<std::string> {
            // The terminal answers the till's device check as a connected
            // device does.
            if (terminal && message.rfind("REQINFO", 0) == 0) return {PedAnswer{}.Text()};
            if (message.rfind("T,", 0) == 0 || message.rfind("D,", 0) == 0) {
                if (terminal) {
                    const std::string receipt = "MERCHANT COPY\r\nAUTH " + final.authCode + "\r\n";
                    WriteTerminalReceipt(receipts, "Receipt1.txt", receipt);
                    NoteMessage("wrote Receipt1.txt: " + receipt);
                }
                takeRequest(message);
                return {answering(progress).Line(), answering(final).Line()};
            }
            if (asksBack && (message.rfind("1,", 0) == 0 || message.rfind("2,", 0) == 0)) {
                return {answering(confirmed).Line()};
            }
            return {};
        });
        std::cout << "listening on 127.0.0.1:" << peer.Port() << std::endl;
        std::atomic<bool> stopping{false};
        std::thread sender([&] {
            // The queued answers, one per write, each a moment after the
            // till has read the one before: the records have no end of their
            // own, so two that one read took would be one to the till.
            auto taken = std::chrono::steady_clock::time_point::max();
            while (!stopping) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const auto now = std::chrono::steady_clock::now();
                if (peer.Queued() == 0 || !peer.Taken()) {
                    taken = std::chrono::steady_clock::time_point::max();
                } else if (taken == std::chrono::steady_clock::time_point::max()) {
                    taken = now;
                } else if (now - taken >= std::chrono::milliseconds(300)) {
                    peer.SendNext();
                    taken = std::chrono::steady_clock::time_point::max();
                }
            }
        });
        int sig = 0;
        sigwait(&stop, &sig);
        stopping = true;
        sender.join();
    } catch (const std::exception& e) {
        std::cerr << "portway: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
