// frmUKPopupWait.cpp - the UK popup's wait timer (tmrWait_Timer) and the close
// of its exchange (Disconnect_All).
//
// Model. tmrWait ticks once a second while the popup waits for something
// from outside; the layouts of the waiting states start it and the others
// stop it. One tick:
//   - counts the second (gintWaitTicks) against the limit gintTimeOut, the
//     till's DeviceTimeOut, and shows the elapsed seconds, the time left and
//     the progress bar;
//   - in Swipe, reads the card: the serial reader's characters (only while
//     comMSR is open), the card read answer of the server (".ccr" in mode 2,
//     ".out" in the link modes), or the keyboard reader's track that the
//     buttons collected (frmUKPopupCapture.cpp); a complete track sends the
//     transaction request at once; the count running out shows "Card Swipe
//     Failed" and the tick after it restarts the card step through OK;
//   - in the other states, hands an answer to its parser: a text the TCP
//     client received (m_strFileData) before the ".out" file of the file
//     modes; the count running out shows "EFT Not Responding", stops the
//     timer and closes the exchange (state Complete).
// A limit below one tick counts as one, so a zero DeviceTimeOut times out at
// the first tick. An ".out" file of no bytes is left in place and looked at
// again at the next tick (the server renames its answers into place, so it
// only comes from a faulty peer). An answer whose file cannot be deleted is
// taken once and its failure shown once; the same answer found again is
// passed over. Every file error of the card step is passed over; any other
// failure of a tick shows the error box "tmrWait_Timer in UKPopUp" with the
// statement reached and ends the tick, except that a failure of the answer
// step still leaves the time-out to its check, so the wait ends at its limit
// whatever the steps before did. The tick never runs inside a box of its own
// (the forms layer does not re-enter a timer's tick), so a box of the result
// sees no time-out and no other answer.
#include <filesystem>
#include <optional>
#include <system_error>

#include "eft/data/modSessionTokens.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/com/LateBinding.h"
#include "platform/files/VbFileStatements.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Form.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// The countdown's length in ticks.
std::int32_t CountdownLimit() { return gintTimeOut < 1 ? 1 : gintTimeOut; }

bool IsLinkOrTerminalMode(std::int32_t mode) {
    return mode == cActivateSelvanePortwayfile || mode == cActivateSelvanePortwaysocket ||
           mode == cActivateSelvanePellam;
}

// How an answer file stands: missing (or not to be opened), present without
// a byte yet, or holding an answer.
enum class AnswerFile { Missing, Empty, Present };

AnswerFile LookAtAnswer(const std::string& name) {
    if (name.empty()) return AnswerFile::Missing;
    files::MappedPath mapped;
    if (files::ResolveWindowsPath(name, mapped) != files::PathStatus::Ok) return AnswerFile::Missing;
    std::error_code error;
    if (!std::filesystem::is_regular_file(mapped.host, error)) return AnswerFile::Missing;
    const std::uintmax_t size = std::filesystem::file_size(mapped.host, error);
    if (error) return AnswerFile::Missing;
    return size == 0 ? AnswerFile::Empty : AnswerFile::Present;
}

// Reads the first line of the card read answer `name` into
// mstroutRecordData and deletes the file, which holds the card's track;
// every file error is passed over, and a missing file leaves the text as it
// was.
void ReadCardAnswer(const std::string& name) {
    if (LookAtAnswer(name) != AnswerFile::Present) return;
    try {
        gintFileNumber = static_cast<std::int16_t>(files::FreeFile());
        std::string line;
        if (ReadExchangeLine(name, line)) {
            eft::mstroutRecordData = line;
            DeleteExchangeFile(name);
        }
    } catch (const vb::VbError&) {
        // The card step ignores every file error; the next tick looks again.
    }
}

// The text of an amount of seconds as the countdown shows it: no leading
// zeros, the whole minutes, ":" and the seconds left over.
std::string TimeLeftText(std::int32_t seconds) {
    return std::to_string(seconds / 60) + ":" + std::to_string(seconds % 60);
}

} // namespace

