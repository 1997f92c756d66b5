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
#include "platform/args/ArgumentReader.h"
#include "peers/support/PeerLog.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

constexpr const char* kUsage =
    "usage: mpsb-terminal --port N [--reply approve|decline|referral|silent] [--card NUMBER]"
    " [--answer LINE] [--answer-then-close LINE]\n";

} // namespace

int main(int argc, char** argv) {
    namespace mpsb = vx::peers::mpsb;
    long port = -1;
    std::string reply = "approve";
    std::string card = "5413339000001513";
    std::vector<mpsb::Reply> chosen;
    vx::args::ArgumentReader reader("mpsb-terminal", kUsage);
    reader.Number("--port", 1, 65535, &port)
        .Choice("--reply", {"approve", "decline", "referral", "silent"}, &reply)
        .Text("--card", &card)
        .Value("--answer",
               [&chosen](const std::string& value) {
                   chosen = {mpsb::Reply::Answer(value)};
                   return std::string();
               })
        .Value("--answer-then-close", [&chosen](const std::string& value) {
            chosen = {mpsb::Reply::AnswerThenClose(value)};
            return std::string();
        });
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (port < 0) return reader.Refuse("--port is missing");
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
