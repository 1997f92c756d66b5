// Till.cpp - playing sale scripts on the host.
#include "host/Till.h"

#include "platform/forms/Transcript.h"
#include "platform/vb/VbError.h"

namespace vx::host {

// Plays parsed sale commands on the host one at a time and gathers what went wrong in failures_.
// Run hands each command to Play, which sends a sale on to RunSale, lets CheckOperator judge the
// scripted steps, writes the new transcript entries and then compares the host's hook and posting
// error counts with those already reported. A false from Play stops Run at that command, while a
// failure that is only recorded lets it go on and still makes the result false. Finish comes last,
// ends the service if no command did, and prints the summary.
bool Till::Run(const std::vector<SaleCommand>& commands) {
    for (const SaleCommand& command : commands) {
        if (!Play(command)) return false;
    }
    return failures_.empty();
}

// Turns exceptions into recorded failures, so the code after the switch runs for a failed command
// too and its transcript is still written.
bool Till::Play(const SaleCommand& command) {
    bool ok = true;
    try {
        switch (command.kind) {
            case SaleCommand::Kind::Start:
                out_ << "POS start (script line " << command.line << ")\n";
                // Queued before Start, because hooks run by the start may already wait for these
                // steps.
                operator_.Add(command.steps);
                host_.Start();
                ok = CheckOperator(command);
                break;
            case SaleCommand::Kind::Sale:
                ok = RunSale(command);
                break;
            case SaleCommand::Kind::Button:
                out_ << "button " << command.button << "\n";
                if (!host_.PressButton(command.button)) {
                    // Only recorded: ok comes from CheckOperator below, so a button that did not
                    // run fails the result without stopping the script. The note has to be looked
                    // up before Flush takes the entries away.
                    Fail("line " + std::to_string(command.line) + ": button " + std::to_string(command.button) +
                         " did not run: " + LastHostNote("its hook answered False"));
                }
                ok = CheckOperator(command);
                break;
            case SaleCommand::Kind::EndService:
                out_ << "end of service\n";
                host_.EndService();
                // Reached only when EndService returned; after an exception Finish tries again.
                ended_ = true;
                ok = CheckOperator(command);
                break;
        }
    } catch (const vb::VbError& e) {
        failures_.push_back("line " + std::to_string(command.line) + ": " + e.Description());
        ok = false;
    } catch (const std::exception& e) {
        failures_.push_back("line " + std::to_string(command.line) + ": " + e.what());
        ok = false;
    }
    Flush();
    // The host's count only grows here, so the difference is this command's share: 2 seen and 5
    // now reports 3. ok stays as it was, and later commands still play.
    if (host_.Hooks().Errors() > hookErrorsSeen_) {
        failures_.push_back("line " + std::to_string(command.line) + ": " +
                            std::to_string(host_.Hooks().Errors() - hookErrorsSeen_) + " hook error(s)");
        hookErrorsSeen_ = host_.Hooks().Errors();
    }
    // A sale the store did not take fails the run, whoever asked the host
    // to post it (the add-in's posting screen goes on whatever Post answers).
    const std::vector<std::string>& refused = host_.Context().postingErrors;
    for (; postingErrorsSeen_ < refused.size(); ++postingErrorsSeen_) {
        failures_.push_back("line " + std::to_string(command.line) + ": the host could not post " +
                            refused[postingErrorsSeen_]);
        ok = false;
    }
    return ok;
}

bool Till::RunSale(const SaleCommand& command) {
    Session& session = *host_.GetSession();
    HostContext& context = host_.Context();
    vb::Ref<Transaction> current = session.CurrentTransaction();
    if (command.recall) {
        if (!session.RecallTransaction(command.recallKind, command.recallNumber)) {
            session.InitializeTransaction();
            session.CurrentTransaction()->SetRecall(true, command.recallKind, command.recallNumber);
        }
    } else if (current->Posted() || !current->GetEntries().Lines().empty()) {
        session.InitializeTransaction();
    }
    // Fetched again, since a recall or InitializeTransaction may have replaced the current sale.
    vb::Ref<Transaction> sale = session.CurrentTransaction();
    sale->SetType(command.type);
    out_ << "sale " << sale->Number() << " (type " << command.type << ", script line " << command.line << ")\n";

    if (command.customer != 0) {
        CustomerInfo who;
        if (!LoadCustomer(context, command.customer, who)) {
            throw ScriptError("no customer " + std::to_string(command.customer));
        }
        sale->SetCustomer(who);
    }
    for (const SaleItem& item : command.items) {
        ItemInfo info;
        if (!LoadItem(context, item.code, info)) throw ScriptError("no item \"" + item.code + "\"");
        // An item without a price in the script is sold at its stored price.
        sale->AddEntry(info, item.quantity, item.price.value_or(info.price), item.discount, item.serial);
    }
    sale->SetDeposit(command.deposit);
    // Outcomes and steps must be in place before TenderStep, whose hooks use them up.
    for (const auto& o : command.outcomes) context.QueueOutcome(o.member, o.outcome);
    operator_.Add(command.steps);

    if (host_.TenderStep()) {
        if (!host_.HostTender(command.tenders)) {
            Fail("line " + std::to_string(command.line) + ": " + LastHostNote("the host did not post the sale"));
        }
    } else {
        forms::transcript::Add("host", "the add-in took the tender of sale " + std::to_string(sale->Number()));
    }
    // Judged after the tender, when the steps of this sale should be used up.
    const bool ok = CheckOperator(command);
    // The add-in may have started the next sale itself.
    if (session.CurrentTransaction().Get() == sale.Get()) session.InitializeTransaction();
    return ok;
}

bool Till::CheckOperator(const SaleCommand& command) {
    // A failure is reported ahead of leftover steps, as a failed operator may leave steps unplayed
    // and these would hide the cause.
    const std::string failure = operator_.Failure();
    if (!failure.empty()) {
        failures_.push_back("line " + std::to_string(command.line) + ": operator: " + failure);
        return false;
    }
    if (operator_.RemainingCount() > 0) {
        failures_.push_back("line " + std::to_string(command.line) + ": step never asked for: " + operator_.Remaining());
        return false;
    }
    return true;
}

void Till::Fail(const std::string& failure) {
    failures_.push_back(failure);
}

std::string Till::LastHostNote(const std::string& otherwise) {
    const auto entries = reader_.Peek();
    // Searched from the end to find the newest note; Peek leaves the entries for Flush to write.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->kind == "host") return it->text;
    }
    return otherwise;
}

// Copies only the entries added since the last flush: a long run's
// transcript is never copied whole, and what was written out is not kept
// for the till.
void Till::Flush() {
    for (const auto& entry : reader_.Take()) {
        out_ << "  " << entry.kind << ": " << entry.text << "\n";
    }
    out_.flush();
}

void Till::Finish() {
    if (!ended_) {
        out_ << "end of service\n";
        try {
            host_.EndService();
        } catch (const std::exception& e) {
            failures_.push_back(std::string("end of service: ") + e.what());
        }
        // Set even when EndService threw, so a second Finish does not end the service again.
        ended_ = true;
        Flush();
        if (host_.Hooks().Errors() > hookErrorsSeen_) {
            failures_.push_back("end of service: hook error(s)");
            hookErrorsSeen_ = host_.Hooks().Errors();
        }
    }
    out_ << "posted:";
    for (auto n : host_.Posted()) out_ << " " << n;
    out_ << (host_.Posted().empty() ? " none\n" : "\n");
    for (const auto& file : host_.PrinterFiles()) out_ << "printer file: " << file << "\n";
    for (const auto& f : failures_) out_ << "FAILED " << f << "\n";
    out_.flush();
}

} // namespace vx::host