void frmUKPopup::CheckSentinels() {
    const std::string raw = txtRaw.Text();
    if (vb::InStr(raw, gCardAuth.StartSentinel) > 0) gCardReadState = HadStartSentinel;
    if (vb::InStr(raw, gCardAuth.EndSentinel) > 0) {
        gCardReadState = HadEndSentinel;
        txtRaw.Text(raw + GetLastCharBeforeEquals(raw));
        gCardReadState = DataRead;
    }
}

void frmUKPopup::TakeTrackFields() {
    mstrCardEntry = vb::Trim(txtRaw.Text());
    // The track without its first and last character (the sentinels), split
    // at "=": the card number without leading zeros, and the expiry stored
    // as YYMM turned into MMYY.
    const std::string inner = mstrCardEntry.size() >= 2 ? mstrCardEntry.substr(1, mstrCardEntry.size() - 2) : std::string();
    marrTrackParts.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t equals = inner.find('=', start);
        marrTrackParts.push_back(inner.substr(start, equals == std::string::npos ? std::string::npos : equals - start));
        if (equals == std::string::npos) break;
        start = equals + 1;
    }
    std::string number = marrTrackParts[0];
    const std::size_t digit = number.find_first_not_of('0');
    number.erase(0, digit == std::string::npos ? number.size() : digit);
    mstrTrackPAN = number;
    const std::string yymm = marrTrackParts.size() > 1 ? marrTrackParts[1].substr(0, 4) : std::string();
    mstrExpiryDate = yymm.size() == 4 ? yymm.substr(2, 2) + yymm.substr(0, 2) : yymm;
    txtPAN.Text(mstrTrackPAN);
    txtExpiry.Text(mstrExpiryDate);
}

void frmUKPopup::StopWaitingAfterFailedAnswer() {
    // A parser that ended the transaction has mostly unloaded the window
    // already; touching its controls then would load it again, hidden and
    // in state Ready, as VB does, so the stop applies to a loaded window only.
    if (!IsLoaded()) return;
    tmrWait.Enabled(false);
    cmdCancel.Enabled(true);
}

