// TThread.cpp - the thread base.
#include "kestrel/TThread.h"

#include "platform/kernel/Handles.h"
#include "platform/kernel/Threads.h"

namespace vx::kestrel {

TThread::~TThread() { CloseThreadHandle(); }

bool TThread::Start() {
    if (m_bRunning) return false;
    CloseThreadHandle();
    m_bRunning = true;
    kernel::DWORD id = 0;
    m_hThread = kernel::CreateThread(nullptr, 0, &TThread::ThreadEntry, this, 0, &id);
    if (!m_hThread) {
        m_bRunning = false;
        return false;
    }
    m_dwThreadId = id;
    return true;
}

kernel::DWORD TThread::ThreadEntry(void* self) {
    auto* thread = static_cast<TThread*>(self);
    const kernel::DWORD exitCode = thread->Execute();
    // The object may be deleted as soon as the flag is clear: nothing of it
    // is touched after this.
    thread->m_bRunning = false;
    return exitCode;
}

bool TThread::IsRunning() {
    if (m_bRunning) {
        kernel::DWORD code = 0;
        if (!kernel::GetExitCodeThread(m_hThread, &code) || code != kernel::STILL_ACTIVE) m_bRunning = false;
    }
    return m_bRunning;
}

kernel::DWORD TThread::ExitCode() const {
    kernel::DWORD code = 0;
    if (m_hThread) kernel::GetExitCodeThread(m_hThread, &code);
    return code;
}

void TThread::CloseThreadHandle() {
    if (m_hThread) kernel::CloseHandle(m_hThread);
    m_hThread = nullptr;
}

} // namespace vx::kestrel
