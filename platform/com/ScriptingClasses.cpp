// ScriptingClasses.cpp - registers the file-system object's built-in class.
#include "platform/com/ScriptingClasses.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/ClassTable.h"
#include "platform/files/FileSystemObject.h"

namespace vx::com {

namespace {

// Creatable by ProgID and class identifier in every process.
[[maybe_unused]] const std::uint32_t kRegistered = [] {
    ClassRegistration registration;
    registration.clsid = CLSID_FileSystemObject;
    registration.description = "FileSystem Object";
    registration.progId = kFileSystemObjectProgId;
    registration.threadingModel = "Both";
    return ClassTable::RegisterBuiltIn(DescribeClass<files::FileSystemObject>(registration));
}();

} // namespace

} // namespace vx::com