void frmUKPopup::tmrWait_Timer() {
    std::int32_t step = 1;
    try {
        const std::int32_t mode = Mode();
        const std::int32_t limit = CountdownLimit();
        ++gintWaitTicks;

        step = 2;
        const std::int32_t ticks = gintWaitTicks;
        std::int32_t percentage = ticks * 100 / limit;
        prbProgress.Min(0);
        prbProgress.Max(100);

        step = 3;
        // The count is past its end once the ticks exceed the limit; the
        // whole-number percentage alone would stay at 100 for a few more
        // ticks with a limit above 100 and repeat the swipe failure.
        if (ticks > limit) {
            percentage = 100;
            if (vb::Trim(txtRaw.Text()).empty() && !gblnCardSwiped) {
                m_State = Swipe;
                mblnSwiped = false;
                gblnCardSwiped = false;
                cmdok_Click();
                return;
            }
        }

        step = 4;
        prbProgress.Value(percentage);
        lblinfo[9].Caption(std::to_string(ticks) + Tr(" Second(s)"));
        // The profile reader behind the translation drops a default text's
        // trailing blank, so the blank after "Time Left:" is added here.
        lblinfo[10].Caption(Tr("Time Left:") + " " + TimeLeftText(limit - ticks) + Tr("Minute(s)"));

        if (m_State == Swipe) {
            step = 6;
            gblnCardSwiped = true;
            switch (gintMSRType) {
                case Serial: {
                    serial::MSComm& port = comMSR.Comm();
                    // A closed port holds no characters.
                    if (port.PortOpen() && port.InBufferCount() > 0) {
                        txtRaw.Text(txtRaw.Text() + port.Input());
                        CheckSentinels();
                    }
                    step = 7;
                    if (m_State == Swipe && gCardReadState == NotStarted) {
                        if (mode == cActivateSelvaneFile) {
                            ReadCardAnswer(mstrCcrFile);
                        } else if (mode != cActivateSelvaneSocket) {
                            ReadCardAnswer(mstrOutFile);
                        }
                        // The text read in this transaction (empty until an
                        // answer came) replaces what the reader delivered in
                        // this tick, which held no start sentinel.
                        txtRaw.Text(eft::mstroutRecordData);
                        if (eft::gstrTrackData.empty()) eft::gstrTrackData = eft::mstroutRecordData;
                        if (gCardReadState == NotStarted) CheckSentinels();
                    }
                    break;
                }
                case KeyboardPassThrough:
                    if (gCardReadState == NotStarted) CheckSentinels();
                    step = 8;
                    if ((mode == cActivateSelvaneSocket || mode == cActivateSelvaneKittock) &&
                        !txtRaw.Text().empty() && gCardReadState == DataRead) {
                        TakeTrackFields();
                        gblnCardSwiped = true;
                        mblnSwiped = true;
                        if (mode == cActivateSelvaneKittock) {
                            gCardReadState = DataRead;
                            m_State = Manual;
                            cmdok_Click();
                            return;
                        }
                    }
                    break;
                default:
                    // The OPOS reader delivers through its data event.
                    break;
            }

            step = 9;
            if (gCardReadState == NotStarted) CheckSentinels();

            step = 10;
            if (gCardReadState == DataRead) {
                // A track that only the reader delivered is the card of the
                // request too (the request record's card field is this
                // text); the original sent such a read with an empty card.
                if (eft::gstrTrackData.empty()) eft::gstrTrackData = txtRaw.Text();
                m_State = authorising;
                if (mode == cActivateSelvaneKittock) {
                    Kittock_Request();
                } else {
                    Tessel_Request();
                }
                lblinfo[7].Caption(Tr("Request Sent"));
                Form_Resize();
                gintWaitTicks = 0;
            } else if (gintWaitTicks >= limit) {
                step = 11;
                forms::Beep();
                lblinfo[7].Caption(Tr("Card Swipe Failed"));
                txtRaw.Text("");
                cmdCancel.Enabled(true);
                cmdok.Enabled(true);
                OPOSMSR1.SetDeviceEnabled(false);
                OPOSMSR1.ReleaseDevice();
                OPOSMSR1.Close();
                gblnCardSwiped = false;
            }
            return;
        }

        step = 12;
        try {
            const AnswerStep answered = CollectAnswer(step);
            if (answered == AnswerStep::StopWaiting) {
                StopWaitingAfterFailedAnswer();
                return;
            }
        } catch (const vb::VbError& e) {
            // The time-out below holds whatever the answer step did, so a
            // step that fails at every tick (an answer that cannot be
            // deleted, a parser that raises) cannot keep the popup waiting.
            msgError(e, "tmrWait_Timer in UKPopUp", step);
            if (!IsLoaded()) return;
        }

        step = 16;
        if (gintWaitTicks >= limit) {
            forms::Beep();
            lblinfo[7].Caption(Tr("EFT Not Responding"));
            tmrWait.Enabled(false);
            cmdCancel.Enabled(true);
            cmdok.Enabled(false);
            m_State = Complete;
            Disconnect_All();
            if (IsLinkOrTerminalMode(mode)) EndUnansweredLinkWait();
        }
    } catch (const vb::VbError& e) {
        msgError(e, "tmrWait_Timer in UKPopUp", step);
    }
}

void frmUKPopup::EndUnansweredLinkWait() {
    const std::int32_t mode = Mode();
    const char* peer = mode == cActivateSelvanePellam ? "card terminal" : "link service";
    ReverseUnsettledConfirmation("the wait ran out");
    if (mode == cActivateSelvanePortwayfile) KillAllFiles();
    Trace(std::string("------------ The ") + peer + " did not answer within " + std::to_string(CountdownLimit()) +
          " ticks: the sale ends unpaid");
    eft::gblnSuccess = false;
    msgResponse(std::string("EFT Not Responding: the ") + peer + " gave no answer in time. No card payment is taken.",
                0);
    eft::m_finished = true;
    if (IsLoaded()) UnloadWindow();
}

