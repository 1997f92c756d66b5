// RecordingSigCap.h - a stand-in registered as "EFT.clsORLSigCap", the
// signature-pad driver, for as long as the object lives: SaveSigAs records
// its two texts and writes a small bitmap at the Windows path it is given,
// whose width in pixels is the length of the signature text, so a test can
// tell which call made the picture shown. It can be told to write nothing
// and answer False, as a driver that cannot write the file does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/ClassTable.h"

namespace vx::eft::testing {

class RecordingSigCap {
public:
    struct Call {
        std::string points;
        std::string fileName;
    };

    RecordingSigCap();
    ~RecordingSigCap();

    // Every SaveSigAs call, in order.
    static std::vector<Call>& Calls();
    // The number of drivers made and not yet released.
    static int& Live();
    // False: SaveSigAs writes nothing and answers False.
    static bool& Writes();

    // A bitmap header of `width` x `height` pixels (all LoadPicture reads).
    static std::string Bitmap(int width, int height);

private:
    std::unique_ptr<com::ScopedClass> class_;
};

} // namespace vx::eft::testing
