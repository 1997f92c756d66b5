// The pad link object.
#include "pad/PadTransport.h"

#include "pad/PadUsbTransport.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Creation.h"
#include "platform/kernel/Threads.h"
#include "platform/vb/Object.h"

namespace vx::pad {
namespace {

// The connection of the process; released at unload if still held.
vb::ObjectRef g_component;

// Asks the held reference for the interface on each call, so the other methods need only one null
// test for two cases: nothing connected, or a component that lacks the interface.
IPadUsbTransport* Component() {
  return g_component ? com::QueryInterface<IPadUsbTransport>(g_component) : nullptr;
}

}  // namespace

ByteQueue& PadReceiveQueue() {
  static ByteQueue queue;
  return queue;
}

int PadTransport::Open(const std::string& deviceName, const std::string& optionText) {
  opened_ = 0;
  if (g_component) Close();
  if (com::Failed(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED))) return 0;
  vb::ObjectRef created;
  const com::HRESULT hr =
      com::CreateInstance(com::GuidOf(kPadUsbClassId), nullptr, com::CLSCTX_ALL,
                          com::GuidOf(kPadUsbInterfaceId), &created);
  if (com::Failed(hr) || !created) return 0;
  g_component = created;
  IPadUsbTransport* usb = Component();
  if (usb == nullptr) return 0;
  std::int16_t ok = 0;
  if (com::Failed(usb->Open(deviceName, optionText, &ok)) || ok == 0) return 0;
  // Set only after the component's own Open succeeded; Close looks at it to decide whether to
  // leave the apartment.
  opened_ = 1;
  return 1;
}

int PadTransport::Read(std::uint8_t* buffer, std::uint32_t count) {
  IPadUsbTransport* usb = Component();
  if (usb == nullptr) return 0;
  const std::uint32_t t0 = kernel::GetTickCount();
  const std::uint32_t deadline = t0 + kPadReadTimeoutMs;
  // The 32-bit tick count may wrap before the deadline. From 0xFFFFF000 the sum with 15000 is
  // 0x2A98, below the start, and a plain t >= deadline would end the wait at once. The deadline
  // then counts only after the counter has been seen to wrap.
  const bool deadlineWrapped = deadline < t0;
  bool counterWrapped = false;
  for (;;) {
    std::int32_t waiting = 0;
    if (com::Failed(usb->GetAvailable(&waiting))) waiting = 0;
    if (waiting >= 0 && static_cast<std::uint32_t>(waiting) >= count) {
      std::int32_t status = 0;
      usb->Read(buffer, static_cast<std::int32_t>(count), 1000, &status);
      return 1;
    }
    const std::uint32_t t = kernel::GetTickCount();
    if (deadlineWrapped) {
      if (t < t0) counterWrapped = true;
      if (counterWrapped && t >= deadline) break;
    } else if (t >= deadline || t < t0) {
      // When the deadline did not wrap, a tick count below the start means the counter ran past
      // its end, and so past the deadline too.
      break;
    }
  }
  ByteQueue& queue = PadReceiveQueue();
  if (queue.Count() != 0) queue.Get(buffer, count);
  return 0;
}

std::uint32_t PadTransport::Write(const std::uint8_t* buffer, std::uint32_t count) {
  IPadUsbTransport* usb = Component();
  if (usb == nullptr) return 0;
  std::int32_t written = 0;
  if (com::Failed(usb->Write(buffer, static_cast<std::int32_t>(count), &written)) || written < 0) {
    // A negative count must not reach the cast below, where it would become a huge unsigned
    // number.
    return 0;
  }
  return static_cast<std::uint32_t>(written);
}

void PadTransport::Flush() {
  if (IPadUsbTransport* usb = Component()) usb->Purge();
  PadReceiveQueue().Clear();
}

void PadTransport::Close() {
  if (g_component) {
    if (IPadUsbTransport* usb = Component()) usb->Close();
    // The reference goes before CoUninitialize below, because COM objects must be released while
    // the apartment still exists.
    g_component = vb::ObjectRef();
  }
  if (opened_ != 0) {
    com::CoUninitialize();
    opened_ = 0;
  }
  PadReceiveQueue().Clear();
}

}  // namespace vx::pad
