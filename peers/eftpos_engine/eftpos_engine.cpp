// eftpos_engine.cpp - a simulated EFTPOS engine: it creates the server's
// `EFTInterface` by class identifier as an engine does, asks for `IEFT2`,
// advises its `IEFTIF` sink and an `IEFTEvent` sink, reads `POSConnected`,
// prints "ready <pid> <POSConnected>" and serves until it is told to quit or
// killed.
//
// Usage: eftpos_engine CONTROL-SOCKET [--approve] [--root ROOT] (in the root
// VX_ROOT names, or ROOT).
// With --approve every financial request is answered IN_PROGRESS and, once it
// has returned, approved: the engine writes its receipt ("ReceiptData"), the
// card 4111111111111111 expiring 1226 and the result text "123456", and
// completes the transaction with 0 (the demo's engine); each member the
// server relays to it and each value it hands back is then shown as one
// line on standard output ("eftpos_engine: read: StartFinancialTransaction
// ...", card numbers masked).
//
// Control lines (ControlLine.h), each answered with one line:
//   answer MEMBER HRESULT CODE TEXT...  how the next relayed MEMBER ends:
//                                       its status, then what ResultCode and
//                                       ResultText read ("ok")
//   failcode MEMBER                     ResultCode fails after MEMBER ("ok")
//   then ACTION                         ACTION runs at once after the next
//                                       relayed member has returned ("ok")
//   during MEMBER ACTION                ACTION runs inside the next relayed
//                                       MEMBER, before it returns to the
//                                       server ("ok"); its answer is listed
//                                       among the calls as "during ANSWER"
//   hold MEMBER                         the next relayed MEMBER does not
//                                       return to the server until
//                                       "release" (an engine hanging inside
//                                       a request; control lines are still
//                                       served meanwhile) ("ok")
//   release                             the held member returns ("ok")
//   do ACTION                           ACTION runs now: "status <hr>
//                                       [value <text>]"
//   calls                               every call since the last "calls",
//                                       "; "-separated, each "MEMBER args"
//   quit                                ends with 0
// ACTION: "put NAME VALUE..." or "get NAME" on IEFT2, IEFTProductData or
// IDialogData, or "MEMBER ARG..." for a method of IEFT2 (SetResultText and
// the Send...Event requests); an argument of digits is a Long, any other a
// text (SetResultText takes the rest of the line).
// In the ACTION of then and during, a word "$N" stands for the relayed
// member's Nth argument (1-based).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/KestrelInterfaces.h"
#include "peers/eftpos_engine/ControlLine.h"
#include "platform/args/ArgumentReader.h"
#include "peers/support/PeerLog.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Creation.h"
#include "platform/com/InterfaceSlots.h"
#include "platform/com/LocalServers.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/MessageQueue.h"

