#pragma once
// The generator's source of randomness: one seeded engine, so a seed reproduces the content.
// Cheap to seed, so that every heat and every sample can draw from a source of its own.

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

// xoshiro256** seeded through SplitMix64: a small, fast engine of 64-bit values.
class Xoshiro256 {
 public:
  using result_type = std::uint64_t;
  explicit Xoshiro256(std::uint64_t seed) {
    for (auto& word : state_) {
      seed += 0x9E3779B97F4A7C15ULL;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      word = z ^ (z >> 31);
    }
  }
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
  result_type operator()() {
    const std::uint64_t result = Rotate(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotate(state_[3], 45);
    return result;
  }

 private:
  static std::uint64_t Rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t state_[4];
};

class DemoRandom {
 public:
  explicit DemoRandom(std::uint64_t seed) : engine_(seed) {}

  // An integer from low to high, both included.
  long long Int(long long low, long long high) {
    return std::uniform_int_distribution<long long>(low, high)(engine_);
  }
  // A value from low to high, rounded to the given number of decimals.
  double Real(double low, double high, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(std::uniform_real_distribution<double>(low, high)(engine_) * scale) / scale;
  }
  // True with the given probability.
  bool Chance(double probability) { return std::bernoulli_distribution(probability)(engine_); }
  // 64 random bits: the seed of a second, independent source.
  std::uint64_t Bits() { return engine_(); }

 private:
  Xoshiro256 engine_;
};
