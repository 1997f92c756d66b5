// SimulatedPad.cpp - the simulated signature pad's socket, frame parser and
// command table.
#include "peers/sigpad/SimulatedPad.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace vx::peers {
namespace {

// Low byte first: 34 12 reads as 0x1234. A field that runs past the end reads as 0 instead of
// failing, so callers that must notice a short payload check the length themselves.
std::uint32_t Le16(const PadWire& b, std::size_t at) {
  return at + 2 <= b.size() ? static_cast<std::uint32_t>(b[at] | b[at + 1] << 8) : 0;
}

std::uint32_t Le32(const PadWire& b, std::size_t at) {
  return at + 4 <= b.size() ? Le16(b, at) | Le16(b, at + 2) << 16 : 0;
}

// Keeps only the low 16 bits, so a 32-bit value is written as two calls, `v` and then `v >> 16`.
void Put16(PadWire& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A counted text of the payload at `at`, moving `at` past it.
std::string Counted(const PadWire& payload, std::size_t& at) {
  const std::uint32_t n = Le16(payload, at);
  at += 2;
  // This also catches a missing count: it reads as 0, but `at` has already moved by 2 and so lies
  // past the end. With 03 00 and two bytes of text, 2 + 3 > 4 throws; Serve catches it and leaves
  // the frame unanswered.
  if (at + n > payload.size()) throw std::runtime_error("counted text runs past the frame");
  std::string text(payload.begin() + static_cast<std::ptrdiff_t>(at),
                   payload.begin() + static_cast<std::ptrdiff_t>(at + n));
  at += n;
  return text;
}

void PutCounted(PadWire& out, const std::string& text) {
  Put16(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Bytes of a whole frame at the start of `buffer`, or 0 while it is incomplete.
std::size_t FrameLength(const PadWire& buffer) {
  // A long frame starts with 00 FF, then command, class and a 32-bit length, so its head is 8
  // bytes; a short one has command, class and a 16-bit length in 4 bytes. A short frame 28 10 00
  // 00 is thus complete at 4 bytes. As no frame is shorter than its head, 0 can only mean "wait
  // for more".
  if (buffer.size() >= 2 && buffer[0] == 0x00 && buffer[1] == 0xFF) {
    if (buffer.size() < 8) return 0;
    const std::size_t total = 8 + static_cast<std::size_t>(Le32(buffer, 4));
    return buffer.size() >= total ? total : 0;
  }
  if (buffer.size() < 4) return 0;
  const std::size_t total = 4 + Le16(buffer, 2);
  return buffer.size() >= total ? total : 0;
}

} // namespace

SimulatedPad::SimulatedPad(std::filesystem::path socketPath) : path_(std::move(socketPath)) {
  // A socket file left at this path would make bind fail.
  std::filesystem::remove(path_);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = path_.string();
  // Equal length is refused too, because the terminating NUL copied below needs a place in
  // sun_path.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("pad socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 4) != 0 || ::pipe(wake_) != 0) {
    throw std::runtime_error("the simulated pad cannot listen on " + path);
  }
  // Started last, since Serve polls the listener and the wake pipe from its first step.
  thread_ = std::thread([this] { Serve(); });
}

// The byte in the wake pipe ends the endless poll in Serve. The join comes before the closes so
// that the thread never polls or reads a descriptor that is already closed.
SimulatedPad::~SimulatedPad() {
  const char stop = 1;
  if (::write(wake_[1], &stop, 1) < 0) {
  }
  thread_.join();
  for (int fd : {listener_, wake_[0], wake_[1], client_}) {
    if (fd >= 0) ::close(fd);
  }
  std::filesystem::remove(path_);
}

void SimulatedPad::Serve() {
  PadWire buffer;
  for (;;) {
    // The client stands last so that poll can be given only two entries while there is none; its
    // revents then stay 0.
    pollfd fds[3] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}, {client_, POLLIN, 0}};
    if (::poll(fds, client_ >= 0 ? 3 : 2, -1) < 0) continue;
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) {
      // Idle takes the same lock, so it sees a new connection either still queued at the listener
      // or already taken over.
      std::lock_guard lock(mutex_);
      const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client_ >= 0) ::close(client_);  // a new Open takes the pad over
      client_ = accepted;
      // An unfinished frame of the previous client must not become the start of the new client's
      // first frame.
      buffer.clear();
      continue;
    }
    if (client_ < 0 || !(fds[2].revents & (POLLIN | POLLHUP))) continue;
    {
      std::lock_guard lock(mutex_);
      // Set before recv takes the bytes off the socket; otherwise Idle could find the socket empty
      // and the pad not busy while a frame was still to be handled.
      busy_ = true;
    }
    // Clears the flag on every way out of this pass, including the `continue` after a closed
    // connection, and only once the frames below are answered.
    struct Done {
      std::atomic<bool>& busy;
      ~Done() { busy = false; }
    } done{busy_};
    std::uint8_t chunk[4096];
    const ssize_t got = ::recv(client_, chunk, sizeof chunk, 0);
    // 0 means the client closed the connection, a negative value that the read failed; both drop
    // the client and leave the pad listening.
    if (got <= 0) {
      std::lock_guard lock(mutex_);
      ::close(client_);
      client_ = -1;
      continue;
    }
    buffer.insert(buffer.end(), chunk, chunk + got);
    {
      std::lock_guard lock(mutex_);
      received_.insert(received_.end(), chunk, chunk + got);
    }
    // One read may bring several frames or only part of one. Whole frames are taken off the front
    // in order, and the rest waits in `buffer` for the next read.
    while (std::size_t length = FrameLength(buffer)) {
      PadFrameSeen frame;
      frame.bytes.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
      frame.isLong = frame.bytes[0] == 0x00 && frame.bytes[1] == 0xFF;
      frame.command = frame.bytes[frame.isLong ? 2 : 0];
      frame.cls = frame.bytes[frame.isLong ? 3 : 1];
      PadWire answer;
      bool answers = false;
      // Held while Handle changes the state that tests read and until the frame is recorded, so a
      // test that sees the frame sees its effects too. It is released before Answer, which takes
      // the lock itself.
      std::unique_lock lock(mutex_);
      try {
        Handle(frame, answer, answers);
      } catch (const std::exception&) {
        answers = false;  // a malformed frame is recorded and not answered
      }
      frames_.push_back(frame);
      const bool send = answers && !silent_;
      lock.unlock();
      changed_.notify_all();
      if (send) Answer(client_, std::move(answer));
    }
  }
}