namespace {

using namespace vx;
using namespace vx::com;
using namespace vx::kestrel;

struct Answer {
    HRESULT status = S_OK;
    std::int32_t code = 0;
    std::string text;
    bool failCode = false;
};

struct Engine {
    vb::ObjectRef eft;
    std::map<std::string, Answer> answers; // by member name
    Answer current;                        // of the last relayed member
    std::vector<std::string> calls;
    std::vector<std::string> then;         // actions after the next relayed member
    std::map<std::string, std::vector<std::string>> during; // actions inside the next such member
    std::set<std::string> hold;            // members whose next relayed call is held
    bool released = false;
    bool quit = false;
    bool approve = false;   // --approve
};
Engine gEngine;

std::string Join(std::span<vb::Variant> args) {
    std::string out;
    for (auto& a : args) {
        out += " ";
        vb::Variant v = a.Deref();
        out += vb::IsEmpty(v) || vb::IsNull(v) ? std::string() : vb::CStr(v);
    }
    return out;
}

std::string RunAction(const std::string& action);
void ApproveFinancialRequest(std::int32_t id, std::int32_t cents);

// `action` with each word "$N" replaced by argument N of `args`.
std::string WithArguments(const std::string& action, std::span<vb::Variant> args) {
    if (action.find('$') == std::string::npos) return action;
    std::istringstream words(action);
    std::string out;
    for (std::string w; words >> w;) {
        if (w.size() > 1 && w[0] == '$' && w.find_first_not_of("0123456789", 1) == std::string::npos) {
            const std::size_t n = std::stoul(w.substr(1));
            vb::Variant v = n >= 1 && n <= args.size() ? args[n - 1].Deref() : vb::Variant();
            w = vb::IsEmpty(v) || vb::IsNull(v) ? std::string() : vb::CStr(v);
        }
        out += (out.empty() ? "" : " ") + w;
    }
    return out;
}

// A relayed member: recorded, answered as scripted, then the queued actions.
vb::Variant Relayed(const std::string& name, std::span<vb::Variant> args) {
    gEngine.calls.push_back(name + Join(args));
    if (gEngine.approve) peers::PeerLogLine("eftpos_engine", "read: " + name + Join(args));
    auto it = gEngine.answers.find(name);
    gEngine.current = it == gEngine.answers.end() ? Answer{} : it->second;
    if (gEngine.approve && name == "StartFinancialTransaction" && args.size() >= 4) {
        gEngine.current.code = IN_PROGRESS;
        const std::int32_t id = vb::CLng(args[1].Deref());
        const std::int32_t cents = vb::CLng(args[3].Deref());
        forms::ThreadQueue::Current().Post([id, cents] { ApproveFinancialRequest(id, cents); });
    }
    if (auto during = gEngine.during.find(name); during != gEngine.during.end()) {
        std::vector<std::string> actions;
        actions.swap(during->second);
        gEngine.during.erase(during);
        for (const auto& a : actions) gEngine.calls.push_back("during " + RunAction(WithArguments(a, args)));
    }
    if (gEngine.hold.erase(name) > 0) {
        gEngine.released = false;
        forms::ThreadQueue::Current().PumpUntil([] { return gEngine.released || gEngine.quit; },
                                                "the test's release of " + name);
    }
    if (!gEngine.then.empty()) {
        std::vector<std::string> actions;
        for (const auto& a : gEngine.then) actions.push_back(WithArguments(a, args));
        gEngine.then.clear();
        forms::ThreadQueue::Current().Post([actions] {
            for (const auto& a : actions) RunAction(a);
        });
    }
    if (Failed(gEngine.current.status)) throw StatusError(gEngine.current.status, "eftpos_engine", {});
    return vb::Variant();
}

class EngineSink : public Dispatchable<EngineSink> {
public:
    static const MemberTable& Members() {
        static const MemberTable table = [] {
            MemberTableBuilder<EngineSink> b("EngineSink");
            for (int id = kEftIfModuleDescription; id <= kEftIfEnquireTransaction; ++id) {
                const std::string name = kEftIfNames[id];
                const bool put = id >= kEftIfPOSHardware && id <= kEftIfEnablePrintMerchantDetails;
                if (id == kEftIfResultCode) {
                    b.Get(name, {}, [](EngineSink&, auto) {
                        gEngine.calls.push_back("ResultCode");
                        if (gEngine.current.failCode) throw StatusError(E_FAIL, "eftpos_engine", {});
                        return vb::Variant(static_cast<int>(gEngine.current.code));
                    });
                } else if (id == kEftIfResultText) {
                    b.Get(name, {}, [](EngineSink&, auto) {
                        gEngine.calls.push_back("ResultText");
                        return vb::Variant(gEngine.current.text);
                    });
                } else if (id <= kEftIfModuleVersion) {
                    b.Get(name, {}, [name](EngineSink&, auto) { return vb::Variant("engine " + name); });
                } else if (put) {
                    b.Let(name, {ByVal(ArgType::Variant)},
                          [name](EngineSink&, auto a) { Relayed(name, a); });
                } else {
                    // Methods take what they are given (0 to 5 arguments).
                    std::vector<Param> params;
                    for (int i = 0; i < 5; ++i) params.push_back(Optional(ArgType::Variant));
                    b.Sub(name, params, [name](EngineSink&, auto a) {
                        std::size_t n = a.size();
                        while (n > 0 && a[n - 1].Deref().Kind() == vb::VarKind::Error) --n;
                        Relayed(name, a.subspan(0, n));
                    });
                }
                b.Id(id);
            }
            return b.Build();
        }();
        return table;
    }
};

class DialogSink : public Dispatchable<DialogSink> {
public:
    static const MemberTable& Members() {
        static const MemberTable table = MemberTableBuilder<DialogSink>("DialogSink")
                                             .Sub("DialogDismissed", {},
                                                  [](DialogSink&, auto) { gEngine.calls.push_back("DialogDismissed"); })
                                             .Id(kDialogDismissed)
                                             .Build();
        return table;
    }
};

// The interface and slot of `name` called as `kind`.
bool FindSlot(const std::string& name, vb::InvokeKind kind, Guid* iid, int* slot) {
    for (const Guid& g : {IID_IEFT2, IID_IEFTProductData, IID_IDialogData}) {
        for (int s = kFirstSlotOfUnknown; s < kFirstSlotOfUnknown + 64; ++s) {
            SlotEntry entry;
            if (!SlotMember(g, s, &entry)) break;
            if (entry.name == name && entry.kind == kind) {
                *iid = g;
                *slot = s;
                return true;
            }
        }
    }
    return false;
}

vb::Variant Argument(const std::string& word) {
    // Longer digit strings (card numbers) stay texts.
    const bool number = !word.empty() && word.size() <= 9 && word.find_first_not_of("-0123456789") == std::string::npos;
    return number ? vb::Variant(static_cast<int>(std::stol(word))) : vb::Variant(word);
}

std::string Hex(HRESULT hr) {
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << static_cast<std::uint32_t>(hr);
    return out.str();
}

std::string RunAction(const std::string& action) {
    std::istringstream words(action);
    std::string verb, name;
    words >> verb;
    vb::InvokeKind kind = vb::InvokeKind::Method;
    std::vector<vb::Variant> args;
    std::string rest;
    if (verb == "put" || verb == "get") {
        words >> name;
        kind = verb == "put" ? vb::InvokeKind::PropertyPut : vb::InvokeKind::PropertyGet;
        std::getline(words >> std::ws, rest);
        if (verb == "put") args.push_back(Argument(rest));
    } else {
        name = verb;
        if (name == "SetResultText") {
            std::getline(words >> std::ws, rest);
            args.emplace_back(rest);
        } else {
            for (std::string w; words >> w;) args.push_back(Argument(w));
        }
    }
    Guid iid;
    int slot = 0;
    if (!FindSlot(name, kind, &iid, &slot)) return "unknown " + name;
    vb::Variant value;
    const HRESULT hr = InvokeSlotForStatus(gEngine.eft, iid, slot, args, &value);
    std::string answer = "status " + Hex(hr);
    if (kind == vb::InvokeKind::PropertyGet) {
        answer += " value " + (vb::IsEmpty(value) || vb::IsNull(value) ? std::string() : vb::CStr(value));
    }
    return answer;
}

// Runs member `name` of the engine's interfaces with `args` (as RunAction).
HRESULT InvokeEngine(const std::string& name, vb::InvokeKind kind, std::vector<vb::Variant> args) {
    peers::PeerLogLine("eftpos_engine", "wrote: " + name + Join(args));
    Guid iid;
    int slot = 0;
    if (!FindSlot(name, kind, &iid, &slot)) return E_FAIL;
    vb::Variant value;
    return InvokeSlotForStatus(gEngine.eft, iid, slot, args, &value);
}

void ApproveFinancialRequest(std::int32_t id, std::int32_t cents) {
    std::ostringstream amount;
    amount << cents / 100 << "." << std::setw(2) << std::setfill('0') << cents % 100;
    const std::string receipt = "EFTPOS CUSTOMER COPY\r\nPURCHASE     NZD " + amount.str() +
                                "\r\nCARD         XXXXXXXXXXXX1111\r\nAUTH         123456\r\nACCEPTED";
    const auto put = vb::InvokeKind::PropertyPut;
    InvokeEngine("ReceiptData", put, {vb::Variant(receipt)});
    InvokeEngine("CardPANData", put, {vb::Variant(std::string("4111111111111111"))});
    InvokeEngine("ExpiryDate", put, {vb::Variant(std::string("1226"))});
    InvokeEngine("SetResultText", vb::InvokeKind::Method, {vb::Variant(std::string("123456"))});
    InvokeEngine("SendTransactionCompleteEvent", vb::InvokeKind::Method,
                 {vb::Variant(static_cast<int>(id)), vb::Variant(0)});
    std::cout << "approved transaction " << id << " of " << amount.str() << std::endl;
}

std::string Control(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "answer") {
        std::string member, status;
        Answer a;
        words >> member >> status >> a.code;
        a.status = static_cast<HRESULT>(std::stoul(status, nullptr, 0));
        std::getline(words >> std::ws, a.text);
        gEngine.answers[member] = a;
        return "ok";
    }
    if (verb == "failcode") {
        std::string member;
        words >> member;
        gEngine.answers[member].failCode = true;
        return "ok";
    }
    if (verb == "then") {
        std::string action;
        std::getline(words >> std::ws, action);
        gEngine.then.push_back(action);
        return "ok";
    }
    if (verb == "during") {
        std::string member, action;
        words >> member;
        std::getline(words >> std::ws, action);
        gEngine.during[member].push_back(action);
        return "ok";
    }
    if (verb == "hold") {
        std::string member;
        words >> member;
        gEngine.hold.insert(member);
        return "ok";
    }
    if (verb == "release") {
        gEngine.released = true;
        return "ok";
    }
    if (verb == "do") {
        std::string action;
        std::getline(words >> std::ws, action);
        return RunAction(action);
    }
    if (verb == "calls") {
        std::string out;
        for (const auto& c : gEngine.calls) out += (out.empty() ? "" : "; ") + c;
        gEngine.calls.clear();
        return out;
    }
    if (verb == "quit") {
        gEngine.quit = true;
        return "bye";
    }
    return "unknown " + verb;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words;
    std::string root;
    args::ArgumentReader reader("eftpos_engine", "usage: eftpos_engine CONTROL-SOCKET [--approve] [--root ROOT]\n");
    reader.Flag("--approve", &gEngine.approve).Text("--root", &root).Words(&words);
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (words.size() != 1 || words[0].empty()) return reader.Refuse("the engine takes one control socket");
    if (!root.empty()) ::setenv("VX_ROOT", root.c_str(), 1);
    const std::string controlSocket = words[0];
    try {
        UseLocalServers();
        DeclareKestrelInterfaces();
        gEngine.eft = CreateObject(CLSID_EFTInterface, IID_IEFT2);
        vb::ObjectRef sink(new EngineSink);
        vb::ObjectRef dialogs(new DialogSink);
        std::uint32_t cookie = 0, dialogCookie = 0;
        ConnectionPoint* point = FindConnectionPoint(gEngine.eft, IID_IEFTIF);
        ConnectionPoint* dialogPoint = FindConnectionPoint(gEngine.eft, IID_IEFTEvent);
        if (!point || !dialogPoint) {
            std::cerr << "eftpos_engine: the server has no connection points\n";
            std::cout << "failed no connection points" << std::endl;
            return 3;
        }
        HRESULT hr = point->Advise(sink, &cookie);
        if (Succeeded(hr)) hr = dialogPoint->Advise(dialogs, &dialogCookie);
        if (Failed(hr)) {
            std::cerr << "eftpos_engine: the sinks could not be advised (" << Hex(hr) << ")\n";
            std::cout << "failed advise " << Hex(hr) << std::endl;
            return 3;
        }
        vb::Variant connected;
        hr = InvokeSlotForStatus(gEngine.eft, IID_IEFT2, Eft2Slot(46), {}, &connected);
        vx::peers::ControlServer control(controlSocket, Control);
        std::cout << "ready " << ::getpid() << " " << (Succeeded(hr) ? vb::CStr(connected) : Hex(hr)) << std::endl;
        forms::ThreadQueue::Current().PumpUntil([] { return gEngine.quit; }, "the test's quit");
        point->Unadvise(cookie);
        dialogPoint->Unadvise(dialogCookie);
        gEngine.eft = nullptr;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "eftpos_engine: " << e.what() << "\n";
        std::cout << "failed " << e.what() << std::endl;
        return 1;
    }
}
