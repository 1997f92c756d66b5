// modSessionTest.cpp - the seven message boxes: styles, titles, translation,
// help file and context, log lines and fallback boxes, as the scripted
// operator sees them.
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"

#include "eft/session/tests/SessionTest.h"
#include "platform/files/Versions.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Format.h"
#include "platform/vb/testing/VbTesting.h"

#include <functional>

namespace vx::eft {
namespace {

using forms::BoxRecord;
using forms::step::Answer;
using testing::SessionTest;

// Answers for the simulated operator are queued with Script before a box is shown, and the
// transcript is read afterwards to see what the box looked like. What a box does depends on two
// shared objects, gobjTranslate and gobjLog. StartServices creates both, and tests that leave one
// or both out exercise the fallback paths. The paths here name the log, translation and help files
// that the tests write, read or compare.
const std::string kFolder = std::string(files::kAddInFolder);
const std::string kLog = kFolder + "\\VxOutput.log";
const std::string kIni = kFolder + "\\VeRovuda.ini";
const std::string kHelp = kFolder + "\\VeRovuda.chm";

class modSessionTest : public SessionTest {
protected:
    // The help file is set after the base set-up, so that every test can compare a box's helpFile
    // with kHelp.
    void SetUp() override {
        SessionTest::SetUp();
        forms::App::HelpFile(kHelp);
    }

    // The shared objects as the start-up leaves them, logging on.
    void StartServices() {
        // Tests write the translation file after this call, so they rely on entries being looked
        // up when a box is shown, not when the file name is set.
        gobjTranslate = vb::MakeObject<clsTranslate>();
        gobjTranslate->FileName(kIni);
        gobjLog = vb::MakeObject<clsLog>();
        gobjLog->Enabled(true);
        gobjLog->CreateLogFile("", "");
    }

    // Uses EXPECT because a function that returns a value cannot use ASSERT. With no box shown it
    // returns a blank record instead of calling front() on an empty list, and the caller's own
    // checks then fail too.
    static BoxRecord OnlyBox() {
        const auto boxes = forms::transcript::Boxes();
        EXPECT_EQ(boxes.size(), 1u) << forms::transcript::Text();
        return boxes.empty() ? BoxRecord{} : boxes.front();
    }

    // Fixes the time at 14:05:09 on 2 March 2026, so that time stamps in the log can be compared
    // as exact text.
    vb::testing::ClockScope clock{vb::MakeDate(2026, 3, 2, 14, 5, 9)};
    const vb::VbError error5{5, "EFT", "Invalid procedure call or argument"};
};

// The prompt expected for error5 when the caller passes "InitialiseObject in ModSession" and step
// 3. The step appears as the "Line" number.
const std::string kErrorText =
    "Error No : 5\r\nEFT\r\nInvalid procedure call or argument\r\nFunction Name InitialiseObject in ModSession\r\n"
    "Error at Line 3";

// With both services present there is one box and no notification. The style 16400 is 16 + 16384,
// in MsgBox terms the critical icon with a Help button.
TEST_F(modSessionTest, msgErrorShowsOneBoxAndWritesThreeLogLines) {
    StartServices();
    Script({Answer(forms::vbOK, "Error No : 5")});
    msgError(error5, "InitialiseObject in ModSession", 3);

    const BoxRecord box = OnlyBox();
    EXPECT_EQ(box.style, 16400);
    EXPECT_EQ(box.title, "Vx EFT");
    EXPECT_EQ(box.prompt, kErrorText);
    EXPECT_EQ(box.helpFile, kHelp);
    // The whole file is compared, so an extra or missing log line fails the test as well as a
    // changed one.
    EXPECT_EQ(ReadRootFile(kLog),
              "14:05:09   ***** In msgError 1 Erro no : 5 And Description : Invalid procedure call or argument\r\n"
              "14:05:09   ***** In msgError 2 Function Name: InitialiseObject in ModSession\r\n"
              "14:05:09   ***** In msgError 3 Error Line No. : 3\r\n");
}

// The translation file does hold an entry for "Vx EFT", yet the title stays as it is. An empty
// function name still leaves its label and trailing blank in the prompt.
TEST_F(modSessionTest, msgErrorIsNeverTranslatedAndUsesTheErrorsHelpContext) {
    StartServices();
    WriteRootFile(kIni, "[Default]\r\nVx EFT=Vx TPE\r\n");
    Script({Answer(forms::vbOK)});
    // vbObjectError is -2147221504, so adding 513 gives the -2147220991 expected in the prompt.
    // The help context 4711 travels inside the error, as msgError has no parameter for it.
    msgError(vb::VbError(vb::vbObjectError + 513, "EFT.clsStartPOS", "Custom", 4711), "", 0);
    const BoxRecord box = OnlyBox();
    EXPECT_EQ(box.title, "Vx EFT");
    EXPECT_EQ(box.context, 4711);
    EXPECT_EQ(box.prompt, "Error No : -2147220991\r\nEFT.clsStartPOS\r\nCustom\r\nFunction Name \r\nError at Line 0");
}

// StartServices is not called, so the log lines have nowhere to go and a second box stands in for
// them. That box carries number, source and description but neither the function name nor the
// line, and both boxes need a scripted answer.
TEST_F(modSessionTest, msgErrorWithoutALogObjectAddsTheNotificationBox) {
    Script({Answer(forms::vbOK), Answer(forms::vbOK)});
    // Passes the global error object instead of a VbError, so this overload is covered too. It is
    // cleared afterwards so that the captured error does not linger.
    vb::ErrObject& err = vb::Err();
    err.Capture(error5);
    msgError(err, "InitialiseObject in ModSession", 3);
    err.Clear();

    const auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].prompt, kErrorText);
    EXPECT_EQ(boxes[1].title, "Notification");
    EXPECT_EQ(boxes[1].style, 16400);
    EXPECT_EQ(boxes[1].prompt, "Error No : 5\r\nEFT\r\nInvalid procedure call or argument");
    EXPECT_EQ(boxes[1].helpFile, kHelp);
}