// The cut applies before the split, and each is used up by one answer. With a cut of 4 and a split
// of 1, a 6-byte answer shrinks to 4 bytes: 1 goes out now and 3 wait for SendHeld.
void SimulatedPad::Answer(int fd, PadWire answer) {
  std::unique_lock lock(mutex_);
  if (cut_) {
    answer.resize(std::min(answer.size(), *cut_));
    cut_.reset();
  }
  if (split_) {
    const std::size_t first = std::min(answer.size(), *split_);
    held_.assign(answer.begin() + static_cast<std::ptrdiff_t>(first), answer.end());
    answer.resize(first);
    split_.reset();
  }
  lock.unlock();
  // MSG_NOSIGNAL keeps a client that has gone away from ending the process with SIGPIPE; the
  // failed send is ignored.
  if (!answer.empty() && ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) {
  }
  lock.lock();
  // Counted after the send, so a waiting test wakes when the send is over. An answer cut to
  // nothing counts as well, and a split one counts at its first part.
  ++answersSent_;
  lock.unlock();
  changed_.notify_all();
}

// Takes the held bytes out under the lock, so a second call sends nothing, and sends them to the
// client connected now. It does not raise the answer count.
void SimulatedPad::SendHeld() {
  std::unique_lock lock(mutex_);
  PadWire held = std::move(held_);
  held_.clear();
  const int fd = client_;
  lock.unlock();
  if (fd >= 0 && !held.empty() && ::send(fd, held.data(), held.size(), MSG_NOSIGNAL) < 0) {
  }
}

