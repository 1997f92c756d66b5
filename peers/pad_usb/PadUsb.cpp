// PadUsb.cpp - the stand-in of the pad's USB transport component: an
// in-process server ("PadUsbTransport.dll", libpadusbtransport.so) whose
// class gives the transport interface the pad link drives.
//
// Model. Open("SX510 Transaction Terminal", options) connects to the
// simulated pad, which stands for the USB device, over the Unix socket
// "sigpad.sock" in the system root; any other device name is not found.
// Received bytes gather in the instance: GetAvailable waits up to a
// millisecond for more before it counts them (the link polls it without
// pause), Read hands over the oldest `count` within its time-out, Purge drops
// them. Write sends the bytes whole or reports what went.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>

#include "pad/PadUsbTransport.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/MemberTable.h"
#include "platform/com/ModuleClasses.h"
#include "platform/files/SystemRoot.h"

namespace {

using namespace vx;
using pad::IPadUsbTransport;

class PadUsb : public com::Dispatchable<PadUsb>, public IPadUsbTransport {
public:
  ~PadUsb() override { Disconnect(); }

  com::HRESULT Open(const std::string& deviceName, const std::string&, std::int16_t* ok) override {
    *ok = 0;
    Disconnect();
    if (deviceName != pad::kPadDeviceName) return com::S_OK;
    const std::string path = (files::SystemRoot::Path() / "sigpad.sock").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return com::S_OK;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return com::S_OK;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      Disconnect();
      return com::S_OK;
    }
    *ok = 1;
    return com::S_OK;
  }

  com::HRESULT Close() override {
    Disconnect();
    return com::S_OK;
  }

  com::HRESULT Read(std::uint8_t* buffer, std::int32_t count, std::int32_t timeoutMs,
                    std::int32_t* status) override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (received_.size() < static_cast<std::size_t>(std::max(count, 0)) &&
           std::chrono::steady_clock::now() < until && fd_ >= 0) {
      Receive(1);
    }
    const auto n = std::min<std::size_t>(received_.size(), static_cast<std::size_t>(std::max(count, 0)));
    std::copy_n(received_.begin(), n, buffer);
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
    *status = static_cast<std::int32_t>(n) == count ? 0 : 1;
    return static_cast<std::int32_t>(n) == count ? com::S_OK : com::E_FAIL;
  }

  com::HRESULT Write(const std::uint8_t* buffer, std::int32_t count, std::int32_t* written) override {
    *written = 0;
    if (fd_ < 0) return com::E_FAIL;
    while (*written < count) {
      const ssize_t sent = ::send(fd_, buffer + *written, static_cast<std::size_t>(count - *written), MSG_NOSIGNAL);
      if (sent <= 0) return com::E_FAIL;
      *written += static_cast<std::int32_t>(sent);
    }
    return com::S_OK;
  }

  com::HRESULT Purge() override {
    while (fd_ >= 0 && Receive(0)) {
    }
    received_.clear();
    return com::S_OK;
  }

  com::HRESULT GetAvailable(std::int32_t* count) override {
    if (fd_ < 0) {
      *count = 0;
      return com::E_FAIL;
    }
    Receive(1);
    *count = static_cast<std::int32_t>(received_.size());
    return com::S_OK;
  }

  static const com::MemberTable& Members() {
    static const com::MemberTable table = com::MemberTableBuilder<PadUsb>("PadUsbTransport").Build();
    return table;
  }

private:
  // Takes what arrives within `waitMs`; false when nothing came.
  bool Receive(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return false;
    std::uint8_t chunk[4096];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got <= 0) return false;
    received_.insert(received_.end(), chunk, chunk + got);
    return true;
  }

  void Disconnect() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    received_.clear();
  }

  int fd_ = -1;
  std::deque<std::uint8_t> received_;
};

std::vector<com::ClassInfo> Classes() {
  com::ClassRegistration r;
  r.clsid = com::GuidOf(pad::kPadUsbClassId);
  r.description = "Pad USB transport";
  return {com::DescribeClass<PadUsb>(r, {com::GuidOf(pad::kPadUsbInterfaceId)})};
}

}  // namespace

VX_COM_MODULE("C:\\Program Files\\Vx Tender\\PadUsbTransport.dll", Classes())