// "Vx EFT" has no entry and stays, while "Response" becomes "Reponse", which gives "Vx EFT -
// Reponse". The log keeps the original "Card declined", not the translated text.
TEST_F(modSessionTest, msgResponseTranslatesTitlePartsOneByOneAndLogsTwoLines) {
    StartServices();
    WriteRootFile(kIni, "[Default]\r\nCard declined=Carte refusee\r\nResponse=Reponse\r\n");
    Script({Answer(forms::vbOK, "Carte refusee")});
    msgResponse("Card declined", 7);

    const BoxRecord box = OnlyBox();
    EXPECT_EQ(box.style, 16432);
    EXPECT_EQ(box.title, "Vx EFT - Reponse");
    EXPECT_EQ(box.helpFile, kHelp);
    EXPECT_EQ(box.context, 7);
    // The expected date text is made with the same CStr conversion instead of being spelled out,
    // so the test does not depend on one date format.
    const std::string now = vb::CStr(vb::Variant(vb::MakeDate(2026, 3, 2, 14, 5, 9)));
    EXPECT_EQ(ReadRootFile(kLog), "14:05:09   ***** In msgResponse 1 date and time: " + now +
                                      "\r\n14:05:09   ***** In msgResponse 2 Response Message : Card declined\r\n");
}

// Here the log is missing as well, but only one box appears: the fallback replaces the normal box
// and no second one follows for the log.
TEST_F(modSessionTest, msgResponseBeforeTheTranslationObjectShowsTheTextTitledResponse) {
    Script({Answer(forms::vbOK)});
    msgResponse("Card declined", 0);
    const BoxRecord box = OnlyBox();
    EXPECT_EQ(box.prompt, "Card declined");
    EXPECT_EQ(box.title, "Response");
    EXPECT_EQ(box.style, 16432);
}

// With translation present but no log, the normal box comes first and the plain fallback repeats
// the message after it, so two answers are needed.
TEST_F(modSessionTest, msgResponseWithoutALogShowsTheMessageASecondTime) {
    gobjTranslate = vb::MakeObject<clsTranslate>();
    gobjTranslate->FileName(kIni);
    Script({Answer(forms::vbOK), Answer(forms::vbOK)});
    msgResponse("Card declined", 0);
    const auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Vx EFT - Response");
    EXPECT_EQ(boxes[1].title, "Response");
    EXPECT_EQ(boxes[1].prompt, "Card declined");
}

// Pressing Help leaves the box open, so each of the two boxes uses up two answers, Help and then
// OK.
TEST_F(modSessionTest, HelpButtonsOpenTheAddInsHelpFileAtTheContext) {
    StartServices();
    Script({Answer(forms::kHelpAnswer), Answer(forms::vbOK), Answer(forms::kHelpAnswer), Answer(forms::vbOK)});
    msgResponse("Card declined", 12);
    msgError(vb::VbError(5, "EFT", "", 99), "x", 1);
    const auto calls = forms::HelpCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].file, kHelp);
    EXPECT_EQ(calls[0].topic, 12);
    EXPECT_EQ(calls[1].file, kHelp);
    EXPECT_EQ(calls[1].topic, 99) << "the error box uses the error's help context";
}

// A row of expected looks when both services run and no translation entry exists. Boxes that
// return nothing are wrapped to return true so that all rows share one signature.
struct BoxRow {
    const char* id;
    std::function<bool()> show;   // shows the box; the question's answer (true for the others)
    int style;
    std::string title;
    std::string helpFile;
};

