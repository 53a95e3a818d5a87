// The I/O floor under the walking programs: what the same reads cost with
// nothing but the reads.
//
//   bench_read_floor sequential FILE...      reads each file once, front to back,
//                                            in 64 KiB requests
//   bench_read_floor random FILE N [LEN]     N reads of LEN bytes (default 316, one
//                                            section) at the records 1..N of FILE in a
//                                            scattered order, each record once
//
// Files are opened through the suite's Env, so the reads are the same
// positioned reads the engine makes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace {

[[noreturn]] void Fail(const char* what, const char* name) {
  std::fprintf(stderr, "%s: %s\n", what, name);
  std::exit(1);
}

std::unique_ptr<platform::File> Open(const char* name) {
  std::unique_ptr<platform::File> file;
  if (platform::CurrentEnv()->OpenFile(name, platform::OpenAccess::kReadOnly, &file) !=
      platform::kDosOk) {
    Fail("cannot open", name);
  }
  return file;
}

uint64_t Sequential(const char* name) {
  std::unique_ptr<platform::File> file = Open(name);
  std::vector<uint8_t> buffer(65536);
  uint64_t offset = 0, sum = 0;
  for (;;) {
    std::size_t done = 0;
    if (file->ReadAt(offset, buffer.data(), buffer.size(), &done) != platform::kDosOk) {
      Fail("read failed", name);
    }
    if (done == 0) break;
    sum += buffer[0] + buffer[done - 1];
    offset += done;
  }
  return sum;
}

uint64_t Random(const char* name, uint32_t count, uint32_t length) {
  std::unique_ptr<platform::File> file = Open(name);
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 1u);
  std::shuffle(order.begin(), order.end(), std::mt19937(12345));
  std::vector<uint8_t> buffer(length);
  uint64_t sum = 0;
  for (uint32_t record : order) {
    std::size_t done = 0;
    if (file->ReadAt(uint64_t{record} * length, buffer.data(), length, &done) != platform::kDosOk) {
      Fail("read failed", name);
    }
    if (done > 0) sum += buffer[0];
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string_view(argv[1]) == "sequential") {
    uint64_t sum = 0;
    for (int i = 2; i < argc; ++i) sum += Sequential(argv[i]);
    std::printf("checksum %llu\n", static_cast<unsigned long long>(sum));
    return 0;
  }
  if ((argc == 4 || argc == 5) && std::string_view(argv[1]) == "random") {
    const auto count = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const auto length =
        argc == 5 ? static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)) : 316u;
    if (length == 0) Fail("bad length", argv[4]);
    std::printf("checksum %llu\n", static_cast<unsigned long long>(Random(argv[2], count, length)));
    return 0;
  }
  std::fprintf(stderr, "usage: bench_read_floor sequential FILE... | random FILE N [LEN]\n");
  return 2;
}
