#pragma once
// The seed of a test that draws random moments (when to kill a writing process): a new one on
// every run, so that repeated runs try new moments, unless VEXLO_TEST_SEED names one to repeat a
// failed run. A test shows it with every failure through SeedTrace and records it as a property.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace vxtest {

inline std::uint64_t RunSeed() {
  if (const char* s = std::getenv("VEXLO_TEST_SEED"); s && *s) return std::strtoull(s, nullptr, 0);
  std::random_device rd;
  return (std::uint64_t{rd()} << 32) ^ rd();
}

inline std::string SeedNote(std::uint64_t seed) {
  return "random seed " + std::to_string(seed) + " (repeat with VEXLO_TEST_SEED=" + std::to_string(seed) + ")";
}

}  // namespace vxtest

// Draws the run's seed into the variable name, records it and adds it to every failure message
// of the enclosing scope.
#define VEXLO_SEED_TRACE(name)                                   \
  const std::uint64_t name = ::vxtest::RunSeed();                \
  ::testing::Test::RecordProperty("seed", std::to_string(name)); \
  SCOPED_TRACE(::vxtest::SeedNote(name))
