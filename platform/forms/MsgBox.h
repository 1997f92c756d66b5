// MsgBox.h - message boxes: VB's MsgBox and the Win32 MessageBox, one service.
//
// Exports: MsgBox, MessageBox, the style and answer constants (vbOKOnly...,
// vbOK...), kHelpAnswer, ButtonsOf, OpenBox, CurrentBox, AnswerBox.
//
// A box is recorded in the transcript when it opens, then runs a nested loop
// on the calling thread (timers keep ticking, I/O keeps flowing) until the
// operator answers it. The Help button calls the help hook with the box's
// help file and context and leaves the box open. The default title is the
// application title (App::Title). While a box is open, operator input to the
// thread's forms is refused.
#pragma once

#include "platform/forms/MessageQueue.h"
#include "platform/forms/Transcript.h"

#include <string>
#include <vector>

namespace vx::forms {

inline constexpr int vbOKOnly = 0;
inline constexpr int vbOKCancel = 1;
inline constexpr int vbAbortRetryIgnore = 2;
inline constexpr int vbYesNoCancel = 3;
inline constexpr int vbYesNo = 4;
inline constexpr int vbRetryCancel = 5;
inline constexpr int vbCritical = 16;
inline constexpr int vbQuestion = 32;
inline constexpr int vbExclamation = 48;
inline constexpr int vbInformation = 64;
inline constexpr int vbDefaultButton2 = 256;
inline constexpr int vbDefaultButton3 = 512;
inline constexpr int vbMsgBoxHelpButton = 16384;

inline constexpr int vbOK = 1;
inline constexpr int vbCancel = 2;
inline constexpr int vbAbort = 3;
inline constexpr int vbRetry = 4;
inline constexpr int vbIgnore = 5;
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;
// The operator's answer for pressing the Help button.
inline constexpr int kHelpAnswer = -1;

// Shows a message box and returns the button the operator chose. An empty
// title gives the application title.
int MsgBox(const std::string& prompt, int buttons = vbOKOnly, const std::string& title = {},
           const std::string& helpFile = {}, int context = 0);

// Win32 MessageBox through the same service (MB_* values equal the vb*
// styles); an empty caption gives "Error", as Win32 does.
int MessageBox(Hwnd owner, const std::string& text, const std::string& caption, unsigned type);

// The answers a style offers, in button order.
std::vector<int> ButtonsOf(int style);

struct OpenBox {
    int number = 0;          // index in transcript::Boxes()
    BoxRecord record;
    std::vector<int> buttons;
    bool help = false;
    int answer = 0;
    std::thread::id thread;
};

// The innermost open box, or null.
const OpenBox* CurrentBox();

// Answers the innermost open box (from its thread's input). Returns false
// when no box is open or it has no such button.
bool AnswerBox(int answer);

} // namespace vx::forms
