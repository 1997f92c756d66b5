// clsORLSigCapTest.cpp - the signature pad driver through its dispatch
// interface, against the simulated pad behind the pad bridge and its USB
// transport: the fresh driver, the card type, the polls of a credit and a
// debit card, PIN refusal, pad reset and loss, the signature bitmap and the
// script check, download and start.
#include "eft/us/clsORLSigCap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "eft/data/modSessionStartup.h"
#include "eft/us/tests/SigCapTest.h"
#include "eft/us/USExchangeShared.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/WithEvents.h"
#include "platform/files/File.h"
#include "platform/files/FileSystemObject.h"
#include "platform/files/VbFileStatements.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Format.h"

namespace vx::eft::testing {
namespace {

using vb::Variant;

// Handed to the scripted operator as the text of the box to answer with OK, so the wording and the
// CR LF between the sentences are part of what the lost-pad test pins down.
constexpr const char* kLostPad = "Could not connect to signature capture device.\r\nTransaction will be reset.";

// The driver is reached by member names given as text, so a renamed member fails when a test runs,
// not when it compiles. A typical test sets a variable on the simulated pad, calls Poll() once and
// then reads the driver's properties, the pad's labels and raised_, which holds the event names in
// the order they came.
class clsORLSigCapTest : public SigCapTest {
protected:
    void SetUp() override {
        SigCapTest::SetUp();
        // A failed ASSERT in the base SetUp() returns from that function alone, so this check
        // keeps the driver from being created on a half-built fixture.
        if (HasFatalFailure()) return;
        driver_ = com::CreateObject(kSigCapProgId);
        ASSERT_TRUE(driver_);
        // The handlers note just the event name and ignore the arguments, which lets a test
        // compare the whole history with one list. All four are registered before the driver is
        // attached below, so an early event would not be missed.
        events_.On("Finished", [this](auto) { raised_.push_back("Finished"); });
        events_.On("Reset", [this](auto) { raised_.push_back("Reset"); });
        events_.On("CardSwiped", [this](auto) { raised_.push_back("CardSwiped"); });
        events_.On("SignatureCaptured", [this](auto) { raised_.push_back("SignatureCaptured"); });
        events_.Set(driver_);
    }
    void TearDown() override {
        // The handlers hold this fixture's pointer, so the events are detached before the driver
        // is released, and the base fixture goes down last, the reverse of SetUp().
        events_.Set(nullptr);
        driver_.Reset();
        SigCapTest::TearDown();
    }

    std::string Text(const char* name) { return vb::CStr(com::Get(driver_, name)); }
    // Values the timelines pass through: 0 after opening, 2 waiting for the swipe, 3 waiting for
    // the PIN, 4 at the signature and 5 once a PIN has been taken.
    std::int32_t Status() { return vb::CLng(com::Get(driver_, "ORLStatus")); }
    // One step of the driver's state machine. The result is true while the exchange goes on and
    // false when the pad asked for a reset or is gone.
    bool Poll() { return vb::CBool(com::Call(driver_, "CheckVariableStatus")); }
    // ASSERT_TRUE leaves this helper only; a test that calls it runs on after a failure.
    void Open() { ASSERT_TRUE(vb::CBool(com::Call(driver_, "OpenPort"))); }