// Runs with mutex_ held by Serve, so it must not lock it. It leaves `answers` false for a command
// that gets no reply; the reply is bare bytes without a frame head.
void SimulatedPad::Handle(const PadFrameSeen& frame, PadWire& answer, bool& answers) {
  const std::size_t head = frame.isLong ? 8 : 4;
  const PadWire payload(frame.bytes.begin() + static_cast<std::ptrdiff_t>(head), frame.bytes.end());
  auto ack = [&](bool done) {
    answers = true;
    // A value set by SetAck replaces the computed result, but the command's effect on the pad
    // stays the same.
    answer.push_back(ack_ ? *ack_ : static_cast<std::uint8_t>(done ? 1 : 0));
  };
  std::size_t at = 0;
  // Command and class form one key: 0x28 and 0x10 give 0x2810.
  const int code = frame.command << 8 | frame.cls;
  if (frame.isLong) {
    switch (code) {
    case 0xF114: {
      const std::string name = Counted(payload, at);
      const std::uint32_t length = Le32(payload, at);
      at += 4;
      scripts_[name] = PadWire(payload.begin() + static_cast<std::ptrdiff_t>(at), payload.end());
      // The result is 1 only if the stated length is not zero and equals the bytes that follow it.
      // The script is stored before this check, so a wrong length does not keep it out.
      ack(length != 0 && payload.size() - at == length);
      return;
    }
    case 0xFE10:
      if (firmwareAnswer_) {
        answers = true;
        answer.push_back(*firmwareAnswer_);
      }
      return;
    case 0x5120:
      slots_[static_cast<int>(Le16(payload, 0))] = PadWire(payload.begin() + 12, payload.end());
      ack(true);
      return;
    case 0xF932:
      display_.push_back({"image", static_cast<int>(Le16(payload, 2)), static_cast<int>(Le16(payload, 4)), "",
                          static_cast<int>(Le16(payload, 0)), static_cast<int>(Le32(payload, 10))});
      return;
    default:
      return;
    }
  }
  switch (code) {
  case 0x2810:
    answers = true;
    Put16(answer, model_);
    return;
  case 0x7612:
    answers = true;
    PutCounted(answer, address_);
    return;
  case 0x8D12: {
    answers = true;
    // The wanted size starts at the second payload byte. For 3 the answer is 03 00 00 00 and then
    // three filler bytes.
    const std::uint32_t wanted = Le32(payload, 1);
    Put16(answer, wanted);
    Put16(answer, wanted >> 16);
    answer.resize(answer.size() + wanted, 0x5A);
    return;
  }
  case 0x8032: {
    const int x = static_cast<int>(Le16(payload, 0));
    const int y = static_cast<int>(Le16(payload, 2));
    at = 4;
    display_.push_back({"text", x, y, Counted(payload, at), 0, 0});
    return;
  }
  case 0xA032:
    display_.push_back({"object", static_cast<int>(Le16(payload, 0)), static_cast<int>(Le16(payload, 2)), "",
                        static_cast<int>(Le16(payload, 4))});
    return;
  case 0x3832:
    display_.push_back({"font", 0, 0, "", payload.empty() ? -1 : payload[0], 0});
    return;
  case 0x4032:
    display_.push_back({"clear", 0, 0, "", 0, 0});
    return;
  case 0x4036:
    display_.push_back({"bell", 0, 0, "", static_cast<int>(Le16(payload, 0)), 0});
    return;
  case 0x4236:
    display_.push_back({"tone", 0, 0, "", static_cast<int>(Le16(payload, 0)), static_cast<int>(Le16(payload, 2))});
    return;
  case 0x9014:
    // The whole payload is the label here, with no count in front.
    ack(labels_.count(std::string(payload.begin(), payload.end())) != 0);
    return;
  case 0x3014: {
    const std::string script = Counted(payload, at);
    // The label is optional: when nothing follows the script's name it stays empty, and the script
    // alone decides the result.
    const std::string label = at < payload.size() ? Counted(payload, at) : "";
    ack(scripts_.count(script) != 0 && (label.empty() || labels_.count(label) != 0));
    return;
  }
  case 0x6220: {
    const std::string name = Counted(payload, at);
    answers = true;
    answer.push_back(text_.count(name) || numbers_.count(name) || bigNumbers_.count(name) || byteVars_.count(name)
                         ? 1
                         : 0);
    return;
  }
  case 0x1428:
  case 0x1426: {
    const std::string name = Counted(payload, at);
    auto& store = frame.cls == 0x28 ? text_ : byteVars_;
    answers = true;
    // An unknown name answers as an empty text, 00 00; the count check keeps the lookup from
    // creating it.
    PutCounted(answer, store.count(name) ? store[name] : "");
    return;
  }
  case 0x1228:
  case 0x1226: {
    const std::string name = Counted(payload, at);
    (frame.cls == 0x28 ? text_ : byteVars_)[name] = Counted(payload, at);
    ack(true);
    return;
  }
  case 0x1424: {
    const std::string name = Counted(payload, at);
    answers = true;
    // A negative number goes out in two's complement, -2 as FE FF; the cast to int16_t in the set
    // command turns it back. An unknown name answers 0.
    Put16(answer, static_cast<std::uint16_t>(numbers_[name]));
    return;
  }
  case 0x1224: {
    const std::string name = Counted(payload, at);
    numbers_[name] = static_cast<std::int16_t>(Le16(payload, at));
    ack(true);
    return;
  }
  case 0x1425: {
    const std::string name = Counted(payload, at);
    answers = true;
    const auto v = static_cast<std::uint32_t>(bigNumbers_[name]);
    // Low half first, matching the order in which Le32 reads the value when it is set.
    Put16(answer, v);
    Put16(answer, v >> 16);
    return;
  }
  case 0x1225: {
    const std::string name = Counted(payload, at);
    bigNumbers_[name] = static_cast<std::int32_t>(Le32(payload, at));
    ack(true);
    return;
  }
  case 0x0EE2:
    answers = true;
    // Sent as it was set, without a count; an empty one sends no bytes but still counts as an
    // answer.
    answer = cardIssuer_;
    return;
  default:
    return;  // Pre-download, Send to pad port and anything unknown: no answer
  }
}

