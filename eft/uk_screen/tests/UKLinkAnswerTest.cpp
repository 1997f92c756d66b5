// UKLinkAnswerTest.cpp - what the link service (by files, mode 5, and on its
// socket, mode 6) and the card terminal (mode 12) may answer a card sale of
// 25.40 (a few with a cash-back), through the Automatic entry and the real
// wire, and how the till must end each: only the approval of this sale, for
// the amount and cash-back asked (not those of a progress record before it),
// with its card, approval code and sequence, is paid; an approval that is no
// clear one is reversed exactly once, named in a box and logged; a peer
// that is silent, closes or talks nonsense ends the sale with a box.
#include "eft/uk_screen/tests/UKLinkPeerTest.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

#include "eft/data/modSessionRows.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/SessionObjects.h"
#include "eft/testing/RootScan.h"
#include "eft/uk_screen/tests/RecordingRegister.h"
#include "peers/loopback/LoopbackPeer.h"
#include "peers/portway/LinkRecord.h"
#include "peers/tessel/TesselServer.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

namespace tessel = vx::peers::tessel;
using forms::step::Call;
using forms::step::Click;
using peers::LoopbackPeer;
using peers::MessagesOfKind;
using peers::portway::FileAnswer;
using peers::portway::LinkRecord;

constexpr const char* kCard = "4111111111111111";

// How the peer answers the request.
enum class Peer {
    Answers,        // the answer, at once
    Silent,         // nothing at all
    ClosesAfter,    // the answer (maybe a part of one), then it hangs up
};

// The peer's answer to the till's reversal.
LinkRecord ReversalTaken() {
    LinkRecord r;
    r.message = "Reversal taken";
    return r;
}

struct AnswerRow {
    const char* id;
    // The answer line to the card request ("" with Peer::Silent).
    std::function<std::string()> line;
    Peer peer = Peer::Answers;
    bool paid = false;          // the entry answers an approved payment
    const char* box = "";       // part of the box the cashier answers ("" none)
    int reversals = 0;          // reversal records the peer receives
    bool staysOpen = true;      // the window waits for the cashier's OK
    bool answersReversal = false;  // the peer answers the till's reversal
    double cashBack = 0;           // the cash-back the sale asks
    // A progress record the peer sends before the answer ("" none).
    std::function<std::string()> progress = [] { return std::string(); };
};

void PrintTo(const AnswerRow& row, std::ostream* os) { *os << row.id; }

std::string With(const std::function<void(LinkRecord&)>& change) {
    LinkRecord r;
    change(r);
    return r.Line();
}

const AnswerRow kRows[] = {
    {"approval", [] { return LinkRecord().Line(); }, Peer::Answers, true},
    {"declined", [] { return With([](LinkRecord& r) { r.code = "3"; r.message = "DECLINED"; }); }},
    {"declined-leading-blank", [] { return With([](LinkRecord& r) { r.code = " 4"; r.message = "DECLINED"; }); }},
    {"reversed-by-the-peer", [] { return With([](LinkRecord& r) { r.code = "5"; r.message = "REVERSED"; }); },
     Peer::Answers, false, "reversed this sale (code \"5\", text \"REVERSED\")", 1, true, true},
    {"cancelled", [] { return With([](LinkRecord& r) { r.code = "7"; r.message = "CANCELLED"; }); }, Peer::Answers,
     false, "Error: CANCELLED", 0, false},
    {"negative-code", [] { return With([](LinkRecord& r) { r.code = "-10"; r.message = "FAULT"; }); }, Peer::Answers,
     false, "Error: FAULT", 0, false},
    {"word-code", [] { return With([](LinkRecord& r) { r.code = "APPROVED"; }); }, Peer::Answers, false,
     "Error: Approved", 0, false},
    {"approval-plus-sign", [] { return With([](LinkRecord& r) { r.code = "+0"; }); }, Peer::Answers, false,
     "is not an approval code", 1},
    {"approval-hex", [] { return With([](LinkRecord& r) { r.code = "&H0"; }); }, Peer::Answers, false,
     "is not an approval code", 1},
    {"approval-leading-blank", [] { return With([](LinkRecord& r) { r.code = " 0"; }); }, Peer::Answers, false,
     "is not an approval code", 1},
    {"truncated-0-1", [] { return std::string("0,1"); }, Peer::Answers, false, "is no amount", 1},
    {"no-authorisation-code", [] { return With([](LinkRecord& r) { r.authCode.clear(); }); }, Peer::Answers, false,
     "no authorisation code", 1},
    {"no-card", [] { return With([](LinkRecord& r) { r.cardNumber.clear(); }); }, Peer::Answers, false,
     "no card number", 1},
    {"no-sequence", [] { return With([](LinkRecord& r) { r.sequence.clear(); }); }, Peer::Answers, false,
     "no EFT sequence number", 1},
    {"amount-not-a-number", [] { return With([](LinkRecord& r) { r.amount = "25.4O"; }); }, Peer::Answers, false,
     "\"25.4O\" is no amount", 1},
    {"another-amount", [] { return With([](LinkRecord& r) { r.amount = "12.70"; }); }, Peer::Answers, false,
     "it approves 12.70 where 25.40 was asked", 1},
    {"cash-back-as-asked", [] { return With([](LinkRecord& r) { r.cashBack = "5.00"; }); }, Peer::Answers, true, "",
     0, true, false, 5.00},
    {"cash-back-not-given", [] { return LinkRecord().Line(); }, Peer::Answers, false,
     "it approves a cash-back of 0.00 where 5.00 was asked", 1, true, false, 5.00},
    {"cash-back-not-asked", [] { return With([](LinkRecord& r) { r.cashBack = "5.00"; }); }, Peer::Answers, false,
     "it approves a cash-back of 5.00 where 0.00 was asked", 1},
    {"cash-back-not-a-number", [] { return With([](LinkRecord& r) { r.cashBack = "5.0O"; }); }, Peer::Answers,
     false, "cash-back \"5.0O\" is no amount", 1, true, false, 5.00},
    {"progress-of-another-amount", [] { return With([](LinkRecord& r) { r.amount = "12.70"; }); }, Peer::Answers,
     false, "it approves 12.70 where 25.40 was asked", 1, true, false, 0,
     [] {
         return With([](LinkRecord& r) {
             r.terminate = "0";
             r.amount = "12.70";
             r.message = "Processing";
         });
     }},
    {"no-comma", [] { return std::string("BUSY"); }, Peer::Answers, false, "BUSY", 0, false},
    {"silent", [] { return std::string(); }, Peer::Silent, false, "EFT Not Responding", 0, false},
    {"closes-before-answer", [] { return std::string(); }, Peer::ClosesAfter, false, "closed the connection", 0,
     false},
    {"closes-mid-answer", [] { return std::string("0,1,25.40,0.00,0.00,41111111"); }, Peer::ClosesAfter, false,
     "no authorisation code", 1},
};

