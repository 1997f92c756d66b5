// ScriptOperator.cpp - plays steps as the UI waits for input.
#include "platform/forms/ScriptOperator.h"

#include "platform/forms/Clock.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/WinOperator.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace vx::forms {

namespace {

// Plays a queue of steps on the UI thread, at most one per idle turn, and raises OperatorError
// when the program does not show what the steps expect. Steps come from Parse or the builders in
// namespace step; OnIdle takes the front one and hands it to PlayStep, or to PlayWaitFor for a
// bounded wait. OnMessageBox only looks ahead in the queue to check a box that opens. Playing a
// step can pump messages and enter OnIdle again, so a step leaves the queue before it is played
// and waitFor_ tells inner calls about an outer wait. The first failure is kept, and after it
// OnIdle plays nothing more.
const std::map<std::string, int>& AnswerNames() {
    static const std::map<std::string, int> names{
        {"ok", vbOK},       {"cancel", vbCancel}, {"abort", vbAbort}, {"retry", vbRetry},
        {"ignore", vbIgnore}, {"yes", vbYes},     {"no", vbNo},       {"help", kHelpAnswer},
    };
    return names;
}

// An answer without a name is given as digits, which Parse also accepts after "answer".
std::string AnswerName(std::int64_t answer) {
    for (auto& [name, value] : AnswerNames()) {
        if (value == answer) return name;
    }
    return std::to_string(answer);
}

std::string Lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// How often a "wait MS for ..." step looks again.
constexpr std::int64_t kWaitForSliceMs = 50;

bool IsWaitFor(const Step& s) {
    return s.kind == Step::Kind::WaitForm || s.kind == Step::Kind::WaitText || s.kind == Step::Kind::WaitBox;
}

// The text a control shows: a text box's or a list's Text, else its Caption.
std::string ShownText(const Control& control) {
    if (auto* box = dynamic_cast<const TextBox*>(&control)) return box->Text();
    if (auto* list = dynamic_cast<const ListControl*>(&control)) return list->Text();
    return control.CaptionText();
}

// Visible with every container, on a form that is shown.
bool Shows(Control& control) {
    for (const Control* c = &control; c; c = c->Container()) {
        if (!c->Visible()) return false;
    }
    return control.Parent().Visible();
}

// What a "wait MS for ..." step found missing when its bound passed.
std::string WaitForTimeOut(const Step& s) {
    std::string missing;
    switch (s.kind) {
    case Step::Kind::WaitForm: missing = "form " + s.target + " is not shown"; break;
    case Step::Kind::WaitText: missing = s.target + " does not show \"" + s.text + "\""; break;
    default: missing = s.text.empty() ? "no message box is open" : "no message box says \"" + s.text + "\""; break;
    }
    return "step \"" + s.Describe() + "\" timed out: " + missing + " after " + std::to_string(s.number) + " ms";
}

enum class WaitEnd { Met, TimedOut, CallerDone };

// Pumps until what `s` waits for is there or `met()` says it came; TimedOut
// when the step's bound passed first. The operator is held meanwhile (on the
// real clock by the queue's wait, RunFor). A wait asked for by a loop that
// the system ends meanwhile (`callerDone`: a modal form that hides itself)
// gives way, so that loop can return: what the step waits for may only come
// after it.
WaitEnd WaitUntil(const Step& s, const std::function<bool()>& met, const std::function<bool()>* callerDone) {
    ThreadQueue& queue = ThreadQueue::Current();
    const std::int64_t deadline = clock::NowMs() + s.number;
    for (;;) {
        // Tested before the deadline, so something that arrives during the last slice still counts
        // as met, and a step whose bound is already used up gets one look.
        if (met() || WaitConditionHolds(s)) return WaitEnd::Met;
        // Comes after the condition test: if the loop ends in the same slice as the condition
        // comes true, the step is finished and not played a second time.
        if (callerDone && (*callerDone)()) return WaitEnd::CallerDone;
        const std::int64_t left = deadline - clock::NowMs();
        if (left <= 0) return WaitEnd::TimedOut;
        // The last slice is cut to what is left. With a bound of 120 ms, and slices that take just
        // their length, the thread runs for 50, 50 and 20 ms.
        queue.RunFor(std::min(left, kWaitForSliceMs));
    }
}

} // namespace

