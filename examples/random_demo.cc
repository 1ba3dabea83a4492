/*
 * Draws from two generators: one with a fixed seed for the die rolls, and one with fresh entropy
 * for nearly everything else, so most of the output changes from run to run. The samples go
 * through single-call distributions, a reusable weighted distribution and a standard algorithm,
 * which all accept the same generator.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "demo.h"
#include "zelk/random/distributions.h"
#include "zelk/random/random.h"
#include "zelk/random/seed_sequences.h"

ZELK_DEMO(random, "Random bits and distributions") {
  // A generator seeded from the entropy pool: different on every run.
  zelk::BitGen gen;
  std::cout << "fresh BitGen: " << std::hex << gen() << std::dec << "\n";

  // A reproducible one: the same rolls on every run and host.
  std::seed_seq seq{2025, 12, 25};
  zelk::BitGen repeatable(seq);
  std::cout << "die rolls:";
  for (int i = 0; i < 10; ++i) {
    // The closed interval makes both 1 and 6 possible results.
    std::cout << ' ' << zelk::Uniform(zelk::IntervalClosed, repeatable, 1, 6);
  }
  std::cout << "\n";

  std::cout << "Uniform(gen, 0.0, 1.0) = " << zelk::Uniform(gen, 0.0, 1.0)
            << ", open interval (0, 1): " << zelk::Uniform(zelk::IntervalOpen, gen, 0.0, 1.0)
            << "\n";

  // A histogram of 10000 standard normal values.
  std::map<int, int> histogram;
  for (int i = 0; i < 10000; ++i) {
    // Bin k holds the values from k up to but not including k + 1. Without floor the cast would
    // round toward zero and put -0.5 in bin 0 together with 0.5.
    ++histogram[static_cast<int>(std::floor(zelk::Gaussian(gen, 0.0, 1.0)))];
  }
  std::cout << "Gaussian(0, 1), 10000 values by unit bins:\n";
  for (const auto& [bin, count] : histogram) {
    // Leaves out the sparse tails. The bars use one mark per 100 values, so a count of 3413 draws
    // 34.
    if (count < 20) continue;
    std::cout << "  " << std::setw(3) << bin << " " << std::string(count / 100, '#') << " " << count
              << "\n";
  }

  std::cout << "Bernoulli(0.25) x20: ";
  for (int i = 0; i < 20; ++i) std::cout << (zelk::Bernoulli(gen, 0.25) ? '1' : '0');
  std::cout << "\nPoisson(4.5): " << zelk::Poisson<int>(gen, 4.5)
            << ", Exponential(2): " << zelk::Exponential(gen, 2.0)
            << ", Beta(2, 5): " << zelk::Beta(gen, 2.0, 5.0)
            << ", Zipf(100): " << zelk::Zipf<int>(gen, 100)
            << ", LogUniform(0, 1e6): " << zelk::LogUniform<int>(gen, 0, 1000000) << "\n";

  // The weights add up to 10, so index 5, face 6, should get about 3000 of the 6000 rolls and the
  // others about 600 each.
  zelk::discrete_distribution<int> loaded({1, 1, 1, 1, 1, 5});
  std::vector<int> faces(6);
  for (int i = 0; i < 6000; ++i) ++faces[loaded(gen)];
  std::cout << "a die loaded on 6, 6000 rolls:";
  for (int f : faces) std::cout << ' ' << f;
  std::cout << "\n";

  std::vector<int> cards(10);
  std::iota(cards.begin(), cards.end(), 1);
  std::shuffle(cards.begin(), cards.end(), gen);
  std::cout << "shuffled:";
  for (int c : cards) std::cout << ' ' << c;
  std::cout << "\n";

  // Seed any standard engine with fresh entropy.
  zelk::SeedSeq fresh = zelk::MakeSeedSeq();
  // The engine's constructor takes the seed sequence by non-const reference, so it needs a named
  // object, not a temporary.
  std::mt19937 mt(fresh);
  std::cout << "std::mt19937 seeded by MakeSeedSeq(): " << mt() << "\n";
}