struct ModeCase {
    const char* id;
    int mode;
};

class UKLinkAnswerTest : public UKLinkPeerTest,
                         public ::testing::WithParamInterface<std::tuple<ModeCase, AnswerRow>> {
protected:
    void SetUp() override {
        UKLinkPeerTest::SetUp();
        if (HasFatalFailure()) return;
        gCardAuth.Synchronous = true;
        gCardAuth.TimeOut = 30;
        gintTimeOut = 30;
        gintActivePrinterType = NoPrinter;
        gCardAuth.PrinterType = NoPrinter;
        gflagPEDConnected = true;
        session_ = vb::MakeObject<RecordingSession>();
        session_->cashierId = 5;
        session_->transactionNumber = 77;
        session_->transactionTime = vb::Variant(vb::MakeDate(2026, 12, 15, 10, 30, 0));
    }
    void TearDown() override {
        gobjSession = nullptr;
        session_ = nullptr;
        UKLinkPeerTest::TearDown();
    }

    vb::Ref<RecordingSession> session_;
};

TEST_P(UKLinkAnswerTest, OnlyAClearApprovalOfThisSaleIsPaid) {
    const ModeCase mode = std::get<0>(GetParam());
    const AnswerRow& row = std::get<1>(GetParam());
    gLocalSettings.gintProgramActivateValue = mode.mode;
    const std::string line = row.line();
    const std::string progress = row.progress();
    if (mode.mode == cActivateSelvanePortwayfile && row.peer == Peer::ClosesAfter && line.empty()) {
        GTEST_SKIP() << "an exchange folder has no connection to close";
    }

    // The peer of the mode: the file face of the link, or the socket.
    std::unique_ptr<tessel::TesselServer> exchange;
    LoopbackPeer& socket = mode.mode == cActivateSelvanePellam ? terminal_ : link_;
    if (mode.mode == cActivateSelvanePortwayfile) {
        exchange = std::make_unique<tessel::TesselServer>(
            tessel::Options{files::MapPath("C:\\Vx").host, 1, "", std::chrono::milliseconds(5)});
        tessel::Script script;
        if (row.peer != Peer::Silent) {
            // A peer that goes mid-answer leaves an answer without its line end.
            tessel::Answer answer =
                row.peer == Peer::ClosesAfter ? tessel::Answer::Raw(line) : tessel::Answer::Line(line);
            answer.code = line.empty() ? 0 : line[0];
            if (!line.empty()) {
                script.requests = {progress.empty() ? std::vector<tessel::Answer>{answer}
                                                    : std::vector<tessel::Answer>{tessel::Answer::Line(progress), answer}};
            }
            if (row.answersReversal) script.afterConfirmation = {FileAnswer(ReversalTaken())};
        }
        exchange->SetScript(script);
        exchange->Start();
    } else {
        socket.SetReplies([line, &row](const std::string& message) -> std::vector<std::string> {
            if (message.rfind("2,", 0) == 0 && row.answersReversal) return {ReversalTaken().Line()};
            return {};
        });
    }
    const auto requested = [&] {
        return exchange ? !exchange->Requests().empty() : !MessagesOfKind(socket.Received(), {"T,"}).empty();
    };
    const auto reversals = [&] {
        std::vector<std::string> all;
        if (exchange) {
            for (const std::string& l : exchange->Confirmations()) {
                if (l.rfind("2,", 0) == 0) all.push_back(l);
            }
        }
        for (const std::string& l : MessagesOfKind(socket.Received(), {"2,"})) all.push_back(l);
        return all;
    };

    std::vector<forms::Step> steps = {Call("the peer has the request", [&] {
        ASSERT_TRUE(exchange ? exchange->WaitForRequests(1) : socket.WaitFor(requested)) << "no request reached the peer";
        if (exchange) return;
        // The socket's answer goes once the window waits for it, after the
        // progress record where there is one.
        if (!progress.empty()) {
            ASSERT_TRUE(socket.Send(progress));
            return;
        }
        if (row.peer != Peer::Silent && !line.empty()) {
            ASSERT_TRUE(socket.Send(line));
        }
        if (row.peer == Peer::ClosesAfter) socket.CloseConnection();
    })};
    if (!progress.empty()) {
        steps.push_back(forms::step::WaitForText("frmUKPopup.lblinfo(7)", "Processing", 40000));
        if (!exchange) steps.push_back(Call("the answer after the progress", [&] { ASSERT_TRUE(socket.Send(line)); }));
        // The folder's link writes its answer once the window took the
        // progress record, in real time, while the window's ticks run on the
        // test's clock, which jumps from tick to tick when the loop is idle:
        // the loop is held until the answer is in the folder.
        if (exchange && row.peer != Peer::Silent) {
            steps.push_back(Call("the link has answered after the progress",
                                 [&exchange] { ASSERT_TRUE(exchange->WaitForAnswers(2)); }));
        }
    }
    const char* box = row.box;
    if (*box) {
        steps.push_back(forms::step::WaitForBox(box, 40000));
        steps.push_back(forms::step::Answer(forms::vbOK, box));
        // So with its answer to the reversal (the till sends the reversal
        // once the box is closed): the window's next tick reads it rather
        // than a time-out a slow machine reached first.
        if (exchange && row.answersReversal) {
            const std::size_t answered = progress.empty() ? 2 : 3;
            steps.push_back(Call("the link has answered the reversal",
                                 [&exchange, answered] { ASSERT_TRUE(exchange->WaitForAnswers(answered)); }));
        } else if (row.answersReversal) {
            steps.push_back(Call("the peer has answered the reversal", [&socket] {
                const std::string answer = ReversalTaken().Line();
                ASSERT_TRUE(socket.WaitFor([&] {
                    const std::vector<std::string> sent = socket.Sent();
                    return std::find(sent.begin(), sent.end(), answer) != sent.end();
                })) << "the peer never answered the till's reversal";
            }));
        }
    }
    if (row.staysOpen) {
        steps.push_back(forms::step::WaitForText("frmUKPopup.lblinfo(11)", "Gratuity", 40000));
        steps.push_back(Call("the sale is complete", [&] {
            EXPECT_EQ(m_State, Complete);
            EXPECT_EQ(gblnSuccess, row.paid);
            // The host session of the tender step, there once the sale is saved.
            gobjSession = vb::ObjectRef(session_);
        }));
        steps.push_back(Click("frmUKPopup.cmdok"));
    }
    Script(steps);

    const bool paid = CallEntry("Automatic", Money(25.40), NewRecord(), Money(row.cashBack));
    EXPECT_EQ(paid, row.paid) << forms::transcript::Text();
    EXPECT_TRUE(m_finished) << forms::transcript::Text();

    // Exactly the reversals of an approval refused; each names the answer's
    // approval and sequence as received.
    if (row.reversals > 0) {
        const bool arrived = exchange ? exchange->WaitFor([&] { return reversals().size() >= 1; })
                                   : socket.WaitFor([&] { return reversals().size() >= 1; });
        EXPECT_TRUE(arrived) << "no reversal reached the peer";
        EXPECT_TRUE(Logged("Approval refused") || Logged("reversed the transaction")) << "the refusal is logged";
    }
    EXPECT_EQ(reversals().size(), static_cast<std::size_t>(row.reversals)) << forms::transcript::Text();
    if (!row.paid) {
        EXPECT_TRUE(MessagesOfKind(socket.Received(), {"1,"}).empty()) << "nothing is confirmed";
    }
    if (exchange) exchange->Stop();
    EXPECT_EQ(FilesHolding(root(), {kCard}), std::vector<std::string>{}) << "card data left in the root";
}

const ModeCase kModes[] = {
    {"link_file", cActivateSelvanePortwayfile},
    {"link_socket", cActivateSelvanePortwaysocket},
    {"terminal", cActivateSelvanePellam},
};

INSTANTIATE_TEST_SUITE_P(Answers, UKLinkAnswerTest, ::testing::Combine(::testing::ValuesIn(kModes), ::testing::ValuesIn(kRows)),
                         [](const auto& info) {
                             std::string name = std::string(std::get<0>(info.param).id) + "_" + std::get<1>(info.param).id;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

} // namespace
} // namespace vx::eft::testing
