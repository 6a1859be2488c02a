#pragma once
// One fuzz target per parser of outside bytes. A target file defines its entry with
//
//   TARVIC_FUZZ_TARGET("hex_stream") { ... use data, size ...; return 0; }
//
// Built with libFuzzer (CMake option TARVIC_FUZZ) the entry is LLVMFuzzerTestOneInput of its
// own program; in every other build the entries register themselves in one replay program,
// which runs each target over its seed files as a plain test.
#include <cstddef>
#include <cstdint>

#include "tarvic_core/logger/zq_logger.hpp"

namespace tarvic_core::fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);
bool register_target(const char* name, Entry entry);

// Log lines cost more than the parsing and say nothing here.
inline void quiet_logger() {
  static const bool quiet = [] {
    Logger::instance().set_state(Logger::STATE_OFF);
    return true;
  }();
  (void)quiet;
}

}  // namespace tarvic_core::fuzz

#ifdef TARVIC_FUZZ_LIBFUZZER
#define TARVIC_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#else
#define TARVIC_FUZZ_TARGET(name)                                                                       \
  static int tarvic_fuzz_entry(const std::uint8_t* data, std::size_t size);                           \
  [[maybe_unused]] static const bool tarvic_fuzz_registered =                                          \
      ::tarvic_core::fuzz::register_target(name, tarvic_fuzz_entry);                                   \
  static int tarvic_fuzz_entry(const std::uint8_t* data, std::size_t size)
#endif
