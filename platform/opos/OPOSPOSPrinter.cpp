// OPOSPOSPrinter.cpp - the POS printer control over the spool file.
#include "platform/opos/OPOSPOSPrinter.h"

#include "platform/files/WindowsPath.h"
#include "platform/forms/MessageQueue.h"
#include "platform/opos/Spool.h"

#include <fstream>

namespace vx::opos {

namespace {

// Turns printer calls into named spool records. A print call passes OutputBlocked, then its own
// argument checks, and hands a Pending record to Emit, which answers an injected fault, queues the
// record while a transaction runs, or writes it at once. Ending the transaction writes the queue
// in order; ClearOutput and closing drop it. The open, claim and enable steps come from OposDevice
// and must succeed in that order before output is accepted; the overrides here supply the device's
// answers and record those steps in the same spool.
constexpr const char* kDeviceClass = "POSPrinter";

bool IsCode39(const std::string& data) {
    static const std::string kCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ -.$/+%";
    // The start and stop character may be given by the caller.
    std::string body = data;
    // "*AB12*" is checked as "AB12". The size test keeps a lone "*" from being stripped, and it
    // then fails because '*' is not in the set; "**" strips to nothing and fails as empty.
    if (body.size() >= 2 && body.front() == '*' && body.back() == '*') body = body.substr(1, body.size() - 2);
    return !body.empty() && body.find_first_not_of(kCharacters) == std::string::npos;
}

bool IsBitmapFile(const std::string& windowsPath) {
    files::MappedPath mapped;
    if (files::ResolveWindowsPath(windowsPath, mapped) != files::PathStatus::Ok) return false;
    std::ifstream in(mapped.host, std::ios::binary);
    char magic[2] = {0, 0};
    // A missing file or one shorter than two bytes fails the read and counts as no bitmap; nothing
    // past the "BM" mark is looked at.
    return in.read(magic, 2) && magic[0] == 'B' && magic[1] == 'M';
}

} // namespace

OPOSPOSPrinter::OPOSPOSPrinter() : OposDevice(kDeviceClass, ""), alive_(std::make_shared<bool>(true)) {}

// The flag drops first, so status updates still in the queue do nothing. Close has to run here and
// not in the base destructor, where OnLifeSteps and OnClosed would no longer reach this class's
// overrides.
OPOSPOSPrinter::~OPOSPOSPrinter() {
    *alive_ = false;
    // A control that goes while open closes its device, as the OPOS control
    // does when its form unloads; the spool shows the release and close.
    if (IsOpen()) Close();
}

void OPOSPOSPrinter::OnOpened() {
    mapMode_ = PTR_MM_DOTS;
    lineChars_ = 42;
}

// Close calls this after its records are written. Lines still queued in a transaction are dropped
// unprinted, so the next open starts with an empty buffer.
void OPOSPOSPrinter::OnClosed() {
    inTransaction_ = false;
    buffered_.clear();
    bitmaps_.clear();
}

// The name comes as an argument because Open asks before it has stored it, so DeviceName() would
// not yet give the new one.
bool OPOSPOSPrinter::OpenedElsewhere(const std::string& deviceName) {
    return PrinterAnswersOf(deviceName).alreadyOpen;
}

std::int32_t OPOSPOSPrinter::ClaimRefused() { return PrinterAnswersOf(DeviceName()).claimAnswer; }

std::int32_t OPOSPOSPrinter::RecLinesToPaperCut() const { return PrinterAnswersOf(DeviceName()).linesToPaperCut; }

bool OPOSPOSPrinter::CapRecPapercut() const { return PrinterAnswersOf(DeviceName()).capRecPapercut; }

// The conditional covers the whole test, so disabling is always let through and only an offline
// printer refuses to be enabled.
std::int32_t OPOSPOSPrinter::EnableRefused(bool enabling) {
    return enabling && PrinterFaultOf(DeviceName()) == PrinterFault::Offline ? OPOS_E_NOHARDWARE : OPOS_SUCCESS;
}

void OPOSPOSPrinter::SetMapMode(std::int32_t mode) {
    if (!IsOpen()) {
        Answer(OPOS_E_CLOSED);
        return;
    }
    // The range test relies on the four modes being consecutive, 1 to 4; 0 or 5 is refused and the
    // old mode stays.
    if (mode < PTR_MM_DOTS || mode > PTR_MM_METRIC) {
        Answer(OPOS_E_ILLEGAL);
        return;
    }
    mapMode_ = mode;
    Answer(OPOS_SUCCESS);
}

void OPOSPOSPrinter::SetRecLetterQuality(bool on) {
    if (!IsOpen()) {
        Answer(OPOS_E_CLOSED);
        return;
    }
    letterQuality_ = on;
    Answer(OPOS_SUCCESS);
}

void OPOSPOSPrinter::SetRecLineChars(std::int32_t chars) {
    if (!IsOpen()) {
        Answer(OPOS_E_CLOSED);
        return;
    }
    // Keep these widths in step with the text RecLineCharsList returns.
    if (chars != 42 && chars != 45 && chars != 56) {
        Answer(OPOS_E_ILLEGAL);
        return;
    }
    lineChars_ = chars;
    Answer(OPOS_SUCCESS);
}

// The same width in each unit: 72 mm x 8 = 576 dots; 72 / 25.4 = 2.835 inches, which is 4082 twips
// at 1440 an inch or 2835 thousandths; 7200 hundredths of a millimetre.
std::int32_t OPOSPOSPrinter::RecLineWidth() const {
    // 72 mm of printable width, 8 dots a millimetre.
    switch (mapMode_) {
    case PTR_MM_TWIPS: return 4082;
    case PTR_MM_ENGLISH: return 2835;
    case PTR_MM_METRIC: return 7200;
    default: return 576;
    }
}

// The first failing check wins, so a wrong station on a closed control answers closed. Injected
// print faults are not tested here but in Emit. Callers rely on success being 0 to fall through.
std::int32_t OPOSPOSPrinter::OutputBlocked(std::int32_t station) {
    if (!IsOpen()) return OPOS_E_CLOSED;
    if (!IsClaimed()) return OPOS_E_NOTCLAIMED;
    if (!DeviceEnabled()) return OPOS_E_DISABLED;
    if (station != PTR_S_RECEIPT) return OPOS_E_ILLEGAL;
    return OPOS_SUCCESS;
}

// Texts go before numbers whatever order the caller had in mind: PrintNormal(2, "Hi") is written
// as data, then station.
void OPOSPOSPrinter::Write(const Pending& record) {
    std::vector<std::pair<std::string, SpoolField>> args;
    for (const auto& [name, text] : record.texts) args.emplace_back(name, text);
    for (const auto& [name, number] : record.numbers) args.emplace_back(name, number);
    AppendSpool(DeviceName(), "opos", record.op, args);
}

// Faults are tested before queueing, so a line refused during a transaction is not in the buffer
// when it is printed later.
std::int32_t OPOSPOSPrinter::Emit(Pending record) {
    switch (PrinterFaultOf(DeviceName())) {
    case PrinterFault::PrintFailure: return Answer(OPOS_E_FAILURE);
    case PrinterFault::PaperEmpty: return Answer(OPOS_E_EXTENDED, OPOS_EPTR_REC_EMPTY);
    default: break;
    }
    if (inTransaction_) {
        buffered_.push_back(std::move(record));
    } else {
        Write(record);
    }
    return Answer(OPOS_SUCCESS);
}

std::int32_t OPOSPOSPrinter::TransactionPrint(std::int32_t station, std::int32_t control) {
    if (const auto blocked = OutputBlocked(station)) return Answer(blocked);
    // Starting again inside a transaction succeeds and keeps what is already queued.
    if (control == PTR_TP_TRANSACTION) {
        inTransaction_ = true;
        return Answer(OPOS_SUCCESS);
    }
    if (control != PTR_TP_NORMAL) return Answer(OPOS_E_ILLEGAL);
    if (!inTransaction_) return Answer(OPOS_E_ILLEGAL);
    inTransaction_ = false;
    // Written directly and not through Emit, as each record passed the fault test when it was
    // queued.
    for (const auto& record : buffered_) Write(record);
    buffered_.clear();
    return Answer(OPOS_SUCCESS);
}

std::int32_t OPOSPOSPrinter::PrintNormal(std::int32_t station, const std::string& data) {
    if (const auto blocked = OutputBlocked(station)) return Answer(blocked);
    return Emit(Pending{"text", {{"station", station}}, {{"data", data}}});
}

std::int32_t OPOSPOSPrinter::PrintBarCode(std::int32_t station, const std::string& data, std::int32_t symbology,
                                          std::int32_t height, std::int32_t width, std::int32_t alignment,
                                          std::int32_t textPosition) {
    if (const auto blocked = OutputBlocked(station)) return Answer(blocked);
    // Only Code 39 has its characters checked; other symbologies need just non-empty data and a
    // positive height and width.
    if (symbology == PTR_BCS_Code39 && !IsCode39(data)) return Answer(OPOS_E_ILLEGAL);
    if (data.empty() || height <= 0 || width <= 0) return Answer(OPOS_E_ILLEGAL);
    return Emit(Pending{"barcode",
                        {{"station", station},
                         {"symbology", symbology},
                         {"height", height},
                         {"width", width},
                         {"alignment", alignment},
                         {"textPosition", textPosition}},
                        {{"data", data}}});
}

// Needs an open control but no claim or enable. A closed control answers without a record; later
// outcomes go through Step and are recorded with their arguments.
std::int32_t OPOSPOSPrinter::SetBitmap(std::int32_t number, std::int32_t station, const std::string& fileName,
                                       std::int32_t width, std::int32_t alignment) {
    if (!IsOpen()) return Answer(OPOS_E_CLOSED);
    const LifeArgs args = {{"number", std::int64_t{number}},
                           {"station", std::int64_t{station}},
                           {"file", fileName},
                           {"width", std::int64_t{width}},
                           {"alignment", std::int64_t{alignment}}};
    if (station != PTR_S_RECEIPT || number < 1 || number > 20) return Step("setbitmap", OPOS_E_ILLEGAL, args);
    if (!IsBitmapFile(fileName)) return Step("setbitmap", OPOS_E_NOSERVICE, args);
    // Setting the same number again replaces the earlier file name.
    bitmaps_[number] = fileName;
    return Step("setbitmap", OPOS_SUCCESS, args);
}

// The result is added as the last argument of each record. Several steps, as Close sends them, go
// to the spool in one call so they stay together.
void OPOSPOSPrinter::OnLifeSteps(std::vector<LifeStep> steps) {
    if (steps.size() == 1) {
        steps[0].args.emplace_back("result", std::int64_t{steps[0].result});
        AppendSpool(DeviceName(), "device", steps[0].step, steps[0].args);
        return;
    }
    std::vector<SpoolEntry> records;
    records.reserve(steps.size());
    for (auto& step : steps) {
        step.args.emplace_back("result", std::int64_t{step.result});
        records.push_back(SpoolEntry{"device", step.step, std::move(step.args)});
    }
    AppendSpool(DeviceName(), records);
}

std::int32_t OPOSPOSPrinter::PrintBitmap(std::int32_t station, const std::string& fileName, std::int32_t width,
                                         std::int32_t alignment) {
    if (const auto blocked = OutputBlocked(station)) return Answer(blocked);
    if (!IsBitmapFile(fileName)) return Answer(OPOS_E_NOSERVICE);
    return Emit(Pending{"bitmap", {{"station", station}, {"width", width}, {"alignment", alignment}},
                        {{"file", fileName}}});
}

std::int32_t OPOSPOSPrinter::CutPaper(std::int32_t percentage) {
    // CutPaper has no station argument, so the receipt is passed and only the open, claim and
    // enable checks can refuse.
    if (const auto blocked = OutputBlocked(PTR_S_RECEIPT)) return Answer(blocked);
    if (percentage < 0 || percentage > 100) return Answer(OPOS_E_ILLEGAL);
    return Emit(Pending{"cut", {{"percentage", percentage}}, {}});
}

std::int32_t OPOSPOSPrinter::ClearOutput() {
    if (!IsOpen()) return Answer(OPOS_E_CLOSED);
    if (!IsClaimed()) return Answer(OPOS_E_NOTCLAIMED);
    // A transaction with nothing queued still records a discard with count 0; three queued lines
    // give 3. Outside a transaction nothing is recorded.
    if (inTransaction_ || !buffered_.empty()) {
        AppendSpool(DeviceName(), "opos", "discarded",
                    {{"count", static_cast<std::int64_t>(buffered_.size())}});
    }
    inTransaction_ = false;
    buffered_.clear();
    return Answer(OPOS_SUCCESS);
}

// The callback holds only a weak pointer, so a queued event does not outlive the control's flag.
// It tests both the pointer and the flag before touching this, and reads events_ at delivery, so
// an event with no listener set by then is dropped.
void OPOSPOSPrinter::InjectStatusUpdate(std::int32_t data) {
    std::weak_ptr<bool> alive = alive_;
    Queue()->Post([this, alive, data] {
        const auto living = alive.lock();
        if (living && *living && events_) events_->StatusUpdateEvent(data);
    });
}

} // namespace vx::opos
