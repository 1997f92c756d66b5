// Small fixtures the signature tests share: owning pointers for signatures
// and rasters, points written as rows, and a fresh root whose "C:\" files
// are read back from the host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "pad/SigImage.h"
#include "pad/SigRender.h"
#include "platform/files/testing/FreshRootTest.h"

namespace vx::pad::testing {

using Bytes = std::vector<std::uint8_t>;

struct SigDeleter {
  void operator()(SigImage* sig) const { DestroySignature(sig); }
};
using SigPtr = std::unique_ptr<SigImage, SigDeleter>;

struct RasterDeleter {
  void operator()(SigRaster* r) const { FreeRaster(r); }
};
using RasterPtr = std::unique_ptr<SigRaster, RasterDeleter>;

struct Pt {
  int x, y, line;
  bool operator==(const Pt&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Pt& p) {
  return os << "(" << p.x << ", " << p.y << (p.line ? ", line)" : ", move)");
}

inline SigPtr MakeSig(std::int32_t w, std::int32_t h, std::int32_t hres, std::int32_t vres,
                      const std::vector<Pt>& pts) {
  SigPtr sig(CreateSignature(w, h, hres, vres));
  if (sig == nullptr) return sig;
  for (const Pt& p : pts) AddPoint(sig.get(), p.x, p.y, p.line);
  return sig;
}

class SigRootTest : public files::testing::FreshRootTest {
 protected:
  // The host file behind "C:\<name>".
  std::filesystem::path HostFile(const std::string& name) const {
    return root() / "drive_c" / name;
  }
  Bytes Read(const std::string& name) const {
    std::ifstream in(HostFile(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

}  // namespace vx::pad::testing
