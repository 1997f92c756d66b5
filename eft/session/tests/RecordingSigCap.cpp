// RecordingSigCap.cpp - the recording signature-pad driver.
#include "eft/session/tests/RecordingSigCap.h"

#include <filesystem>
#include <fstream>

#include "eft/EftModule.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/MemberTable.h"
#include "platform/files/WindowsPath.h"

namespace vx::eft::testing {
namespace {

// Plays the signature-pad driver: SaveSigAs logs its two texts and, unless told not to, writes a
// bitmap header sized by the first one. The RecordingSigCap constructor resets the shared log,
// counter and switch and registers this class. Each driver created then raises Live() in its
// constructor and lowers it in its destructor, so a test can see whether one is still held.
class SigCap : public com::Dispatchable<SigCap> {
public:
    SigCap() { ++RecordingSigCap::Live(); }
    ~SigCap() override { --RecordingSigCap::Live(); }

    static const com::MemberTable& Members() {
        using com::ArgType;
        static const com::MemberTable table =
            com::MemberTableBuilder<SigCap>("clsORLSigCap")
                .Method("SaveSigAs", {com::ByRef(ArgType::String, "strSigPointsData"), com::ByRef(ArgType::String, "strFileName")},
                        [](SigCap&, std::span<vb::Variant> a) {
                            const std::string points = vb::CStr(a[0]);
                            const std::string fileName = vb::CStr(a[1]);
                            RecordingSigCap::Calls().push_back({points, fileName});
                            // The call is logged before this check, so a refused save appears in
                            // Calls() too.
                            if (!RecordingSigCap::Writes()) return vb::Variant(false);
                            const auto host = files::MapPath(fileName).host;
                            std::filesystem::create_directories(host.parent_path());
                            // The stream is a temporary that closes at the end of this statement,
                            // so the file is closed before True is returned. A points text of 5
                            // characters gives a 5 x 2 picture.
                            std::ofstream(host, std::ios::binary | std::ios::trunc)
                                << RecordingSigCap::Bitmap(static_cast<int>(points.size()), 2);
                            return vb::Variant(true);
                        })
                .Build();
        return table;
    }
};

} // namespace

RecordingSigCap::RecordingSigCap() {
    Calls().clear();
    Live() = 0;
    Writes() = true;
    com::ClassInfo info{EftRegistration("EFT.clsORLSigCap", "{3C9E5B1A-7D24-4F68-9A0E-5B7C2D4E6F81}"), {}, nullptr, {}};
    info.create = [] { return vb::ObjectRef(new SigCap()); };
    class_ = std::make_unique<com::ScopedClass>(std::move(info), kEftModule);
}

RecordingSigCap::~RecordingSigCap() = default;

std::vector<RecordingSigCap::Call>& RecordingSigCap::Calls() {
    static std::vector<Call> calls;
    return calls;
}

int& RecordingSigCap::Live() {
    static int live = 0;
    return live;
}

bool& RecordingSigCap::Writes() {
    static bool writes = true;
    return writes;
}

std::string RecordingSigCap::Bitmap(int width, int height) {
    std::string b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // Width goes at offset 18 and height at 22, lowest byte first: a width of 300 (0x12C) is
    // stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) {
        b[18 + i] = static_cast<char>((width >> (8 * i)) & 0xFF);
        b[22 + i] = static_cast<char>((height >> (8 * i)) & 0xFF);
    }
    return b;
}

} // namespace vx::eft::testing
