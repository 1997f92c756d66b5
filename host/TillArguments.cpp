// TillArguments.cpp - vxpos's options and the checks of them alone.
#include "host/TillArguments.h"

#include <cstdlib>
#include <filesystem>

namespace vx::host {

// Holds the part of the command line that can be settled before the till is loaded: the usage
// text, the option names, the rules on which options go together, and the script help.
// NameTillOptions ties each option to a field of TillArguments; once the reader has filled them,
// TillArgumentsRefusal checks the combination and rewrites a store folder to an absolute path.
// ReadStoreServer is shared by that check and by the run, which calls it again to choose between a
// server and a folder.
const char* const kTillUsage =
    "usage: vxpos [--root DIR] [--script FILE] [--clock T] [--card-mode cardauth|cav2|xml] "
    "[--seed classic|vur2009 [--host-only] [--program-activate N] [--component MODULE]... "
    "[--register N] [--store STORE_DIR|pg:HOST:PORT]] [--help]\n";

void NameTillOptions(args::ArgumentReader& reader, TillArguments& into) {
    // The reader is given addresses of fields, so the arguments must stay in place until the
    // command line is read. The register starts at 1, which leaves 0 free to mean that none was
    // given.
    reader.NoEmptyValues()
        .Text("--root", &into.root)
        .Text("--script", &into.script)
        .Text("--clock", &into.clock)
        .Choice("--seed", {"classic", "vur2009"}, &into.seed)
        .Flag("--host-only", &into.hostOnly)
        .Text("--program-activate", &into.programActivate)
        .List("--component", &into.components)
        .Number("--register", 1, 9999, &into.registerNumber)
        .Text("--store", &into.store)
        .Choice("--card-mode", {"cardauth", "cav2", "xml"}, &into.cardMode);
}

std::string TillArgumentsRefusal(TillArguments& a) {
    // A seed is what gives most of the options below a meaning, so each is refused without one
    // instead of being silently ignored.
    const bool seeding = !a.seed.empty();
    if (!seeding && a.hostOnly) return "--host-only goes with --seed";
    if (!seeding && !a.programActivate.empty()) return "--program-activate goes with --seed";
    if (a.hostOnly && !a.programActivate.empty())
        return "--program-activate sets the add-in's part, which --host-only leaves out";
    if (!a.components.empty() && !seeding) return "--component installs a component with --seed only";
    if (a.registerNumber != 0 && !seeding) return "--register goes with --seed";
    if (!a.store.empty() && !seeding) return "--store goes with --seed";
    StoreServer server;
    std::string why;
    // True for a "pg:" value, whether well formed or not; returning here keeps it from being made
    // into a folder path below. An empty why accepts it.
    if (ReadStoreServer(a.store, server, why)) return why;
    // Fixed now, while the folder the program was started in is still the current one.
    if (!a.store.empty()) a.store = std::filesystem::absolute(a.store).lexically_normal().string();
    return {};
}

bool ReadStoreServer(const std::string& value, StoreServer& server, std::string& why) {
    why.clear();
    // rfind from position 0 tests only the start of the value. False with an empty why means a
    // folder, not an error.
    if (value.rfind("pg:", 0) != 0) return false;
    std::string host = value.substr(3);
    server.port = 5432;
    // The last colon parts host and port: "pg:db1:5433" gives db1 and 5433, and "pg:db1" keeps
    // 5432.
    const auto colon = host.rfind(':');
    if (colon != std::string::npos) {
        const std::string port = host.substr(colon + 1);
        char* end = nullptr;
        const long number = std::strtol(port.c_str(), &end, 10);
        // The empty test is needed for "pg:db1:", where strtol stops at the terminator just as
        // after a good number. Trailing text such as "54x" leaves end on the x, and a number too
        // large for long is held at its limit, above 65535.
        if (port.empty() || *end != '\0' || number < 1 || number > 65535) {
            why = "--store \"" + value + "\" has no port 1 to 65535 after its host";
            return true;
        }
        server.port = static_cast<int>(number);
        host.resize(colon);
    }
    // Catches "pg:" and "pg::5433", whose host is empty once the port is cut off.
    if (host.empty()) why = "--store \"" + value + "\" names no host of the server";
    server.host = host;
    return true;
}

const char* SaleScriptHelp() {
    // A raw string, printed as it stands, line breaks included. It ends at the first closing
    // parenthesis directly followed by a double quote, so the text must not contain that pair.
    // Keep it in step with what ParseSaleScript accepts.
    return R"(Script format (one command a line; "#" starts a comment; a value with
blanks goes in double quotes):
  start                   first of all, optional: operator steps for the POS
                          start (the type-7 hooks), up to its "end"
  sale [sale|refund|layaway|payment|workorder|quotation]
                          starts a sale of that type (sale 1, layaway 5,
                          account payment 15, work order 2, quotation 3;
                          a refund is a sale whose items have negative
                          quantities)
  recall KIND NUMBER      starts a sale that recalls stored sale NUMBER with
                          recall kind KIND (1, 3, 999...); an unknown number
                          starts an empty sale carrying that RecallID
    customer ID           the sale's customer
    item CODE [QTY [PRICE|- [DISCOUNT [SERIAL]]]]
                          an entry by ItemLookupCode; DISCOUNT is signed,
                          per unit
    deposit AMOUNT        the deposit taken (layaways)
    tender TENDER AMOUNT [cashback AMOUNT]
                          the host's own tender path: TENDER is a line's key
                          or its tender's description ("Credit Card")
    outcome MEMBER ok|fail [CODE [PARAMETER1]]
                          queues a scripted outcome of a validation member
                          (ValidateVoucher, VerifyVoucher, VerifyCheck,
                          ValidateCheckInfo, ValidateCheckPositiveNegative)
    operator steps, played in order while the add-in waits for input:
      answer Yes|No|OK|Cancel|Abort|Retry|Ignore|Help|N [text the box shows]
      type FORM.CONTROL TEXT   click FORM.CONTROL   key KEY
      choose FORM.LIST N       tab FORM.TABS N      tick/untick FORM.BOX
      cell FORM.GRID ROW COL   (makes that grid cell current)
      close FORM               swipe TRACK          wait MS
      wait MS for form FORM | for text FORM.CONTROL TEXT | for box [TEXT]
                               waits until the form is shown, the control
                               shows TEXT or a box (saying TEXT) is up; the
                               run fails naming the step after MS
  end                     runs the sale: the tender hooks, then the host's
                          own tender path and posting when every tender hook
                          answered True
  button NUMBER           presses custom button NUMBER
  endservice              ends the service (type-8 hooks)
)";
}

} // namespace vx::host