// This and the other setters lock because the pad's thread reads the same state while it handles a
// frame.
void SimulatedPad::SetModel(std::uint16_t model) {
  std::lock_guard lock(mutex_);
  model_ = model;
}

void SimulatedPad::SetTextVariable(const std::string& name, const std::string& value) {
  std::lock_guard lock(mutex_);
  text_[name] = value;
}

void SimulatedPad::SetAddress(const std::string& address) {
  std::lock_guard lock(mutex_);
  address_ = address;
}

void SimulatedPad::AddLabel(const std::string& label) {
  std::lock_guard lock(mutex_);
  labels_.insert(label);
}

void SimulatedPad::AddScript(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Creates an empty script if the name is new, which is enough for the run command to find it; a
  // script already downloaded keeps its bytes.
  scripts_[name];
}

void SimulatedPad::SetCardIssuerAnswer(PadWire answer) {
  std::lock_guard lock(mutex_);
  cardIssuer_ = std::move(answer);
}

std::map<std::string, std::string> SimulatedPad::TextVariables() {
  std::lock_guard lock(mutex_);
  return text_;
}

std::map<std::string, PadWire> SimulatedPad::Scripts() {
  std::lock_guard lock(mutex_);
  return scripts_;
}

std::map<int, PadWire> SimulatedPad::ImageSlots() {
  std::lock_guard lock(mutex_);
  return slots_;
}

// While silent, the pad still handles and records frames; it only withholds the answers, which
// then do not count for WaitForAnswers.
void SimulatedPad::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void SimulatedPad::SetAck(std::optional<std::uint8_t> ack) {
  std::lock_guard lock(mutex_);
  ack_ = ack;
}

void SimulatedPad::SetFirmwareAnswer(std::optional<std::uint8_t> answer) {
  std::lock_guard lock(mutex_);
  firmwareAnswer_ = answer;
}

void SimulatedPad::CutNextAnswer(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  cut_ = bytes;
}

void SimulatedPad::SplitNextAnswer(std::size_t firstBytes) {
  std::lock_guard lock(mutex_);
  split_ = firstBytes;
}

std::vector<PadFrameSeen> SimulatedPad::Frames() {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::vector<PadDisplayAction> SimulatedPad::Display() {
  std::lock_guard lock(mutex_);
  return display_;
}

// The raw bytes of all connections in order of arrival, including those of unfinished or malformed
// frames.
PadWire SimulatedPad::Received() {
  std::lock_guard lock(mutex_);
  return received_;
}

// `count` is the total since the pad started, not the number of new frames, so it returns at once
// if they are already there; false after 20 seconds.
bool SimulatedPad::WaitForFrames(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return frames_.size() >= count; });
}

// True means the bytes taken so far have been dealt with, though the start of an unfinished frame
// may still wait for its rest.
bool SimulatedPad::Idle() {
  // Under the lock that accepting and taking bytes hold while they start, a
  // byte is either still queued (at the listener or the connection) or the
  // pad is busy with it.
  std::lock_guard lock(mutex_);
  pollfd p[2] = {{listener_, POLLIN, 0}, {client_, POLLIN, 0}};
  if (::poll(p, client_ >= 0 ? 2 : 1, 0) > 0 && ((p[0].revents & POLLIN) || (p[1].revents & POLLIN))) {
    return false;
  }
  return !busy_;
}

bool SimulatedPad::WaitForAnswers(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return answersSent_ >= count; });
}

} // namespace vx::peers