std::string Step::Describe() const {
    switch (kind) {
    case Kind::Click: return "click " + target;
    case Kind::Type: return "type " + target + " " + text;
    case Kind::Key: return "key " + target;
    case Kind::Choose: return "choose " + target + " " + std::to_string(number);
    case Kind::Tab: return "tab " + target + " " + std::to_string(number);
    case Kind::Cell: return "cell " + target + " " + std::to_string(number / 65536) + " " + std::to_string(number % 65536);
    case Kind::Tick: return "tick " + target;
    case Kind::Untick: return "untick " + target;
    case Kind::Close: return "close " + target;
    case Kind::Answer: return "answer " + AnswerName(number) + (text.empty() ? "" : " " + text);
    // Gives the length in place of the track, so its characters do not get into transcript entries
    // and failure texts built from this description.
    case Kind::Swipe: return "swipe (" + std::to_string(text.size()) + " characters)";
    case Kind::Wait: return "wait " + std::to_string(number);
    case Kind::Call: return "call " + target;
    case Kind::WaitForm: return "wait " + std::to_string(number) + " for form " + target;
    case Kind::WaitText: return "wait " + std::to_string(number) + " for text " + target + " " + text;
    case Kind::WaitBox: return "wait " + std::to_string(number) + " for box" + (text.empty() ? "" : " " + text);
    case Kind::ItemClick: return "itemclick \"" + target + "\" " + std::to_string(number);
    case Kind::ItemType: return "itemtype \"" + target + "\" " + std::to_string(number) + " " + text;
    case Kind::ItemKey: return "itemkey \"" + target + "\" " + text;
    case Kind::ItemDoubleClick:
        return "itemdblclick \"" + target + "\" " + std::to_string(number / 65536) + " " + std::to_string(number % 65536);
    }
    return {};
}

namespace step {
Step Click(std::string path) { return Step{Step::Kind::Click, std::move(path), {}, 0, {}}; }
Step Type(std::string path, std::string text) { return Step{Step::Kind::Type, std::move(path), std::move(text), 0, {}}; }
Step Key(std::string key) { return Step{Step::Kind::Key, std::move(key), {}, 0, {}}; }
Step Choose(std::string path, int index) { return Step{Step::Kind::Choose, std::move(path), {}, index, {}}; }
Step Tab(std::string path, int tab) { return Step{Step::Kind::Tab, std::move(path), {}, tab, {}}; }
Step Cell(std::string path, int row, int col) {
    // Row and column share one number: row 2, column 3 is stored as 131075, and / 65536 and %
    // 65536 give 2 and 3 back. The column must stay within 0..65535 or it changes the row. The row
    // is widened before the multiplication so that a large one does not overflow an int.
    return Step{Step::Kind::Cell, std::move(path), {}, static_cast<std::int64_t>(row) * 65536 + col, {}};
}
Step Tick(std::string path) { return Step{Step::Kind::Tick, std::move(path), {}, 0, {}}; }
Step Untick(std::string path) { return Step{Step::Kind::Untick, std::move(path), {}, 0, {}}; }
Step Close(std::string formName) { return Step{Step::Kind::Close, std::move(formName), {}, 0, {}}; }
// The expected words travel in `text`; when they are empty, OnMessageBox accepts a box with any
// prompt.
Step Answer(int answer, std::string expect) { return Step{Step::Kind::Answer, {}, std::move(expect), answer, {}}; }
Step Swipe(std::string track) { return Step{Step::Kind::Swipe, {}, std::move(track), 0, {}}; }
Step Wait(std::int64_t ms) { return Step{Step::Kind::Wait, {}, {}, ms, {}}; }
Step Call(std::string what, std::function<void()> call) { return Step{Step::Kind::Call, std::move(what), {}, 0, std::move(call)}; }
Step WaitForForm(std::string formName, std::int64_t ms) { return Step{Step::Kind::WaitForm, std::move(formName), {}, ms, {}}; }
Step WaitForText(std::string path, std::string text, std::int64_t ms) {
    return Step{Step::Kind::WaitText, std::move(path), std::move(text), ms, {}};
}
Step WaitForBox(std::string expect, std::int64_t ms) { return Step{Step::Kind::WaitBox, {}, std::move(expect), ms, {}}; }
Step ClickItem(std::string caption, int id) { return Step{Step::Kind::ItemClick, std::move(caption), {}, id, {}}; }
Step TypeItem(std::string caption, int id, std::string text) {
    return Step{Step::Kind::ItemType, std::move(caption), std::move(text), id, {}};
}
Step DialogKey(std::string caption, std::string key) { return Step{Step::Kind::ItemKey, std::move(caption), std::move(key), 0, {}}; }
Step DoubleClickItem(std::string caption, int id, int index) {
    // Packed like a cell, with the control id in the high part: id 1001 and index 2 give 65601538.
    // The index must stay within 0..65535.
    return Step{Step::Kind::ItemDoubleClick, std::move(caption), {}, static_cast<std::int64_t>(id) * 65536 + index, {}};
}
} // namespace step

