// tessel.cpp - the simulated transaction-interface server as a program for
// the demo: it works one till's exchange folder until it is stopped.
//
//   tessel --folder <host path> [--till N] [--group NAME] [--track TRACK]
//          [--auth CODE] [--code RESULT] [--once] [--clock T]
//
// Every request is answered with one progress record and a final record of
// the given result code (0 approves, the default); a code 6 is confirmed by
// a final approval once the till's confirmation arrives. A card prompt is
// answered with --track when one is given; the final records then carry
// that card's number and expiry, as the server reports the card it
// authorised, and every final record carries the server's start time, or
// with --clock the time T ("2026-12-15 09:30:00"): a till whose clock is
// fixed (vxpos --clock, as in the demo) then prints its card slips with the
// same date and time as its receipt.
// --once ends after the first request has been answered completely. Every
// file it reads and writes is shown on standard output as it happens, one
// line each, card numbers masked.
//
// A hostile server for the till's tests and the demo of its failures:
//   --answer LINE   the final answer is LINE as it stands (a record of
//                   another card, a truncated record "0,1", any text);
//   --die-at STEP   the process stops dead at STEP: "card" (the card prompt
//                   read, not answered), "request" (the request read, not
//                   answered), "answer" (the final answer written) or
//                   "confirmation" (a confirmation or reversal read); it then
//                   ends with exit status 3.
// Arguments it cannot use (a till that is no number from 0 to 9999, a value
// missing) end it with exit status 2; a folder it cannot make, with 1.
#include "peers/support/PeerLog.h"
#include "peers/tessel/TesselServer.h"
#include "platform/args/ArgumentReader.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) {
    gStop = 1;
}

// The card number and the expiry (MMYY) of a track ";<number>=<YYMM>...?";
// empty when the track has no "=".
void CardOfTrack(const std::string& track, std::string& number, std::string& expiry) {
    const std::size_t equals = track.find('=');
    if (equals == std::string::npos) return;
    const std::size_t start = !track.empty() && track[0] == ';' ? 1 : 0;
    number = track.substr(start, equals - start);
    const std::string yymm = track.substr(equals + 1, 4);
    if (yymm.size() == 4) expiry = yymm.substr(2, 2) + yymm.substr(0, 2);
}

// "YYYY-MM-DD HH:MM:SS" as YYYYMMDDhhmmss; false for any other text.
bool ClockText(const std::string& text, std::string& digits) {
    static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
    if (text.size() != sizeof kShape - 1) return false;
    digits.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
        if (digit) digits += text[i];
    }
    const int month = std::atoi(digits.substr(4, 2).c_str());
    const int day = std::atoi(digits.substr(6, 2).c_str());
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && digits.substr(8, 2) < "24" &&
           digits.substr(10, 2) < "60" && digits.substr(12, 2) < "60";
}

// The local time as YYYYMMDDhhmmss.
std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

constexpr const char* kUsage =
    "usage: tessel --folder <path> [--till N] [--group NAME] [--track TRACK] [--auth CODE] "
    "[--code RESULT] [--once] [--clock T] [--answer LINE] [--die-at card|request|answer|confirmation]\n";

// The step of --die-at; false for a word that names none.
bool DieAtStep(const std::string& word, vx::peers::tessel::DieAt& step) {
    using vx::peers::tessel::DieAt;
    if (word == "card") step = DieAt::CardPrompt;
    else if (word == "request") step = DieAt::Request;
    else if (word == "answer") step = DieAt::FinalAnswer;
    else if (word == "confirmation") step = DieAt::Confirmation;
    else return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vx::peers::tessel;
    Options options;
    std::string track;
    std::string auth = "123456";
    std::string code = "0";
    bool once = false;
    bool hostileAnswer = false;
    std::string answerLine;
    std::string clock;
    vx::args::ArgumentReader reader("tessel", kUsage);
    reader.Text("--folder", &options.folder)
        .Number("--till", 0, 9999, &options.till)
        .Text("--group", &options.shareGroup)
        .Text("--track", &track)
        .Text("--auth", &auth)
        .Text("--code", &code)
        .Value("--clock",
               [&clock](const std::string& value) {
                   return ClockText(value, clock)
                              ? std::string()
                              : "--clock takes a date and time (\"2026-12-15 09:30:00\"), not \"" + value + "\"";
               })
        .Value("--answer",
               [&](const std::string& value) {
                   hostileAnswer = true;
                   answerLine = value;
                   return std::string();
               })
        .Value("--die-at",
               [&options](const std::string& value) {
                   return DieAtStep(value, options.dieAt)
                              ? std::string()
                              : "--die-at takes card, request, answer or confirmation, not \"" + value + "\"";
               })
        .Flag("--once", &once);
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (options.folder.empty()) return reader.Refuse("--folder is needed");

    ResultRecord progress;
    progress.code = "0";
    progress.terminate = "0";
    progress.message = "AUTHORISING";
    ResultRecord final;
    final.code = code;
    final.merchant = "21234567";
    final.terminalId = "04123456";
    CardOfTrack(track, final.cardNumber, final.expiry);
    final.dateTime = clock.empty() ? NowText() : clock;
    final.scheme = "VISA";
    final.sequence = "0001";
    final.authCode = auth;
    final.message = code == "0" ? "APPROVED" : code == "6" ? "SIGNATURE REQUIRED" : "RESULT " + code;
    ResultRecord confirmed = final;
    confirmed.code = "0";
    confirmed.message = "CONFIRMED";

    Script script;
    script.cardTrack = track;
    script.requests = {{Answer::Record(progress), hostileAnswer ? Answer::Line(answerLine) : Answer::Record(final)}};
    script.repeatLast = true;
    script.afterConfirmation = {Answer::Record(confirmed)};

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Each file read and written is shown as it happens, card numbers masked.
    vx::peers::ShowMessages("tessel");
    TesselServer server(options);
    server.SetScript(script);
    try {
        server.Start();
    } catch (const std::exception& e) {
        std::cerr << "tessel: " << e.what() << "\n";
        return 1;
    }
    std::cout << "tessel: watching " << server.FileOf(".in").string() << std::endl;
    while (!gStop) {
        if (server.Dead()) {
            std::cout.flush();
            std::_Exit(3);
        }
        const std::size_t wanted = code == "6" ? 3 : 2;
        if (once && server.AnswersWritten().size() >= wanted) break;
        server.WaitFor([] { return gStop != 0; }, std::chrono::milliseconds(200));
    }
    server.Stop();
    return 0;
}
