// KestrelDialogPeer.cpp - the program the Win32 windows' tests run to show
// one of the POS interface server's own dialogs through the real-window back
// end: the engine object's status dialog "Status Test" asking "Approved?"
// with Yes and No, on the server's dialog thread. Once the dialog is
// dismissed the program prints "return code <n>" and ends.
#include "kestrel/CEFTInterface.h"
#include "kestrel/KestrelInterfaces.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/LocalServers.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/window/Backend.h"
#include "platform/vb/Variant.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

namespace {

using namespace vx;

// Hears the engine's DialogDismissed and ends the main thread's loop.
class DismissSink : public com::Dispatchable<DismissSink> {
public:
    explicit DismissSink(std::shared_ptr<forms::ThreadQueue> main) : main_(std::move(main)) {}
    static const com::MemberTable& Members() {
        static const com::MemberTable table = [] {
            com::MemberTableBuilder<DismissSink> b("DismissSink");
            b.Sub("DialogDismissed", {}, [](DismissSink& self, auto) {
                 self.main_->Post([&self] { self.dismissed = true; });
             }).Id(kestrel::kDialogDismissed);
            b.FreeThreaded();
            return b.Build();
        }();
        return table;
    }
    bool dismissed = false;

private:
    std::shared_ptr<forms::ThreadQueue> main_;
};

} // namespace

int main() {
    if (!forms::window::StartIfWanted()) {
        std::cerr << "kestrel dialog peer: no display to show the dialog on\n";
        return 2;
    }
    kestrel::DeclareKestrelInterfaces();
    vb::ObjectRef engine(new kestrel::CEFTInterface);
    vb::Ref<DismissSink> sink(new DismissSink(forms::ThreadQueue::Current().Shared()));
    std::uint32_t cookie = 0;
    if (com::FindConnectionPoint(engine, kestrel::IID_IEFTEvent)->Advise(sink, &cookie) != com::S_OK) {
        std::cerr << "kestrel dialog peer: the engine's events cannot be heard\n";
        return 1;
    }
    std::vector<vb::Variant> args{vb::Variant("Status Test"), vb::Variant("Approved?"),
                                  vb::Variant(static_cast<int>(kestrel::DIALOG_YES_NO)), vb::Variant(true)};
    const com::HRESULT shown = com::InvokeSlotForStatus(engine, kestrel::IID_IEFT2, kestrel::Eft2Slot(36), args, nullptr);
    if (shown != com::S_OK) {
        std::cerr << "kestrel dialog peer: the status dialog was not shown\n";
        return 1;
    }
    forms::ThreadQueue::Current().PumpUntil([&] { return sink->dismissed; }, "the status dialog's dismissal");
    vb::Variant code;
    std::vector<vb::Variant> none;
    com::InvokeForStatus(engine, "DialogReturnCode", vb::InvokeKind::PropertyGet, none, &code);
    std::cout << "return code " << vb::CLng(code) << std::endl;
    // The server's dialog and dismiss threads are never joined: the process
    // ends under them, as the server's own program does.
    std::_Exit(0);
}