// The vector is taken by value, so its steps can be moved into the queue with their strings and
// call objects instead of being copied.
ScriptOperator::ScriptOperator(std::vector<Step> steps)
    : steps_(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end())) {}

// Reads one step per line, skipping blank lines and lines starting with "#". The first bad line
// throws with its number and text, so a caller gets the whole script or nothing.
std::vector<Step> ScriptOperator::Parse(const std::string& script) {
    std::vector<Step> steps;
    std::istringstream in(script);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // std::getline leaves the carriage return of a Windows line ending, which would otherwise
        // become part of the last argument.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream words(line.substr(first));
        std::string verb, arg;
        words >> verb >> arg;
        std::string rest;
        std::getline(words, rest);
        // Just the one separating space goes, so further spaces are typed as written: `type F.T
        // ab` with two spaces types " ab".
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        auto bad = [&](const std::string& why) -> void {
            throw OperatorError("operator script line " + std::to_string(lineNo) + ": " + why + ": " + line);
        };
        auto number = [&](const std::string& s) -> std::int64_t {
            try {
                std::size_t used = 0;
                std::int64_t v = std::stoll(s, &used);
                // std::stoll stops at the first character it cannot use: "12x" gives 12 with used
                // = 2, and the size of 3 shows the leftover.
                if (used != s.size()) bad("not a number");
                return v;
            } catch (const std::logic_error&) {
                bad("not a number");
            }
            // Not reached, because `bad` throws; it only gives the lambda a value on this path.
            return 0;
        };
        verb = Lower(verb);
        if (verb.rfind("item", 0) == 0) {
            // A Win32 dialog step: a quoted caption, then the control and the rest.
            std::string tail = line.substr(first + verb.size());
            // Cut from the raw line, because the word split above would break a caption at its
            // spaces. `itemtype "Log On" 12 abc` gives caption "Log On", first_ "12" and second
            // "abc". The caption ends at the next quote, so it cannot hold one itself.
            std::size_t open = tail.find('"');
            std::size_t close = open == std::string::npos ? open : tail.find('"', open + 1);
            if (close == std::string::npos) bad("the dialog's caption goes in quotes");
            std::string caption = tail.substr(open + 1, close - open - 1);
            std::istringstream more(tail.substr(close + 1));
            std::string first_, second;
            more >> first_;
            std::getline(more, second);
            if (!second.empty() && second[0] == ' ') second.erase(0, 1);
            if (first_.empty()) bad("missing argument");
            if (verb == "itemclick") steps.push_back(step::ClickItem(caption, static_cast<int>(number(first_))));
            else if (verb == "itemtype") steps.push_back(step::TypeItem(caption, static_cast<int>(number(first_)), second));
            else if (verb == "itemkey") steps.push_back(step::DialogKey(caption, first_));
            else if (verb == "itemdblclick")
                steps.push_back(step::DoubleClickItem(caption, static_cast<int>(number(first_)), static_cast<int>(number(second))));
            else bad("unknown step");
            continue;
        }
        // A bare "swipe" is let through and becomes a swipe with an empty track.
        if (arg.empty() && verb != "swipe") bad("missing argument");
        if (verb == "click") steps.push_back(step::Click(arg));
        else if (verb == "type") steps.push_back(step::Type(arg, rest));
        else if (verb == "key") steps.push_back(step::Key(arg));
        else if (verb == "choose") steps.push_back(step::Choose(arg, static_cast<int>(number(rest))));
        else if (verb == "tab") steps.push_back(step::Tab(arg, static_cast<int>(number(rest))));
        else if (verb == "cell") {
            // A missing row or column stays empty, and `number` then refuses it as not a number.
            std::istringstream rc(rest);
            std::string r, c;
            rc >> r >> c;
            steps.push_back(step::Cell(arg, static_cast<int>(number(r)), static_cast<int>(number(c))));
        } else if (verb == "tick") steps.push_back(step::Tick(arg));
        else if (verb == "untick") steps.push_back(step::Untick(arg));
        else if (verb == "close") steps.push_back(step::Close(arg));
        else if (verb == "swipe") steps.push_back(step::Swipe(arg + (rest.empty() ? "" : " " + rest)));
        else if (verb == "wait" && rest.empty()) steps.push_back(step::Wait(number(arg)));
        else if (verb == "wait") {
            // "wait MS for form|text|box ...": MS bounds a wait for the system.
            const std::int64_t ms = number(arg);
            std::istringstream more(rest);
            std::string forWord, what, target, text;
            more >> forWord >> what >> target;
            std::getline(more, text);
            if (!text.empty() && text[0] == ' ') text.erase(0, 1);
            if (Lower(forWord) != "for") bad("a wait takes MS, or MS for form, text or box");
            if (ms <= 0) bad("the bound of a wait for the system is a positive number of milliseconds");
            what = Lower(what);
            // The shape of the words decides which wait it is. A form takes one name and nothing
            // after it, and a text needs a dotted path and some words. A box takes everything:
            // "wait 2000 for box Save now" splits into target "Save" and text "now", which are
            // joined again as "Save now".
            if (what == "form" && !target.empty() && text.empty()) steps.push_back(step::WaitForForm(target, ms));
            else if (what == "text" && target.find('.') != std::string::npos && !text.empty())
                steps.push_back(step::WaitForText(target, text, ms));
            else if (what == "box") steps.push_back(step::WaitForBox(target + (text.empty() ? "" : " " + text), ms));
            else bad("a wait is for form FORM, text FORM.CONTROL TEXT or box [TEXT]");
        }
        else if (verb == "answer") {
            // Names are tried first, in any case; anything else must be a number, so "answer YES"
            // and an answer given in digits both work.
            auto it = AnswerNames().find(Lower(arg));
            int answer = it != AnswerNames().end() ? it->second : static_cast<int>(number(arg));
            steps.push_back(step::Answer(answer, rest));
        } else {
            bad("unknown step");
        }
    }
    return steps;
}

