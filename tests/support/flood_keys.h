// Settings-file keys chosen to collide: names that an unkeyed FNV-1a hash of
// their lowered letters (the settings reader's hash before it was keyed)
// sends to one slot of any table of up to 2^32 slots, and random names of the
// same count and length to compare them with. Header-only, so that the
// benchmarks use the same lists as the tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace flood {

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kBlock = 6;  // letters per block

// The low 32 bits of FNV-1a's state after `text`, from `state`. They depend
// on the low 32 bits of the state only, so two blocks that agree here from
// one state agree from every state with those low bits.
inline std::uint32_t Fnv(std::uint64_t state, const std::string& text) {
  for (const char c : text) state = (state ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return static_cast<std::uint32_t>(state);
}

// 2^`blocks` distinct keys of kBlock * `blocks` lowercase letters and digits
// whose FNV-1a hashes share their low 32 bits: each key picks one of two
// colliding blocks at every step, found by a birthday search.
inline std::vector<std::string> CollidingKeys(int blocks, std::uint32_t seed = 1) {
  std::mt19937_64 random(seed);
  std::vector<std::pair<std::string, std::string>> pairs;
  std::uint64_t state = 14695981039346656037ULL;
  for (int b = 0; b < blocks; ++b) {
    std::unordered_map<std::uint32_t, std::string> seen;
    for (;;) {
      std::string block(kBlock, 'a');
      std::uint64_t bits = random();
      for (char& c : block) {
        c = kAlphabet[bits % 36];
        bits /= 36;
      }
      const std::uint32_t h = Fnv(state, block);
      const auto [it, fresh] = seen.emplace(h, block);
      if (fresh || it->second == block) continue;
      pairs.emplace_back(it->second, block);
      // Only the low 32 bits of the state carry on into the slot.
      state = h;
      break;
    }
  }
  std::vector<std::string> keys;
  keys.reserve(std::size_t{1} << blocks);
  for (std::uint32_t pick = 0; pick < (1u << blocks); ++pick) {
    std::string key;
    for (int b = 0; b < blocks; ++b) key += (pick >> b) & 1 ? pairs[b].second : pairs[b].first;
    keys.push_back(std::move(key));
  }
  return keys;
}

// `count` random keys of `length` lowercase letters and digits.
inline std::vector<std::string> RandomKeys(std::size_t count, std::size_t length, std::uint32_t seed = 2) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> letter(0, sizeof kAlphabet - 2);
  std::vector<std::string> keys(count, std::string(length, 'a'));
  for (std::string& key : keys)
    for (char& c : key) c = kAlphabet[letter(random)];
  return keys;
}

// A settings file of one group [g] holding `keys` with the values "v0",
// "v1", ... in order.
inline std::string GroupOf(const std::vector<std::string>& keys) {
  std::string text = "[g]\r\n";
  for (std::size_t i = 0; i < keys.size(); ++i) text += keys[i] + "=v" + std::to_string(i) + "\r\n";
  return text;
}

}  // namespace flood
