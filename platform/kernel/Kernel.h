// Kernel.h - the whole kernel stand-in: named objects, waits, mappings,
// threads, critical sections, modules, the command line and the beep (see
// each header).
#pragma once

#include "platform/kernel/CriticalSection.h"
#include "platform/kernel/FileMapping.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Synchronization.h"
#include "platform/kernel/SystemServices.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/WinBase.h"
