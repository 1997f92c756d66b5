// CorvanePopupTest.h - the fixture of the New Zealand tests: a till of the
// New Zealand provider on the sample store with a sale in hand, the POS
// interface server registered on the root's bus, and the simulated EFTPOS
// engine (a program of its own) scripted through its control socket.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "eft/nz_mpsb/frmCorvanePopUp.h"
#include "eft/session/tests/HostSaleTest.h"
#include "peers/eftpos_engine/ControlLine.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/testing/OperatorClient.h"

namespace vx::eft::testing {

// The simulated engine: started with the fixture, it creates the server's
// engine object, which starts the server.
class CorvaneEngine {
public:
    explicit CorvaneEngine(const std::string& root);
    ~CorvaneEngine();
    // One control line and its answer (peers/eftpos_engine).
    std::string Ask(const std::string& line);
    // Waits (pumping, at most 30 s) until the engine has been called with a
    // member whose line starts with `head`; answers that line ("" when none
    // came).
    std::string WaitForCall(const std::string& head);
    // The same for the `count`th such call.
    std::string WaitForCall(const std::string& head, std::size_t count);
    // Every call line seen so far.
    const std::vector<std::string>& Calls() const { return calls_; }
    // The identifier of the last StartFinancialTransaction or
    // StartAdminFunction (its second argument).
    std::int32_t LastId() const;

private:
    void Collect();
    std::unique_ptr<forms::testing::PeerProgram> process_;
    std::unique_ptr<peers::ControlClient> control_;
    std::vector<std::string> calls_;
};

// Pumps until `done` holds (at most 30 s, the test failing after); false
// when it never did.
bool PumpUntilHolds(const std::function<bool()>& done);

class CorvanePopupTest : public HostSaleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    CorvaneEngine& Engine() { return *engine_; }

    // CardAuth.Automatic for `amount` and `cash` with a new result record
    // (kept in Record()); the add-in starts on the first call.
    bool Authorise(double amount, double cash = 0);
    const vb::ObjectRef& Record() const { return record_; }
    std::string RecordText(const char* member) const;

    // The New Zealand popup that is loaded (fails the test when none is).
    static frmCorvanePopUp& Popup();
    // One tick of the popup's 2000 ms countdown.
    static forms::Step Tick();
    // A step that waits until the engine has the next financial request.
    forms::Step Started();
    // A step in which (once the next request is there) the engine fills the
    // card `card` and its result text and completes with `result`, and that
    // waits until the popup has read it.
    forms::Step Complete(int result, const std::string& text = "123456", const std::string& card = "4111111111111111");
    // A step in which the engine, once it has the next financial request
    // (the popup's reversal of a refused approval) and the server has read
    // its first answer, completes it with `result` and `text`.
    forms::Step CompleteReversal(int result, const std::string& text = "REVERSED");
private:
    std::unique_ptr<CorvaneEngine> engine_;
    vb::ObjectRef auth_;
    vb::ObjectRef record_;
    // The financial requests the steps have waited for; the last one was
    // waited for by Started and is not completed yet.
    std::size_t requests_ = 0;
    bool requestSeen_ = false;
};

} // namespace vx::eft::testing