TEST_F(modSessionTest, EachBoxHasItsStyleTitleAndHelpFile) {
    const std::vector<BoxRow> rows = {
        {"confirm", [] { return msgConfirm("Print?", 0); }, 36, "Vx EFT - Response", kHelp},
        {"retry", [] { return msgRetry("Printer offline", 0); }, 21, "Vx EFT - Request", kHelp},
        {"request-confirm", [] { return msgRequestConfirm("Void sale?", 0); }, 20, "Vx EFT - Request", kHelp},
        {"request", [] { msgRequest("Swipe again", 0); return true; }, 16432, "Vx EFT - Request", kHelp},
        {"module", [] { msgModule("Invalid User.", "Change Password"); return true; }, 16,
         "Vx Zuvevo Vazodo - Change Password", ""},
    };
    StartServices();
    for (const BoxRow& row : rows) {
        SCOPED_TRACE(row.id);
        // The transcript gathers boxes across rows, so it is emptied for OnlyBox to count just the
        // box of this row.
        forms::transcript::Clear();
        // The answer is taken from the buttons the style offers, since one fixed answer would not
        // fit them all: a Yes/No box of style 36 has no OK button.
        const std::vector<int> buttons = forms::ButtonsOf(row.style);
        Script({Answer(buttons.front())});
        row.show();
        const BoxRecord box = OnlyBox();
        EXPECT_EQ(box.style, row.style);
        EXPECT_EQ(box.title, row.title);
        EXPECT_EQ(box.helpFile, row.helpFile);
    }
    EXPECT_EQ(ReadRootFile(kLog), "") << "only the error and response boxes log";
}

// Each question is asked once with its agreeing button and once with the other, and only the
// returned value is checked.
TEST_F(modSessionTest, QuestionsAnswerTrueOnlyForTheirYesButton) {
    struct Row {
        const char* id;
        std::function<bool()> ask;
        int answer;
        bool expected;
    };
    const std::vector<Row> rows = {
        {"confirm-yes", [] { return msgConfirm("Q", 0); }, forms::vbYes, true},
        {"confirm-no", [] { return msgConfirm("Q", 0); }, forms::vbNo, false},
        {"retry-retry", [] { return msgRetry("Q", 0); }, forms::vbRetry, true},
        {"retry-cancel", [] { return msgRetry("Q", 0); }, forms::vbCancel, false},
        {"request-confirm-yes", [] { return msgRequestConfirm("Q", 0); }, forms::vbYes, true},
        {"request-confirm-no", [] { return msgRequestConfirm("Q", 0); }, forms::vbNo, false},
    };
    StartServices();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Script({Answer(row.answer)});
        EXPECT_EQ(row.ask(), row.expected);
    }
}

// The fallback box has only an OK button, so it cannot carry a yes, and a caller must get false
// instead of an unintended consent. The last row's false comes from its own wrapper, because
// msgRequest returns nothing.
TEST_F(modSessionTest, QuestionsWithoutTranslationShowTheFallbackAndAnswerFalse) {
    struct Row {
        const char* id;
        std::function<bool()> ask;
        std::string title;
    };
    const std::vector<Row> rows = {
        {"confirm", [] { return msgConfirm("Q", 3); }, "Response"},
        {"retry", [] { return msgRetry("Q", 3); }, "Request"},
        {"request-confirm", [] { return msgRequestConfirm("Q", 3); }, "Request"},
        {"request", [] { msgRequest("Q", 3); return false; }, "Request"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        Script({Answer(forms::vbOK)});
        EXPECT_FALSE(row.ask());
        const BoxRecord box = OnlyBox();
        EXPECT_EQ(box.style, 16432);
        EXPECT_EQ(box.title, row.title);
        EXPECT_EQ(box.prompt, "Q");
        EXPECT_EQ(box.context, 3);
    }
}

// The two title parts are looked up separately: "Vx Zuvevo Vazodo" becomes "Vx ZV" and "Login"
// becomes "Connexion", joined by " - ".
TEST_F(modSessionTest, msgModuleTranslatesTextAndBothTitlePartsAndHasNoFallback) {
    StartServices();
    WriteRootFile(kIni, "[Default]\r\nVx Zuvevo Vazodo=Vx ZV\r\nLogin=Connexion\r\nInvalid User.=Inconnu.\r\n");
    Script({Answer(forms::vbOK)});
    msgModule("Invalid User.", "Login");
    const BoxRecord box = OnlyBox();
    EXPECT_EQ(box.title, "Vx ZV - Connexion");
    EXPECT_EQ(box.prompt, "Inconnu.");

    // Dropping only the translation object is enough to raise 91, where the other boxes would show
    // their plain fallback.
    gobjTranslate.Reset();
    vb::testing::ExpectVbError(91, [] { msgModule("Invalid User.", "Login"); });
}

// The entry for "Vx EFT" under [Response] must not be picked up, as texts are looked up under
// [Default]. Texts without an entry come back unchanged apart from trailing blanks.
TEST_F(modSessionTest, TitlesWithoutEntriesReadAsTheirPartsRunTogether) {
    StartServices();
    WriteRootFile(kIni, "[Default]\r\nOther=Autre\r\n[Response]\r\nVx EFT=Never\r\n");
    Script({Answer(forms::vbOK)});
    msgResponse("Untranslated text  ", 0);
    const BoxRecord box = OnlyBox();
    EXPECT_EQ(box.title, "Vx EFT - Response");
    EXPECT_EQ(box.prompt, "Untranslated text") << "the table gives texts back without their trailing blanks";
}

} // namespace
} // namespace vx::eft
