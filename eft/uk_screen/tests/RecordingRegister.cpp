// RecordingRegister.cpp - the recording host session and printers.
#include "eft/uk_screen/tests/RecordingRegister.h"

#include "platform/vb/Variant.h"

namespace vx::eft::testing {

namespace {

using com::ArgType;
using com::ByVal;
using V = vb::Variant;

// A dispatch object with one property returning `value`.
class Holder : public com::Dispatchable<Holder> {
public:
    // Takes the map by value and moves it in, so the holder owns its values and later changes to
    // the caller's data do not reach it.
    explicit Holder(std::map<std::string, V> values) : values_(std::move(values)) {}
    static const com::MemberTable& Members() {
        // Built once, on the first call, and shared by all holders. The list of names is therefore
        // the union of what cashier, customer, transaction and register objects need, whichever of
        // them a given holder stands for.
        static const com::MemberTable table = [] {
            com::MemberTableBuilder<Holder> b("Holder");
            for (const char* name : {"ID", "Customer", "TransactionNumber", "TransactionTime", "receiptprinter",
                                     "receiptprinter2"}) {
                // The lambda captures this string by value, because the static table outlives the
                // loop that made it.
                const std::string key = name;
                // A name of the table that this holder was not given answers an empty Variant. A
                // cashier holds "ID" alone, so reading its "Customer" gives V(). Testing count
                // first keeps operator[] from inserting an entry on a read.
                b.Get(key, {}, [key](Holder& h, auto) { return h.values_.count(key) ? h.values_[key] : V(); });
            }
            return b.Build();
        }();
        return table;
    }

private:
    std::map<std::string, V> values_;
};

} // namespace

const com::MemberTable& RecordingPrinterControl::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<RecordingPrinterControl>("RecordingPrinterControl")
            .Let("DeviceEnabled", {ByVal(ArgType::Boolean)},
                 [](RecordingPrinterControl& c, auto a) {
                     // Any nonzero raw Boolean is recorded as "True". With the prefix "2:" the
                     // entry reads "2:CO.DeviceEnabled=True", which tells the second printer's
                     // control from the first's in the shared list.
                     c.calls_.push_back(c.prefix_ + "CO.DeviceEnabled=" + (a[0].GetBooleanRaw() ? "True" : "False"));
                 })
            .Method("CutPaper", {ByVal(ArgType::Long)},
                    [](RecordingPrinterControl& c, auto a) {
                        // The argument becomes part of the entry: CutPaper 90 on the first printer
                        // is recorded as "CO.CutPaper 90". The caller is answered 0.
                        c.calls_.push_back(c.prefix_ + "CO.CutPaper " + std::to_string(a[0].GetLong()));
                        return V(0);
                    })
            .Build();
    return table;
}

// The control must be given this->prefix, because the parameter of the same name has already been
// moved from. That works since the header declares prefix before control, and members are
// initialised in that order.
RecordingReceiptPrinter::RecordingReceiptPrinter(CallList& calls, std::string prefix)
    : calls(calls), prefix(std::move(prefix)), control(vb::MakeObject<RecordingPrinterControl>(calls, this->prefix)) {}

const com::MemberTable& RecordingReceiptPrinter::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<RecordingReceiptPrinter>("RecordingReceiptPrinter")
            .Get("PrinterType", {}, [](RecordingReceiptPrinter& p, auto) { return V(p.printerType); })
            .Get("PrintEnabled", {}, [](RecordingReceiptPrinter& p, auto) { return V(p.printEnabled); })
            .Get("ison", {}, [](RecordingReceiptPrinter& p, auto) { return V(p.on); })
            .Let("ison", {ByVal(ArgType::Boolean)},
                 [](RecordingReceiptPrinter& p, auto a) {
                     p.calls.push_back(p.prefix + "ison=True");
                     p.on = a[0].GetBooleanRaw() != 0;
                 })
            .Sub("Release", {}, [](RecordingReceiptPrinter& p, auto) { p.calls.push_back(p.prefix + "Release"); })
            .Method("claim", {},
                    [](RecordingReceiptPrinter& p, auto) {
                        // Recorded whatever the answer is, so a test that sets claimResult to a
                        // failure still sees the attempt in the list.
                        p.calls.push_back(p.prefix + "claim");
                        return V(p.claimResult);
                    })
            .Method("PrintNormal", {ByVal(ArgType::Long), ByVal(ArgType::String)},
                    [](RecordingReceiptPrinter& p, auto a) {
                        // An empty std::function must not be called, as that throws, so a printer
                        // without a hook goes straight on to recording.
                        if (p.onPrint) p.onPrint();
                        // Both arguments go into one entry joined by a comma: PrintNormal(2,
                        // "Total") gives "PrintNormal 2,Total". The text is kept as passed,
                        // including any line ends.
                        p.calls.push_back(p.prefix + "PrintNormal " + std::to_string(a[0].GetLong()) + "," +
                                          a[1].GetString());
                        return V(0);
                    })
            .Get("CO", {}, [](RecordingReceiptPrinter& p, auto) { return V(vb::ObjectRef(p.control)); })
            .Build();
    return table;
}

// Both printers keep a reference to this session's calls, so the list has to exist first and
// outlive their use. The header declares it before them for that reason, and a printer kept after
// the session is gone must not be called. The first printer has no prefix and the second has "2:".
RecordingSession::RecordingSession()
    : printer1(vb::MakeObject<RecordingReceiptPrinter>(calls, "")),
      printer2(vb::MakeObject<RecordingReceiptPrinter>(calls, "2:")) {}

const com::MemberTable& RecordingSession::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<RecordingSession>("RecordingSession")
            .Get("Cashier", {},
                 [](RecordingSession& s, auto) {
                     // Each read makes a new object from the current field, so a cashier object
                     // obtained earlier does not follow a later change of cashierId.
                     return V(vb::ObjectRef(vb::MakeObject<Holder>(std::map<std::string, V>{{"ID", V(s.cashierId)}})));
                 })
            .Get("Transaction", {},
                 [](RecordingSession& s, auto) {
                     // Built first so that it can be nested: the caller reaches customerId as
                     // Transaction.Customer.ID.
                     const vb::ObjectRef customer(
                         vb::MakeObject<Holder>(std::map<std::string, V>{{"ID", V(s.customerId)}}));
                     return V(vb::ObjectRef(vb::MakeObject<Holder>(std::map<std::string, V>{
                         {"Customer", V(customer)},
                         {"TransactionNumber", V(s.transactionNumber)},
                         {"TransactionTime", V(s.transactionTime)}})));
                 })
            .Get("Register", {},
                 [](RecordingSession& s, auto) {
                     // The holder is new at each read but refers to the same two printers, so
                     // their state and recorded calls carry on from one read of Register to the
                     // next.
                     return V(vb::ObjectRef(vb::MakeObject<Holder>(std::map<std::string, V>{
                         {"receiptprinter", V(vb::ObjectRef(s.printer1))},
                         {"receiptprinter2", V(vb::ObjectRef(s.printer2))}})));
                 })
            .Let("Variable", {ByVal(ArgType::Long), ByVal(ArgType::Variant)},
                 [](RecordingSession& s, auto a) {
                     // Writing a number again replaces its earlier text, so the map shows the last
                     // value of each variable and not the order of writes. A 5 written to variable
                     // 3 is stored as "5" under 3.
                     s.variables[a[0].GetLong()] = vb::CStr(a[1]);
                 })
            .Build();
    return table;
}

} // namespace vx::eft::testing
