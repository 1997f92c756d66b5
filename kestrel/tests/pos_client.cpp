// pos_client.cpp - a POS-side client of the server for the tests: it creates
// `POSInterface` by ProgID (its `IPOS4`), advises `IPOSEvent` sinks as told,
// runs the calls it is sent and records the events its sinks receive.
//
// Usage: pos_client CONTROL-SOCKET; prints "ready <pid>" once created.
// Control lines (peers/eftpos_engine/ControlLine.h):
//   advise plain|block|unadvise   a sink that records; one that also pumps in
//                                 StartPrintBanner until "unblock"; one that
//                                 unadvises itself in its first handler
//                                 ("cookie <n>" or "status <hr>")
//   put NAME VALUE...             "status <hr>"
//   get NAME                      "status <hr> value <text>"
//   call NAME ARG...              "status <hr>" (with "value <n>" of a
//                                 by-reference first argument: GetUniqueID)
//   events                        the events since the last "events",
//                                 "; "-separated, each
//                                 "<sink>:<event>(<args>)" (answered at once:
//                                 a request may arrive while a handler waits
//                                 for the server, so none waits itself)
//   unblock, release, quit
#include <unistd.h>

#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/KestrelInterfaces.h"
#include "peers/eftpos_engine/ControlLine.h"
#include "platform/args/ArgumentReader.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Creation.h"
#include "platform/com/LocalServers.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/MessageQueue.h"

namespace {

using namespace vx;
using namespace vx::com;
using namespace vx::kestrel;

struct Client {
    vb::ObjectRef pos;
    std::vector<std::string> events;
    bool unblocked = false;
    bool quit = false;
};
Client gClient;

class Sink : public Dispatchable<Sink> {
public:
    Sink(int number, std::string mode) : number_(number), mode_(std::move(mode)) {}
    std::uint32_t cookie = 0;

    static const MemberTable& Members() {
        static const MemberTable table = [] {
            MemberTableBuilder<Sink> b("PosSink");
            const struct {
                const char* name;
                std::int32_t id;
                int params;
            } events[] = {{"EFTPOSStatusChange", kEFTPOSStatusChange, 1},
                          {"EndPrintBanner", kEndPrintBanner, 1},
                          {"StartPrintBanner", kStartPrintBanner, 1},
                          {"TransactionComplete", kTransactionComplete, 2}};
            for (const auto& e : events) {
                std::vector<Param> params(e.params, ByVal(ArgType::Long));
                b.Sub(e.name, params, [name = std::string(e.name)](Sink& self, auto a) { self.Heard(name, a); })
                    .Id(e.id);
            }
            return b.Build();
        }();
        return table;
    }

private:
    void Heard(const std::string& name, std::span<vb::Variant> a) {
        std::string args;
        for (auto& v : a) args += (args.empty() ? "" : ",") + std::to_string(v.GetLong());
        gClient.events.push_back(std::to_string(number_) + ":" + name + "(" + args + ")");
        if (mode_ == "unadvise" && cookie) {
            if (ConnectionPoint* point = FindConnectionPoint(gClient.pos, IID_IPOSEvent)) point->Unadvise(cookie);
            cookie = 0;
        }
        if (mode_ == "block" && name == "StartPrintBanner") {
            forms::ThreadQueue::Current().PumpUntil([] { return gClient.unblocked; }, "the test's unblock");
        }
    }
    int number_;
    std::string mode_;
};

std::vector<vb::Ref<Sink>> gSinks;

std::string Hex(HRESULT hr) {
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << static_cast<std::uint32_t>(hr);
    return out.str();
}

vb::Variant Argument(const std::string& word) {
    // Longer digit strings (card numbers) stay texts.
    const bool number = !word.empty() && word.size() <= 9 && word.find_first_not_of("-0123456789") == std::string::npos;
    return number ? vb::Variant(static_cast<int>(std::stol(word))) : vb::Variant(word);
}

std::string Text(const vb::Variant& v) { return vb::IsEmpty(v) || vb::IsNull(v) ? std::string() : vb::CStr(v); }

std::string Control(const std::string& line) {
    std::istringstream words(line);
    std::string verb, name;
    words >> verb;
    if (verb == "advise") {
        std::string mode;
        words >> mode;
        vb::Ref<Sink> sink(new Sink(static_cast<int>(gSinks.size()) + 1, mode));
        ConnectionPoint* point = FindConnectionPoint(gClient.pos, IID_IPOSEvent);
        std::uint32_t cookie = 0;
        const HRESULT hr = point ? point->Advise(sink, &cookie) : E_NOINTERFACE;
        if (Failed(hr)) return "status " + Hex(hr);
        sink->cookie = cookie;
        gSinks.push_back(sink);
        return "cookie " + std::to_string(cookie);
    }
    if (verb == "put" || verb == "get") {
        words >> name;
        std::string rest;
        std::getline(words >> std::ws, rest);
        std::vector<vb::Variant> args;
        if (verb == "put") args.push_back(Argument(rest));
        vb::Variant value;
        const HRESULT hr = InvokeForStatus(gClient.pos, name,
                                           verb == "put" ? vb::InvokeKind::PropertyPut : vb::InvokeKind::PropertyGet,
                                           args, &value);
        return "status " + Hex(hr) + (verb == "get" ? " value " + Text(value) : std::string());
    }
    if (verb == "call") {
        words >> name;
        std::vector<vb::Variant> values;
        for (std::string w; words >> w;) values.push_back(Argument(w));
        const bool out = name == "GetUniqueID";
        if (out) values.assign(1, vb::Variant(0));
        std::vector<vb::Variant> args;
        for (auto& v : values) args.push_back(out ? vb::Variant::ByRef(v) : v);
        const HRESULT hr = InvokeForStatus(gClient.pos, name, vb::InvokeKind::Method, args, nullptr);
        return "status " + Hex(hr) + (out ? " value " + Text(values[0]) : std::string());
    }
    if (verb == "events") {
        std::string all;
        for (const auto& e : gClient.events) all += (all.empty() ? "" : "; ") + e;
        gClient.events.clear();
        return all;
    }
    if (verb == "unblock") {
        gClient.unblocked = true;
        return "ok";
    }
    if (verb == "release") {
        gSinks.clear();
        gClient.pos = nullptr;
        return "ok";
    }
    if (verb == "quit") {
        gClient.quit = true;
        return "bye";
    }
    return "unknown " + verb;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words;
    vx::args::ArgumentReader reader("pos_client", "usage: pos_client CONTROL-SOCKET\n");
    reader.Words(&words);
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (words.size() != 1 || words[0].empty()) return reader.Refuse("the client takes one control socket");
    try {
        UseLocalServers();
        gClient.pos = CreateObject("Kestrel.POSInterface");
        vx::peers::ControlServer control(words[0], Control);
        std::cout << "ready " << ::getpid() << std::endl;
        forms::ThreadQueue::Current().PumpUntil([] { return gClient.quit; }, "the test's quit");
        gSinks.clear();
        gClient.pos = nullptr;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "pos_client: " << e.what() << "\n";
        std::cout << "failed " << e.what() << std::endl;
        return 1;
    }
}
