// SimulatedPad.h - the simulated signature pad: the device behind the pad's
// USB transport component, listening on a Unix socket.
//
// Exports: SimulatedPad, PadFrameSeen, PadDisplayAction.
//
// Model. The pad takes short frames [command][class][P 2][payload] and long
// ones [00][FF][command][class][P 4][payload], little-endian, and answers as
// its command table gives: its model number, a script store, variables of
// four kinds (text, number, big number, bytes), labels, image slots and a
// display (texts at their positions, clear, font, bells, tones, images).
// Per case a test scripts it to stay silent, to cut its next answer short,
// to send its next answer in two portions (the second on SendHeld), to
// answer every acknowledged command with a given byte, or to give no
// answer after a firmware download. Every frame and display action is
// recorded; tests wait on what the pad has seen (WaitForFrames).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vx::peers {

using PadWire = std::vector<std::uint8_t>;

struct PadFrameSeen {
  std::uint8_t command = 0;
  std::uint8_t cls = 0;
  bool isLong = false;
  PadWire bytes;  // the whole frame as it arrived
};

// kind: "text", "clear", "font", "bell", "tone", "object", "image".
struct PadDisplayAction {
  std::string kind;
  int x = 0;
  int y = 0;
  std::string text;
  int value = 0;
  int value2 = 0;
  bool operator==(const PadDisplayAction&) const = default;
};

class SimulatedPad {
public:
  // Listens on `socketPath` (replacing a stale socket file).
  explicit SimulatedPad(std::filesystem::path socketPath);
  ~SimulatedPad();
  SimulatedPad(const SimulatedPad&) = delete;
  SimulatedPad& operator=(const SimulatedPad&) = delete;

  // What the pad holds.
  void SetModel(std::uint16_t model);
  void AddLabel(const std::string& label);
  void AddScript(const std::string& name);
  void SetCardIssuerAnswer(PadWire answer);
  // What a running script holds in a text variable (OWNER, SAVED,
  // SIGPOINTS ...), and the text the address query answers.
  void SetTextVariable(const std::string& name, const std::string& value);
  void SetAddress(const std::string& address);
  std::map<std::string, std::string> TextVariables();
  std::map<std::string, PadWire> Scripts();
  std::map<int, PadWire> ImageSlots();

  // Scripting of its answers.
  void SetSilent(bool silent);
  void SetAck(std::optional<std::uint8_t> ack);  // none: the command's own result
  void SetFirmwareAnswer(std::optional<std::uint8_t> answer);  // none: no answer
  void CutNextAnswer(std::size_t bytes);
  void SplitNextAnswer(std::size_t firstBytes);
  void SendHeld();

  // What it has seen.
  std::vector<PadFrameSeen> Frames();
  std::vector<PadDisplayAction> Display();
  PadWire Received();
  // Waits until `count` frames have arrived; false (after a bound that only a
  // broken test reaches) when they do not.
  bool WaitForFrames(std::size_t count);
  // Waits until `count` answers have gone out whole (then they wait at the
  // component's end of the socket); false as above.
  bool WaitForAnswers(std::size_t count);
  // True when every byte sent to the pad so far has been taken and answered
  // (a test's clock moves on only then, so no answer is outrun).
  bool Idle();

private:
  void Serve();
  void Handle(const PadFrameSeen& frame, PadWire& answer, bool& answers);
  void Answer(int fd, PadWire answer);

  std::filesystem::path path_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int client_ = -1;

  std::uint16_t model_ = 510;
  std::set<std::string> labels_;
  std::map<std::string, PadWire> scripts_;
  std::map<std::string, std::string> text_;
  std::map<std::string, std::int16_t> numbers_;
  std::map<std::string, std::int32_t> bigNumbers_;
  std::map<std::string, std::string> byteVars_;
  std::map<int, PadWire> slots_;
  PadWire cardIssuer_;
  std::string address_ = "pad-address";
  bool silent_ = false;
  std::optional<std::uint8_t> ack_;
  std::optional<std::uint8_t> firmwareAnswer_ = 0;
  std::optional<std::size_t> cut_;
  std::optional<std::size_t> split_;
  PadWire held_;
  std::vector<PadFrameSeen> frames_;
  std::vector<PadDisplayAction> display_;
  PadWire received_;
  std::size_t answersSent_ = 0;
  std::atomic<bool> busy_{false};
};

} // namespace vx::peers