    vb::ObjectRef driver_;
    com::WithEvents events_;
    std::vector<std::string> raised_;
};

TEST_F(clsORLSigCapTest, FreshDriverAndTheScreenAfterTheSwipe) {
    EXPECT_EQ(Text("CurrentScreen"), "Welcome");
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(Text("Signature"), "");
    Open();
    // The 7 shows that a value other than 0 and 1 is handled like debit: 0 alone leads to the
    // signature screen.
    const std::pair<std::int32_t, const char*> rows[] = {{1, "SHOWPINPAD"}, {0, "SHOWSIGNATURE"}, {7, "SHOWPINPAD"}};
    for (const auto& [type, screen] : rows) {
        SCOPED_TRACE(type);
        // The assignment itself must write SCREENAFTERSWIPE to the pad, as no poll comes between
        // it and the check. The link is therefore opened before the loop.
        com::Let(driver_, "CardType", type);
        EXPECT_EQ(vb::CLng(com::Get(driver_, "CardType")), type);
        EXPECT_EQ(pad_->TextVariables()["SCREENAFTERSWIPE"], screen);
    }
}

TEST_F(clsORLSigCapTest, FirstPollWritesTheAmountsAndShowsTheSwipeScreen) {
    Open();
    // A status other than 0 is forced first, so that the 0 read after the second Open() proves a
    // restart and not just the initial value.
    com::Let(driver_, "ORLStatus", std::int32_t{3});
    Open();
    EXPECT_EQ(Status(), 0) << "opening the link starts over";
    com::Let(driver_, "Amount", vb::Currency::FromDouble(25));
    com::Let(driver_, "CashBack", vb::Currency::FromDouble(12.5));
    EXPECT_EQ(vb::CDbl(com::Get(driver_, "CashBack")), 12.5);
    EXPECT_TRUE(Poll());
    const auto written = Written();
    ASSERT_EQ(written.size(), 2u);
    // The order counts as well as the content: CASHBACK is written before AMOUNT.
    EXPECT_EQ(written[0], std::make_pair(std::string("CASHBACK"), Money(12.5)));
    EXPECT_EQ(written[1], std::make_pair(std::string("AMOUNT"), Money(25)));
    // Money() builds the expected text in the two checks above, so this line makes sure that the
    // text really contains the amount and is not empty on both sides.
    EXPECT_NE(Money(25).find("25"), std::string::npos);
    EXPECT_EQ(LastLabel(), "padSwipe");
    EXPECT_EQ(Text("CurrentScreen"), "Swipe Card");
    // One poll takes the status from 0 to 2; writing the amounts and showing the swipe screen are
    // a single step.
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(raised_.empty());
}

// Each step sets pad variables, polls once and looks at the driver.
struct PollStep {
    std::map<std::string, std::string> pad;  // set before the poll
    std::int32_t status;
    const char* screen;
    std::vector<std::string> events;  // raised so far
    // An empty text means no box: the loop then scripts no answer for the poll.
    const char* box = "";             // shown during the poll
};

TEST_F(clsORLSigCapTest, CreditAndDebitCardsFollowTheirTimelines) {
    const std::map<std::string, std::string> swipe = {
        {"ACCOUNT", "4111111111111111"}, {"EXPDATE", "2512"},  {"FIRSTNAME", "ANN"}, {"LASTNAME", "LEE"},
        {"TRACK1", "B4111111111111111^LEE/ANN^2512"}, {"TRACK2", "4111111111111111=2512101"}, {"TRACK3", "x"}};
    struct Row {
        const char* id;
        std::int32_t cardType;
        std::vector<PollStep> steps;
    };
    // The debit rows keep c_str() pointers into this string, so it has to be declared before them
    // and stay unchanged while they are used.
    const std::string refused = "Invalid Pin detected. Please check if the device has been configured correctly";
    // Credit goes 0, 2, 4 and stays at 4 when the signature arrives; debit goes 0, 2, 3, 5. Steps
    // with an empty map show that polling without new pad data changes nothing while the driver
    // waits. 710 and 710.0 are both refused although their texts differ, while 0711 passes.
    // Finished comes one poll after the PIN is taken, not in the same poll.
    const Row rows[] = {
        {"credit",
         0,
         {{{}, 2, "Swipe Card", {}},
          {{}, 2, "Swipe Card", {}},
          {swipe, 4, "Enter Signature", {"CardSwiped"}},
          {{{"SAVED", "false"}}, 4, "Enter Signature", {"CardSwiped"}},
          {{{"SAVED", "True"}, {"SIGPOINTS", "points"}},
           4,
           "Verifying Signature",
           {"CardSwiped", "SignatureCaptured"}}}},
        {"debit",
         1,
         {{{}, 2, "Swipe Card", {}},
          {swipe, 3, "Enter Pin", {"CardSwiped"}},
          {{}, 3, "Enter Pin", {"CardSwiped"}},
          {{{"PIN", "710"}}, 3, "Enter Pin", {"CardSwiped"}, refused.c_str()},
          {{{"PIN", "710.0"}}, 3, "Enter Pin", {"CardSwiped"}, refused.c_str()},
          {{{"PIN", "0711"}}, 5, "Processing Request", {"CardSwiped"}},
          {{}, 5, "Processing Request", {"CardSwiped", "Finished"}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        raised_.clear();
        // Both rows share one driver and one pad, so reopening the link is what puts the status
        // back to 0 for the second card.
        Open();
        com::Let(driver_, "CardType", row.cardType);
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const PollStep& step = row.steps[i];
            for (const auto& [name, value] : step.pad) pad_->SetTextVariable(name, value);
            // The box appears inside Poll(), so its answer has to be queued beforehand.
            if (*step.box) Script({forms::step::Answer(forms::vbOK, step.box)});
            EXPECT_TRUE(Poll());
            EXPECT_EQ(Status(), step.status);
            EXPECT_EQ(Text("CurrentScreen"), step.screen);
            EXPECT_EQ(raised_, step.events);
            // An answer left over would mean that the expected box never appeared; the other
            // checks alone would not notice that.
            EXPECT_EQ(Operator().RemainingCount(), 0u);
            if (*step.box) {
                EXPECT_EQ(pad_->TextVariables()["PIN"], "") << "a refused PIN is emptied";
            }
        }
        // The driver must still hold the card data here although the loop below finds the pad's
        // own variables emptied.
        EXPECT_EQ(Text("Card"), "4111111111111111");
        EXPECT_EQ(Text("ExpiryDate"), "2512");
        EXPECT_EQ(Text("Track2Data"), "4111111111111111=2512101");
        EXPECT_EQ(Text("CustomerName"), "ANN  LEE");
        for (const char* name : {"ACCOUNT", "EXPDATE", "FIRSTNAME", "LASTNAME", "TRACK1", "TRACK2", "TRACK3"}) {
            EXPECT_EQ(pad_->TextVariables()[name], "") << name << " is emptied after the swipe";
        }
        // Credit is not finished at the end of its steps, since its signature has been captured
        // but not yet accepted.
        EXPECT_EQ(vb::CBool(com::Get(driver_, "Finished")), row.cardType != 0);
    }
    // Holds because debit is the last row. The leading zero survives, so the PIN is kept as text
    // and not as a number.
    EXPECT_EQ(Text("PIN"), "0711");
    EXPECT_EQ(LastLabel(), "padAuthorising");
}

TEST_F(clsORLSigCapTest, AcceptedSignatureFinishesAndTheBitmapIsHidden) {
    Open();
    com::Let(driver_, "CardType", std::int32_t{0});
    const std::string bitmap = AppPathFile("sigdata.bmp");
    const auto fso = vb::MakeObject<files::FileSystemObject>();
    // SAVED has not been set on the pad yet, so the call reports false and leaves neither data nor
    // a file behind.
    EXPECT_FALSE(vb::CBool(com::Call(driver_, "GetSignature")));
    EXPECT_EQ(Text("Signature"), bitmap) << "the path is set before SAVED is read";
    EXPECT_EQ(Text("SignatureData"), "");
    EXPECT_FALSE(fso->FileExists(bitmap));

    // The lengths are given because the sixth byte of the first literal is zero; without the 8 the
    // string would end after five bytes. Together the two parts make 16 bytes.
    const std::string points = std::string("\x80\x01\xFF\xFF\x90\x00\xFF\xFF", 8) + std::string("\x01\x01\xFF\xFF\x01\x01\xFF\x01", 8);
    pad_->SetTextVariable("SAVED", "TRUE");
    pad_->SetTextVariable("SIGPOINTS", points);
    // An earlier signature's file is replaced.
    files::Print([&] {
        // Opens the bitmap's path for output and hands the file number to Print, which puts the
        // old content there.
        const int f = files::FreeFile();
        files::Open(bitmap, files::OpenMode::Output, f);
        return f;
    }(), "old", false);
    // The old file is closed before the driver has to write to the same path.
    files::CloseAll();
    // Forcing the status to 4 skips the swipe, so the next poll goes straight to looking for the
    // signature.
    com::Let(driver_, "ORLStatus", std::int32_t{4});
    EXPECT_TRUE(Poll());
    ASSERT_EQ(raised_, (std::vector<std::string>{"SignatureCaptured"}));
    EXPECT_EQ(Text("SignatureData"), points);
    ASSERT_TRUE(fso->FileExists(bitmap));
    // The attributes are a bit mask, so just the Hidden bit is tested and others may be set too.
    EXPECT_NE(fso->GetFile(bitmap)->Attributes() & files::Hidden, 0);
    // The earlier file held little more than the word "old", so this size and the leading BM of a
    // Windows bitmap show that its content was replaced.
    EXPECT_GT(files::FileLen(bitmap), 26);
    EXPECT_EQ(files::Input([&] {
                  const int f = files::FreeFile();
                  files::Open(bitmap, files::OpenMode::Input, f);
                  return f;
              }()).substr(0, 2),
              "BM");
    files::CloseAll();

    com::Let(driver_, "ORLStatus", std::int32_t{5});
    EXPECT_TRUE(Poll());
    EXPECT_EQ(raised_.size(), 1u) << "a credit card waits for the signature to be accepted";
    EXPECT_FALSE(vb::CBool(com::Get(driver_, "Finished")));
    // Accepting the signature changes the pad's screen at once, but the Finished event waits for
    // the next poll.
    com::Let(driver_, "SignatureOK", true);
    EXPECT_EQ(LastLabel(), "padStart");
    EXPECT_TRUE(Poll());
    EXPECT_EQ(raised_, (std::vector<std::string>{"SignatureCaptured", "Finished"}));
    EXPECT_TRUE(vb::CBool(com::Get(driver_, "Finished")));

    // The result is false even though the driver is back at the signature step. SAVED is still
    // TRUE on the pad, which is why SignatureCaptured is raised a second time.
    EXPECT_FALSE(vb::CBool(com::Call(driver_, "SwipeCardAgain")));
    EXPECT_EQ(Status(), 4);
    ASSERT_GE(Labels().size(), 2u);
    EXPECT_EQ(Labels()[Labels().size() - 1], "padSignature");
    EXPECT_EQ(raised_.back(), "SignatureCaptured") << "the poll fetched the signature again";
}

TEST_F(clsORLSigCapTest, ResetOnThePadEndsThePoll) {
    Open();
    // TRUE counts in the three letter cases tried here; other words and an empty value do not. The
    // result of the poll is the opposite of the reset.
    const std::pair<const char*, bool> rows[] = {{"TRUE", true}, {"True", true}, {"true", true},
                                                 {"false", false}, {"yes", false}, {"", false}};
    for (const auto& [value, reset] : rows) {
        SCOPED_TRACE(value);
        raised_.clear();
        com::Let(driver_, "ORLStatus", std::int32_t{2});
        pad_->SetTextVariable("RESET", value);
        EXPECT_EQ(Poll(), !reset);
        EXPECT_EQ(raised_, reset ? std::vector<std::string>{"Reset"} : std::vector<std::string>{});
        EXPECT_EQ(Status(), 2) << "a reset leaves the status";
    }
}

TEST_F(clsORLSigCapTest, LostPadShowsTheBoxAndRaisesReset) {
    Open();
    EXPECT_TRUE(vb::CBool(com::Call(driver_, "PadIsConnected")));
    // Brings the status to 2 while the pad is still there, so the check after the loss can show
    // that the status was left alone.
    EXPECT_TRUE(Poll());
    // Destroying the simulated pad cuts the link under a driver that still believes it is open.
    pad_.reset();
    Script({forms::step::Answer(forms::vbOK, kLostPad)});
    EXPECT_FALSE(Poll());
    EXPECT_EQ(raised_, (std::vector<std::string>{"Reset"}));
    EXPECT_EQ(Status(), 2);
    EXPECT_FALSE(vb::CBool(com::Call(driver_, "PadIsConnected")));
}

TEST_F(clsORLSigCapTest, CustomerNameJoinsTheNamesWithTwoBlanks) {
    Open();
    com::Let(driver_, "ORLStatus", std::int32_t{2});
    // The two blanks belong to the first name: ANN without a last name gives ANN and two trailing
    // blanks, while LEE without a first name gets none in front.
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"ANN", "LEE", "ANN  LEE"}, {"", "LEE", "LEE"}, {"ANN", "", "ANN  "}};
    for (const auto& [first, last, name] : rows) {
        SCOPED_TRACE(name);
        // ACCOUNT is set again for each row, since a swipe that has been read leaves it empty on
        // the pad.
        pad_->SetTextVariable("ACCOUNT", "5412345678901234");
        pad_->SetTextVariable("FIRSTNAME", first);
        pad_->SetTextVariable("LASTNAME", last);
        // The previous row's poll moved the status past the swipe, so it is put back to 2 before
        // the next card.
        com::Let(driver_, "ORLStatus", std::int32_t{2});
        EXPECT_TRUE(Poll());
        EXPECT_EQ(Text("CustomerName"), name);
    }
}

TEST_F(clsORLSigCapTest, TheInstalledScriptIsCheckedDownloadedAndStarted) {
    // The add-in's set-up installed it.
    const std::string file = AppPathFile(kPadScriptFile);
    const std::string text = PadScriptText();
    EXPECT_EQ(files::FileLen(file), static_cast<std::int64_t>(text.size()));
    EXPECT_NE(text.find(std::string("OWNER = \"") + kPadScriptOwner + "\""), std::string::npos);

    Open();
    EXPECT_TRUE(vb::CBool(com::Call(driver_, "LoadScript", file)));
    const auto scripts = pad_->Scripts();
    // Stops the test here if the script is absent, as at() below would throw.
    ASSERT_EQ(scripts.count(kPadScriptName), 1u);
    EXPECT_EQ(std::string(scripts.at(kPadScriptName).begin(), scripts.at(kPadScriptName).end()), text)
        << "the installed file went to the pad whole";
    EXPECT_TRUE(vb::CBool(com::Call(driver_, "RunScript")));

    // The owner is compared without regard to letter case but as a whole: one extra letter or an
    // empty text fails.
    const std::pair<const char*, bool> owners[] = {
        {"ZAREZUZEDU", true}, {"zarezuzedu", true}, {"ZAREZUZEDUX", false}, {"", false}};
    for (const auto& [owner, ok] : owners) {
        SCOPED_TRACE(owner);
        pad_->SetTextVariable("OWNER", owner);
        EXPECT_EQ(vb::CBool(com::Call(driver_, "VerifySript")), ok);
    }
    com::Call(driver_, "ClosePort");
    EXPECT_FALSE(vb::CBool(com::Call(driver_, "PadIsConnected")));
    // With the port closed the call has to answer false, not raise an error.
    EXPECT_FALSE(vb::CBool(com::Call(driver_, "RunScript")));
}

} // namespace
} // namespace vx::eft::testing
