// Regular expressions over byte strings (PCRE2, 8-bit code units, no UTF).
#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// Owns one compiled pattern together with the match data and match context its
// searches use, and releases all of them. JIT-compiled when the library offers
// it; every search runs under a match limit, so no subject can make a single
// search run for long.
class CompiledPattern {
 public:
  // Searches stop with an error after this many steps of the matcher.
  static constexpr std::uint32_t kDefaultMatchLimit = 20'000'000;

  // Compiles `pattern` with the given PCRE2 options. An invalid object (false)
  // when the pattern does not compile.
  CompiledPattern(std::string_view pattern, std::uint32_t options,
                  std::uint32_t match_limit = kDefaultMatchLimit);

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
