// RecordingTenderForms.h - stand-ins registered under the names of the
// posting screen ("EFT.frmPostTender") and of "EFT.CardAuth", each
// recording its calls in one shared list, so tests see what the tender
// screen asked for and in which order. The tender screen's dialogs are the
// real ones.
//
// A form records "frmX.Show(1)" (and any other call); a test may give it an
// action that runs at its Show.
// CardAuth records "Automatic(amount|cash|flag)" or
// "PreRecorded(amount|cash|flag) pan=.. expiry=.. pre=True", answers each
// call with the next scripted card step (approved, or refused when the
// steps have run out) and, on approval, fills Pan, Expiry and
// AuthorisationCode of the record it was given.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/ClassTable.h"

namespace vx::eft::testing {

struct CardStep {
    bool approve = true;
    std::string pan = {}, expiry = {}, authorisation = {};
};

class RecordingTenderForms {
public:
    RecordingTenderForms();
    ~RecordingTenderForms();

    // Every call in order.
    static std::vector<std::string>& Events();
    // The calls whose text starts with `prefix`.
    static std::vector<std::string> EventsStartingWith(const std::string& prefix);
    // What CardAuth answers next, first in first out.
    static std::deque<CardStep>& CardSteps();
    // An action run when the form `name` ("frmPostTender") is shown.
    static std::map<std::string, std::function<void()>>& OnShow();

private:
    std::vector<std::unique_ptr<com::ScopedClass>> classes_;
};

} // namespace vx::eft::testing