// New steps go behind those still waiting, under the lock that OnIdle takes when it removes one.
void ScriptOperator::Add(std::vector<Step> steps) {
    std::lock_guard lock(mutex_);
    for (auto& s : steps) steps_.push_back(std::move(s));
}

// Does not return: it records the failure and throws. Callers must have released mutex_, which
// both Describe and the block below lock.
void ScriptOperator::Fail(const std::string& text) {
    // The free Describe needs its full qualification, since the member of the same name hides it
    // here.
    std::string full = "scripted operator: " + text + "\n" + vx::forms::Describe() + "\n" + Describe() + "\n" +
                       transcript::Text();
    {
        std::lock_guard lock(mutex_);
        // A later failure is often just a result of the first, so the first text stays; the
        // exception still carries the new one.
        if (failure_.empty()) failure_ = full;
    }
    throw OperatorError(full);
}

// Checks a box as it opens, without removing a step; OnIdle later plays the answer. Problems are
// collected in `error` so that Fail runs after the lock is released.
void ScriptOperator::OnMessageBox(const BoxRecord& box) {
    std::string error;
    {
        std::lock_guard lock(mutex_);
        if (!failure_.empty()) return;
        // Waits may come before the answer (timers tick while the box is open).
        std::size_t i = 0;
        while (i < steps_.size() && (steps_[i].kind == Step::Kind::Wait || steps_[i].kind == Step::Kind::WaitBox)) ++i;
        // With the steps "wait 500" and "answer yes Delete", the loop stops at i = 1 and the box
        // must contain "Delete". A click, or another step that is neither a wait nor an answer,
        // found there means the script did not expect this box.
        if (i == steps_.size() || steps_[i].kind != Step::Kind::Answer) {
            std::string next = i == steps_.size() ? "no step left" : "the next step is \"" + steps_[i].Describe() + "\"";
            error = "unexpected message box [" + box.title + "] \"" + box.prompt + "\": " + next;
        } else if (!steps_[i].text.empty() && box.prompt.find(steps_[i].text) == std::string::npos) {
            error = "message box \"" + box.prompt + "\" does not say \"" + steps_[i].text + "\"";
        }
    }
    if (!error.empty()) Fail(error);
}

