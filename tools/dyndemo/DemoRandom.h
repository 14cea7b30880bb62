#pragma once
// The generator's source of randomness: one seeded engine, so a seed reproduces the content.

#include <cmath>
#include <cstdint>
#include <random>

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
  std::mt19937_64 engine_;
};
