#include "platform/regex.h"

namespace {

// The JIT matcher keeps its backtracking state on a stack of its own; the
// default one is small, so long subjects get one that may grow to this size.
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 8 * 1024 * 1024;

bool JitAvailable() {
  std::uint32_t jit = 0;
  return pcre2_config(PCRE2_CONFIG_JIT, &jit) >= 0 && jit == 1;
}

// Called before each item of the pattern is tried (the compiler puts a callout
// there); a negative answer ends the search with that value.
int TakeStep(pcre2_callout_block*, void* budget) {
  return static_cast<SearchBudget*>(budget)->Step() ? 0 : PCRE2_ERROR_CALLOUT;
}

}  // namespace

CompiledPattern::CompiledPattern(std::string_view pattern, std::uint32_t options,
                                 std::uint32_t match_limit, SearchBudget* budget) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  if (budget) options |= PCRE2_AUTO_CALLOUT;
  code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                            options, &error, &offset, nullptr));
  if (!code_) return;
  data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
  context_.reset(pcre2_match_context_create(nullptr));
  if (!data_ || !context_) {
    code_.reset();
    return;
  }
  pcre2_set_match_limit(context_.get(), match_limit);
  pcre2_set_depth_limit(context_.get(), kDepthLimit);
  pcre2_set_heap_limit(context_.get(), kHeapLimitKiB);
  if (budget) pcre2_set_callout(context_.get(), TakeStep, budget);
  if (JitAvailable() && pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) == 0) {
    stack_.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    if (stack_) pcre2_jit_stack_assign(context_.get(), nullptr, stack_.get());
  }
}

CompiledPattern::Result CompiledPattern::Find(std::string_view subject, std::size_t start,
                                              std::size_t* begin, std::size_t* end) {
  if (!code_ || start > subject.size()) return Result::Error;
  // An empty view may carry a null pointer, which PCRE2 refuses even with
  // length 0.
  static const char kEmpty = 0;
  const char* bytes = subject.data() != nullptr ? subject.data() : &kEmpty;
  const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(bytes), subject.size(),
                             start, 0, data_.get(), context_.get());
  if (rc == PCRE2_ERROR_NOMATCH) return Result::NoMatch;
  if (rc < 0) return Result::Error;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
  // \K in a lookaround can report a match that ends before it begins.
  if (ovector[1] < ovector[0]) return Result::Error;
  *begin = ovector[0];
  *end = ovector[1];
  return Result::Match;
}
