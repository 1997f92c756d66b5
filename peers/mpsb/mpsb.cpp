// mpsb.cpp - the simulated MPSB card terminal as a program for the demo: it
// answers every request on 127.0.0.1 until it is stopped.
//
//   mpsb-terminal --port N [--reply approve|decline|referral|silent]
//                 [--card NUMBER] [--answer LINE] [--answer-then-close LINE]
//
// "approve" (the default) answers every request with an approval of the
// card (5413339000001513 unless --card names one) and a new invoice number;
// "decline" answers "05" "DO NOT HONOUR"; "referral" closes the connection
// without data, so the till asks for the values of the terminal's paper;
// "silent" never answers. "--answer LINE" answers every request with LINE
// instead (a chosen answer, for trying the till against a hostile or broken
// terminal), and "--answer-then-close LINE" hangs up after it (LINE cut
// short: a terminal that closes mid-answer). It shows each request it reads
// and each answer it writes on standard output as it goes, card numbers
// masked. Arguments it cannot use end it with exit status 2.
#include "peers/mpsb/MpsbTerminal.h"
#include "peers/support/PeerLog.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

int Usage(const std::string& why) {
    std::cerr << "mpsb-terminal: " << why << "\n"
              << "usage: mpsb-terminal --port N [--reply approve|decline|referral|silent] [--card NUMBER]"
                 " [--answer LINE] [--answer-then-close LINE]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    namespace mpsb = vx::peers::mpsb;
    long port = -1;
    std::string reply = "approve";
    std::string card = "5413339000001513";
    std::vector<mpsb::Reply> chosen;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage("a value is missing after " + arg);
        const std::string value = argv[++i];
        if (arg == "--port") {
            char* end = nullptr;
            port = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || port < 1 || port > 65535) return Usage("no port: " + value);
        } else if (arg == "--reply") {
            reply = value;
        } else if (arg == "--card") {
            card = value;
        } else if (arg == "--answer") {
            chosen = {mpsb::Reply::Answer(value)};
        } else if (arg == "--answer-then-close") {
            chosen = {mpsb::Reply::AnswerThenClose(value)};
        } else {
            return Usage("unknown argument " + arg);
        }
    }
    if (port < 0) return Usage("--port is missing");
    std::vector<mpsb::Reply> script;
    if (reply == "approve") {
        for (int n = 1; n <= 999; ++n) {
            char invoice[8];
            std::snprintf(invoice, sizeof invoice, "%06d", n);
            script.push_back(mpsb::Reply::Answer(mpsb::ApprovalAnswer(card, invoice, "AP" + std::to_string(n))));
        }
    } else if (reply == "decline") {
        script.push_back(mpsb::Reply::Answer("HDR;0210;;;87654321;MER55;" + card +
                                             ";RRN8;05;DO NOT HONOUR;02/03/09;14:05;J SMITH;MASTERCARD;B2;D2"));
    } else if (reply == "referral") {
        script.push_back(mpsb::Reply::CloseWithoutData());
    } else if (reply != "silent") {
        return Usage("unknown reply " + reply);
    }
    if (!chosen.empty()) script = chosen;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    mpsb::MpsbTerminal terminal(static_cast<std::uint16_t>(port));
    terminal.SetScript(script);
    vx::peers::ShowMessages("mpsb-terminal");
    std::cout << "mpsb-terminal listening on 127.0.0.1:" << terminal.Port() << std::endl;
    while (!gStop) terminal.WaitFor([] { return gStop != 0; }, std::chrono::milliseconds(200));
    return 0;
}
