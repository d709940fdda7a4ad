// Deterministic random and mutated input for fuzz tests of readers.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::testing {

class Mutator {
public:
    using Bytes = std::vector<uint8_t>;

    explicit Mutator(uint32_t seed) : rng_(seed) {}
    size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    uint8_t byte() { return static_cast<uint8_t>(below(256)); }
    Bytes random(size_t max) {
        Bytes b(below(max + 1));
        for (auto& x : b) x = byte();
        return b;
    }
    // Flips, inserts, deletes, truncates and splices interesting bytes.
    Bytes mutate(Bytes b) {
        static const char interesting[] = {0, 1, 3, 0x7f, '\x80', '\xff', '$', '\r', '\n', ':', ';', '=', ',', ' '};
        return mutate(std::move(b), std::string_view(interesting, sizeof interesting), false);
    }
    // The same with the reader's own interesting bytes; `repeats` also
    // repeats slices of the input (deep nesting, long runs).
    Bytes mutate(Bytes b, std::string_view interesting, bool repeats) {
        auto pick = [&] { return static_cast<uint8_t>(interesting[below(interesting.size())]); };
        size_t n = 1 + below(8);
        for (size_t i = 0; i < n; ++i) {
            switch (below(repeats ? 7 : 6)) {
            case 0: if (!b.empty()) b[below(b.size())] ^= static_cast<uint8_t>(1u << below(8)); break;
            case 1: b.insert(b.begin() + below(b.size() + 1), pick()); break;
            case 2: if (!b.empty()) b.erase(b.begin() + below(b.size())); break;
            case 3: b.resize(below(b.size() + 1)); break;
            case 4: if (!b.empty()) b[below(b.size())] = pick(); break;
            case 5: { auto r = random(16); b.insert(b.begin() + below(b.size() + 1), r.begin(), r.end()); break; }
            case 6: if (!b.empty()) {
                size_t from = below(b.size()), len = 1 + below(std::min<size_t>(64, b.size() - from));
                Bytes slice(b.begin() + from, b.begin() + from + len);
                for (size_t k = below(32); k > 0; --k) b.insert(b.begin() + from, slice.begin(), slice.end());
            } break;
            }
        }
        return b;
    }

private:
    std::mt19937 rng_;
};

// Wall-clock time a fuzz loop may take. Its inputs come in a fixed order, so
// a loop that stops when the time is spent checks a prefix of the same
// inputs: a loaded machine checks fewer of them instead of running into the
// test's time-out; an idle one checks them all well within it.
//   for (int iter = 0; iter < 30000 && budget.left(); ++iter)
class Budget {
public:
    explicit Budget(std::chrono::seconds limit) : end_(std::chrono::steady_clock::now() + limit) {}
    bool left() const { return std::chrono::steady_clock::now() < end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

inline Mutator::Bytes bytes_of(std::string_view s) { return Mutator::Bytes(s.begin(), s.end()); }
inline std::string text_of(const Mutator::Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace tarvo::testing
