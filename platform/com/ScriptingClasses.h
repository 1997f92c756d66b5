// ScriptingClasses.h - the scripting runtime's file-system object as a
// built-in class: CreateObject("Scripting.FileSystemObject").
//
// Exports: CLSID_FileSystemObject, kFileSystemObjectProgId.
//
// Model: every Windows machine has the scripting runtime, so the class of
// vx::files::FileSystemObject is registered in the process's class table as
// a built-in class when this library loads; its ProgID is then found even in
// a registry without its keys. The class lives here because the files
// module sits below this one and knows nothing of class objects.
#pragma once

#include "platform/com/Guid.h"

namespace vx::com {

inline constexpr Guid CLSID_FileSystemObject{
    0x723E0FD6, 0x4BA0, 0x40C9, {0xA4, 0xB8, 0x24, 0xA3, 0x60, 0x51, 0xED, 0x22}};
inline constexpr const char* kFileSystemObjectProgId = "Scripting.FileSystemObject";

} // namespace vx::com
