// Helpers the signature writers share: files created anew through the
// Windows path mapping, little-endian fields, and a holder that puts a
// signature's scales back.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "pad/SigImage.h"
#include "platform/files/CRuntime.h"

namespace vx::pad::detail {

using Bytes = std::vector<std::uint8_t>;

struct FileCloser {
  void operator()(files::CrtFile* f) const { files::fclose(f); }
};
using OpenFile = std::unique_ptr<files::CrtFile, FileCloser>;

inline OpenFile CreateFile(std::string_view fileName) {
  return OpenFile(files::fopen(fileName, "wb"));
}

// True when every byte went.
inline bool WriteBytes(files::CrtFile* f, const Bytes& b) {
  return b.empty() || files::fwrite(b.data(), 1, b.size(), f) == b.size();
}

// Closes the file; `result` when the close succeeded too, else 0.
inline int CloseFile(OpenFile f, int result) {
  return files::fclose(f.release()) == 0 ? result : 0;
}

inline int WriteNewFile(std::string_view fileName, const Bytes& bytes) {
  OpenFile f = CreateFile(fileName);
  if (!f) return 0;
  const bool ok = WriteBytes(f.get(), bytes);
  return CloseFile(std::move(f), ok ? 1 : 0);
}

inline void Put16(Bytes& b, std::int64_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void Put32(Bytes& b, std::int64_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, (v >> 16) & 0xFFFF);
}

// The signature's scales, put back when the holder goes.
class SavedScales {
 public:
  explicit SavedScales(SigImage* sig)
      : sig_(sig),
        v_{sig->xScaleNumerator, sig->xScaleDenominator, sig->yScaleNumerator,
           sig->yScaleDenominator} {}
  ~SavedScales() {
    sig_->xScaleNumerator = v_[0];
    sig_->xScaleDenominator = v_[1];
    sig_->yScaleNumerator = v_[2];
    sig_->yScaleDenominator = v_[3];
  }
  void MakeAbsolute() {
    sig_->xScaleNumerator = std::abs(v_[0]);
    sig_->xScaleDenominator = std::abs(v_[1]);
    sig_->yScaleNumerator = std::abs(v_[2]);
    sig_->yScaleDenominator = std::abs(v_[3]);
  }
  SavedScales(const SavedScales&) = delete;
  SavedScales& operator=(const SavedScales&) = delete;

 private:
  SigImage* sig_;
  std::int32_t v_[4];
};

}  // namespace vx::pad::detail