// Answers true when it played a step or ran the queue for a held wait, false when it has nothing
// to do now and the caller must wait for something else.
bool ScriptOperator::OnIdle(ThreadQueue& queue, const std::string&) {
    // A loop opened inside a wait for the system (a form or a box the system
    // showed meanwhile) gets no step until what the wait waits for has come;
    // the operator goes on waiting there, so that time moves on it too.
    if (waitFor_.step && !WaitForReleased()) {
        // Runs for 1 to 50 ms: a deadline 20 ms away gives 20, and one reached since the check
        // above gives 1, so the next turn can report the timeout.
        queue.RunFor(std::min(kWaitForSliceMs, std::max<std::int64_t>(1, waitFor_.deadline - clock::NowMs())));
        return true;
    }
    Step s;
    {
        std::lock_guard lock(mutex_);
        if (!failure_.empty() || steps_.empty()) return false;
        // An answer waits for its box: until one is open the thread waits for
        // something else (a timer, I/O) to make it appear.
        if (steps_.front().kind == Step::Kind::Answer && !CurrentBox()) return false;
        // A played step is not kept: a till that plays sales all day holds
        // only the steps still to come.
        s = std::move(steps_.front());
        // Removed before it is played, because the step may open a modal form or a box whose own
        // loop calls OnIdle again. That inner call must find the following step, not this one.
        steps_.pop_front();
    }
    // An open box blocks the forms behind it, so only an answer, a wait, a wait for a box or a
    // call may be played now. The step has already left the queue, so the message names it and the
    // remaining list does not.
    if (CurrentBox() && s.kind != Step::Kind::Answer && s.kind != Step::Kind::Wait && s.kind != Step::Kind::Call &&
        s.kind != Step::Kind::WaitBox) {
        Fail("step \"" + s.Describe() + "\" while a message box is open");
    }
    try {
        if (IsWaitFor(s)) {
            PlayWaitFor(s, queue);
        } else {
            PlayStep(s);
        }
    } catch (const OperatorError& e) {
        // Errors raised by the act functions have not passed through Fail, so they are recorded
        // here. One that came from Fail is already stored with its longer text, which the empty
        // check keeps.
        std::lock_guard lock(mutex_);
        if (failure_.empty()) failure_ = e.what();
        throw;
    }
    return true;
}

// Holds the operator on one bounded wait while the queue runs. Inner loops that open meanwhile
// reach OnIdle, which consults waitFor_ before it gives them a step.
void ScriptOperator::PlayWaitFor(const Step& s, ThreadQueue& queue) {
    transcript::Add("step", s.Describe());
    const std::function<bool()>* callerDone = queue.IdlingLoopDone();
    // Puts the outer wait back on return and on a throw alike. waitFor_.step points at a step in
    // the caller's frame, so it must not be left set afterwards. Waits can nest: once the outer
    // one is met, an inner loop may start its own, and this brings back the outer one with its
    // `met` still set.
    struct Restore {
        WaitFor& slot;
        WaitFor saved;
        ~Restore() { slot = saved; }
    } restore{waitFor_, waitFor_};
    waitFor_ = WaitFor{&s, clock::NowMs() + s.number, false};
    // The flag is asked as well as the condition, because an inner loop may have seen the
    // condition and then played steps that undid it, such as closing the awaited form. Looking at
    // the condition alone would time out then.
    const WaitEnd end = WaitUntil(s, [this] { return waitFor_.met; }, callerDone);
    if (end == WaitEnd::TimedOut) Fail(WaitForTimeOut(s));
    if (end == WaitEnd::CallerDone) {
        // Played again at the next loop's idle turn, with its whole bound.
        transcript::Add("step", "(the loop it waited in ended: " + s.Describe() + " goes on after it)");
        std::lock_guard lock(mutex_);
        // OnIdle has already removed the step, so it goes back to the front; otherwise the steps
        // that rely on what it waits for would run too early.
        steps_.push_front(s);
    }
}

// Needs waitFor_.step to be set. Once the condition has been seen, `met` stays true, so inner
// loops keep getting steps even if the condition goes away again.
bool ScriptOperator::WaitForReleased() {
    if (waitFor_.met) return true;
    if (WaitConditionHolds(*waitFor_.step)) {
        waitFor_.met = true;
        return true;
    }
    // The bound also holds inside an inner loop: the failure is thrown from there, and does not
    // wait for that loop to end.
    if (clock::NowMs() >= waitFor_.deadline) Fail(WaitForTimeOut(*waitFor_.step));
    return false;
}

