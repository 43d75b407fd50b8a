// Regular expressions over byte strings (PCRE2, 8-bit code units, no UTF).
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// What a series of searches may spend together: a time and a number of
// matcher steps (a step is one item of the pattern tried at one place). Once
// either is used up the budget stays spent, and every search under it fails.
class SearchBudget {
 public:
  SearchBudget(std::chrono::steady_clock::duration time, std::uint64_t steps)
      : deadline_(std::chrono::steady_clock::now() + time), steps_left_(steps) {}

  // Takes one step; false once the budget is spent. The clock is read every
  // 1024 steps, so a step costs next to nothing.
  bool Step() {
    if (spent_) return false;
    if (steps_left_ == 0) return Spend();
    --steps_left_;
    if ((++taken_ & 1023) == 0 && std::chrono::steady_clock::now() >= deadline_) return Spend();
    return true;
  }
  // True once the budget is used up; also checks the clock.
  bool Spent() {
    if (!spent_ && std::chrono::steady_clock::now() >= deadline_) spent_ = true;
    return spent_;
  }

 private:
  bool Spend() {
    spent_ = true;
    return false;
  }

  std::chrono::steady_clock::time_point deadline_;
  std::uint64_t steps_left_;
  std::uint64_t taken_ = 0;
  bool spent_ = false;
};

// Owns one compiled pattern together with the match data and match context its
// searches use, and releases all of them. JIT-compiled when the library offers
// it. Every search runs under a match limit and limits on its backtracking
// depth and memory, so no subject can make a single search run for long or
// grow without end; a search also starts over at each place of the subject,
// so a pattern given a SearchBudget also stops all of them, once it is spent.
class CompiledPattern {
 public:
  // Searches stop with an error after this many steps of the matcher.
  static constexpr std::uint32_t kDefaultMatchLimit = 20'000'000;
  // Nesting of backtracking points, and the memory for them (in KiB), of the
  // interpreter; the JIT matcher is held by its stack's size instead.
  static constexpr std::uint32_t kDepthLimit = 250'000;
  static constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;

  // Compiles `pattern` with the given PCRE2 options. An invalid object (false)
  // when the pattern does not compile. With a budget, which must outlive the
  // object, every step of every search takes from it, and a search fails with
  // Error once it is spent; matches are the same as without it.
  CompiledPattern(std::string_view pattern, std::uint32_t options,
                  std::uint32_t match_limit = kDefaultMatchLimit, SearchBudget* budget = nullptr);

  explicit operator bool() const { return code_ != nullptr; }

  enum class Result { Match, NoMatch, Error };

  // Finds the leftmost match in `subject` that starts at or after `start`.
  // On Match, [*begin, *end) is the whole matched text. Error covers a hit
  // limit and every other failure of the matcher; an invalid object gives it.
  Result Find(std::string_view subject, std::size_t start, std::size_t* begin,
              std::size_t* end);

 private:
  struct CodeFree {
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
  };
  struct DataFree {
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
  };
  struct ContextFree {
    void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
  };
  struct StackFree {
    void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
  };

  std::unique_ptr<pcre2_code, CodeFree> code_;
  std::unique_ptr<pcre2_match_data, DataFree> data_;
  std::unique_ptr<pcre2_match_context, ContextFree> context_;
  std::unique_ptr<pcre2_jit_stack, StackFree> stack_;
};