void frmUKPopup::ReverseUnsettledConfirmation(const std::string& after) {
    if (!mblnConfirmationSent || mblnReversalSent) return;
    // The peer may hold the sale as confirmed: its reversal goes once. One
    // that cannot go stays kept for the next start, and the send has told
    // the cashier.
    try {
        m_State = Finalising;
        Tessel_Reversal();
    } catch (const vb::VbError& e) {
        Trace("------------ The reversal after " + after + " failed: " + e.Description());
    }
    m_State = Complete;
}

frmUKPopup::AnswerStep frmUKPopup::CollectAnswer(std::int32_t& step) {
    const std::int32_t mode = Mode();
    step = 12;
    // The channel's events have already handed the host's texts to the
    // parser: the tick leaves them alone and goes on to its time-out.
    if (mode == cActivateSelvaneKittock) return AnswerStep::GoOn;
    if (!m_strFileData.empty()) {
        bool goOn = true;
        if (IsLinkOrTerminalMode(mode)) {
            goOn = mblnDRecord ? Tessel_Result(m_strFileData) : Portway_Result(m_strFileData);
        } else if (mode == cActivateSelvaneFile || mode == cActivateSelvaneSocket) {
            goOn = Tessel_Result(m_strFileData);
        }
        if (!goOn) return AnswerStep::StopWaiting;
        m_strFileData.clear();
        return AnswerStep::GoOn;
    }
    step = 13;
    // Only the opening of the answer is guarded; reading, deleting and
    // parsing an opened answer report their failures.
    bool opened = false;
    if (LookAtAnswer(mstrOutFile) == AnswerFile::Present) {
        try {
            gintFileNumber = static_cast<std::int16_t>(files::FreeFile());
            opened = ReadExchangeLine(mstrOutFile, eft::mstroutRecordData);
        } catch (const vb::VbError&) {
            opened = false;
        }
    }
    if (opened) {
        step = 14;
        std::optional<vb::VbError> notDeleted;
        bool takenBefore = false;
        try {
            files::Kill(mstrOutFile);
            mstrAnswerKept.clear();
        } catch (const vb::VbError& e) {
            // The answer stays in place: it is taken once, and its failure
            // is reported once.
            takenBefore = eft::mstroutRecordData == mstrAnswerKept;
            mstrAnswerKept = eft::mstroutRecordData;
            if (!takenBefore) notDeleted = e;
        }
        bool goOn = true;
        if (takenBefore) {
            eft::mstroutRecordData.clear();
        } else if (mode == cActivateSelvanePortwayfile) {
            goOn = mblnDRecord ? Tessel_Result(eft::mstroutRecordData) : Portway_Result(eft::mstroutRecordData);
        } else if (mode == cActivateSelvanePortwaysocket || mode == cActivateSelvanePellam) {
            goOn = Portway_Result(eft::mstroutRecordData);
        } else {
            goOn = Tessel_Result(eft::mstroutRecordData);
        }
        if (!goOn) return AnswerStep::StopWaiting;
        if (notDeleted) throw *notDeleted;
    }
    step = 15;
    txtRaw.Text("");
    return AnswerStep::GoOn;
}

void frmUKPopup::Disconnect_All() {
    const std::int32_t mode = Mode();
    // Each step runs whatever the one before did.
    const auto run = [](const char* what, const auto& body) {
        try {
            body();
        } catch (const vb::VbError& e) {
            Trace(std::string("------------ Disconnect_All: ") + what + " failed: " + e.Description() +
                  " -------------");
        }
    };
    run("database disconnect", [this] {
        if (mobjDataBaseComms) com::Call(mobjDataBaseComms, "Disconnect");
    });
    run("user release", [this] { mobjUser = nullptr; });
    run("account release", [this] { mobjAccount = nullptr; });
    run("database release", [this] { mobjDataBaseComms = nullptr; });
    if (mode == cActivateSelvanePortwaysocket || mode == cActivateSelvanePellam) {
        run("TCP client close", [this] { TCPClient->Close(); });
    }
    if (mode == cActivateSelvaneKittock) {
        run("channel disconnect", [this] {
            if (mobjSSL) com::Call(mobjSSL, "Disconnect");
        });
        run("channel release", [this] { ReleaseChannel(); });
    }
}

} // namespace vx::eft