// Looks once and does not wait. Form names are compared without regard to case; texts and box
// prompts must contain the words in the same case.
bool WaitConditionHolds(const Step& s) {
    switch (s.kind) {
    case Step::Kind::WaitForm:
        for (Form* form : LoadedForms()) {
            if (Lower(form->Name()) == Lower(s.target) && form->Visible()) return true;
        }
        return false;
    case Step::Kind::WaitText:
        try {
            Control& control = act::Resolve(s.target);
            // A part of the text is enough: "Total 12.50" satisfies a wait for "12.50". The
            // control must also be visible together with its containers and form, so text set on a
            // hidden form does not count.
            return Shows(control) && ShownText(control).find(s.text) != std::string::npos;
        } catch (const OperatorError&) {
            return false;  // not loaded yet
        }
    case Step::Kind::WaitBox: {
        const OpenBox* box = CurrentBox();
        // An empty text is found at position 0, so such a wait ends with whatever box is open.
        return box && box->record.prompt.find(s.text) != std::string::npos;
    }
    default:
        return false;
    }
}

namespace {

// The step as its transcript entry gives it: typing into a box that masks
// its text shows the mask.
std::string StepForTheRecord(const Step& s) {
    if (s.kind != Step::Kind::Type) return s.Describe();
    try {
        return "type " + s.target + " " + act::TypedForTheRecord(act::Resolve(s.target), s.text);
    } catch (const OperatorError&) {
        return s.Describe();  // the typing fails and names the target
    }
}

} // namespace

void PlayStep(const Step& s) {
    // Recorded before it is played, so a step that throws is still in the transcript, and whatever
    // it causes is recorded after it.
    transcript::Add("step", StepForTheRecord(s));
    switch (s.kind) {
    case Step::Kind::Click: act::Click(s.target); break;
    case Step::Kind::Type: act::Type(s.target, s.text); break;
    case Step::Kind::Key: act::PressKey(s.target); break;
    case Step::Kind::Choose: act::Choose(s.target, static_cast<int>(s.number)); break;
    case Step::Kind::Tab: act::ChooseTab(s.target, static_cast<int>(s.number)); break;
    case Step::Kind::Cell:
        // Undoes the packing of step::Cell: 131075 becomes row 2, column 3.
        act::ChooseCell(s.target, static_cast<int>(s.number / 65536), static_cast<int>(s.number % 65536));
        break;
    case Step::Kind::Tick: act::Tick(s.target, true); break;
    case Step::Kind::Untick: act::Tick(s.target, false); break;
    case Step::Kind::Close: act::CloseBox(s.target); break;
    case Step::Kind::Answer: act::Answer(static_cast<int>(s.number)); break;
    case Step::Kind::Swipe: act::Swipe(s.text); break;
    case Step::Kind::Wait: act::Wait(s.number); break;
    case Step::Kind::Call: s.call(); break;
    case Step::Kind::ItemClick: act::ClickItem(act::FindDialog(s.target), static_cast<int>(s.number)); break;
    case Step::Kind::ItemType: act::TypeItem(act::FindDialog(s.target), static_cast<int>(s.number), s.text); break;
    case Step::Kind::ItemKey: act::PressDialogKey(act::FindDialog(s.target), s.text); break;
    case Step::Kind::ItemDoubleClick:
        act::DoubleClickItem(act::FindDialog(s.target), static_cast<int>(s.number / 65536), static_cast<int>(s.number % 65536));
        break;
    case Step::Kind::WaitForm:
    case Step::Kind::WaitText:
    case Step::Kind::WaitBox:
        // OnIdle sends these waits to PlayWaitFor, so this serves callers that play a step
        // directly. There is no flag to ask and no loop to give way to: only the condition or the
        // bound ends the wait. A timeout throws without being stored as an operator's failure.
        if (WaitUntil(s, [] { return false; }, nullptr) != WaitEnd::Met) throw OperatorError(WaitForTimeOut(s));
        break;
    }
}

std::string ScriptOperator::Remaining() const {
    std::lock_guard lock(mutex_);
    std::string out;
    // The line break goes before each step but the first, so an empty queue gives an empty string,
    // which Describe tests for.
    for (const Step& s : steps_) {
        out += (out.empty() ? "" : "\n") + s.Describe();
    }
    return out;
}

// A step being played is not counted, because it has already left the queue.
std::size_t ScriptOperator::RemainingCount() const {
    std::lock_guard lock(mutex_);
    return steps_.size();
}

// Stays empty until something fails; the text is copied under the lock.
std::string ScriptOperator::Failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::string ScriptOperator::Describe() const {
    // Remaining does its own locking, so mutex_ must not be held on the way in here.
    std::string rest = Remaining();
    return rest.empty() ? "operator: no steps left" : "operator: steps left:\n" + rest;
}

} // namespace vx::forms
