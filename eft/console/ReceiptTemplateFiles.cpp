// ReceiptTemplateFiles.cpp - the receipt templates the local settings window
// installs into the host's receipts folder: the add-in's set-up leaves them
// in the add-in's folder, as its installation does on a till.
#include <fstream>
#include <string>
#include <vector>

#include "eft/data/StoreSetup.h"
#include "eft/data/modSessionStartup.h"
#include "platform/files/WindowsPath.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

struct TemplateFile {
    const char* name;
    std::vector<unsigned char> bytes;
};

const std::vector<TemplateFile>& TemplateFiles() {
    static const std::vector<TemplateFile> files = {
#include "ReceiptTemplateTexts.inc"
    };
    return files;
}

// Writes each template into the add-in's folder, replacing an older copy;
// raises the file error 75 naming the file it could not write.
void InstallReceiptTemplateSources() {
    for (const TemplateFile& t : TemplateFiles()) {
        const std::string path = AppPathFile(t.name);
        std::ofstream out(files::MapPath(path).host, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(t.bytes.data()), static_cast<std::streamsize>(t.bytes.size()));
        out.close();
        if (!out) vb::Raise(75, "SetupStore", "cannot write the receipt template " + path);
    }
}

} // namespace

VX_STORE_SETUP_FILE(InstallReceiptTemplateSources);

} // namespace vx::eft
