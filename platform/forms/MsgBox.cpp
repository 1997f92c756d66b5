// MsgBox.cpp - the message box service.
#include "platform/forms/MsgBox.h"

#include "platform/forms/Form.h"
#include "platform/forms/Operator.h"

#include <mutex>

namespace vx::forms {

namespace {
// Shows modal message boxes by pumping the calling thread's queue until an answer is stored in the
// box. MsgBox keeps the open box as a local on its own stack and lists a pointer to it in gOpen,
// which the mutex guards; CurrentBox and AnswerBox work on the newest entry. AnswerBox writes the
// answer that the waiting MsgBox tests for.
std::mutex gMutex;
std::vector<OpenBox*> gOpen;
} // namespace

// The low three bits pick the button set, so icon and help flags drop out: 4 + 32 + 16384 = 16420
// masks to 4 and gives Yes and No. The values 6 and 7 fall back to OK alone.
std::vector<int> ButtonsOf(int style) {
    switch (style & 7) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

int MsgBox(const std::string& prompt, int buttons, const std::string& title, const std::string& helpFile,
           int context) {
    OpenBox box;
    box.record = BoxRecord{prompt, title.empty() ? App::Title() : title, buttons, helpFile, context, 0};
    box.buttons = ButtonsOf(buttons);
    box.help = (buttons & vbMsgBoxHelpButton) != 0;
    box.thread = std::this_thread::get_id();
    box.number = transcript::AddBox(box.record);
    {
        std::lock_guard lock(gMutex);
        gOpen.push_back(&box);
    }
    PushModalBox();
    // Also runs when the operator or the pump throws, so gOpen keeps no pointer to a local that is
    // gone.
    struct Close {
        OpenBox* b;
        ~Close() {
            PopModalBox();
            {
                std::lock_guard lock(gMutex);
                std::erase(gOpen, b);
            }
            if (auto* view = CurrentViewListener()) view->BoxStateChanged();
        }
    } close{&box};
    if (auto* view = CurrentViewListener()) view->BoxStateChanged();
    if (auto op = AttachedOperator()) op->OnMessageBox(box.record);
    std::string what = "message box \"" + prompt + "\"";
    // Zero means unanswered, as the button codes run from 1 to 7. Help stores no answer, so the
    // loop goes on.
    ThreadQueue::Current().PumpUntil([&] { return box.answer != 0; }, what);
    return box.answer;
}

int MessageBox(Hwnd, const std::string& text, const std::string& caption, unsigned type) {
    return MsgBox(text, static_cast<int>(type), caption.empty() ? "Error" : caption);
}

const OpenBox* CurrentBox() {
    std::lock_guard lock(gMutex);
    return gOpen.empty() ? nullptr : gOpen.back();
}

bool AnswerBox(int answer) {
    OpenBox* box;
    {
        std::lock_guard lock(gMutex);
        if (gOpen.empty()) return false;
        box = gOpen.back();
    }
    if (answer == kHelpAnswer) {
        if (!box->help) return false;
        std::string file = box->record.helpFile.empty() ? App::HelpFile() : box->record.helpFile;
        ShowHelp(file, box->record.context);
        return true;
    }
    if (std::find(box->buttons.begin(), box->buttons.end(), answer) == box->buttons.end()) return false;
    box->answer = answer;
    box->record.answer = answer;
    transcript::AnswerBox(box->number, answer);
    return true;
}

} // namespace vx::forms
