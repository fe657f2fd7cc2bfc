#include "common/patterns.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/format.h>
#include <pcre2.h>
#include <re2/re2.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace cddl {

// One pattern, compiled by the first engine that accepts it. Immutable once
// built: RE2 objects may be shared across threads, and the PCRE2 code is
// only read by pcre2_match (match data and JIT stack are per thread).
class CompiledPattern {
 public:
  explicit CompiledPattern(std::string_view pattern) {
    // RE2's default options are the Perl-like syntax we want: leftmost-first,
    // "." stops at a line feed, ^ and $ only at the ends of the text, Perl
    // classes, non-greedy repetition and inline flags.
    RE2::Options options;
    options.set_log_errors(false);
    auto re2 = std::make_unique<RE2>(
        re2::StringPiece(pattern.data(), pattern.size()), options);
    if (re2->ok()) {
      re2_ = std::move(re2);
      return;
    }
    compilePcre2(pattern);
  }

  ~CompiledPattern() {
    if (pcre2_ != nullptr) pcre2_code_free(pcre2_);
  }

  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;

  bool Match(std::string_view text) const {
    if (re2_ != nullptr)
      return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re2_);
    if (pcre2_ != nullptr) return matchPcre2(text);
    return false;
  }

  const std::optional<std::string>& Error() const { return error_; }

 private:
  // The backtracking engine, standing in for the .NET syntax with no
  // options: no multiline, no single-line, case-sensitive. UTF mode and
  // Unicode properties because .NET matches characters, not bytes, and its
  // \d, \w and \b are Unicode-aware; catalog names that are not valid UTF-8
  // still match byte-wise instead of failing.
  void compilePcre2(std::string_view pattern) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    // The library's build default could be another newline convention;
    // .NET's "." and "$" know only the line feed.
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                           pattern.size(),
                           PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF,
                           &code, &offset, context);
    pcre2_compile_context_free(context);
    if (pcre2_ == nullptr) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(code, message, sizeof message);
      error_ = fmt::format("{} at offset {}",
                           reinterpret_cast<const char*>(message), offset);
      return;
    }
    // Without JIT support pcre2_match interprets the pattern; same results.
    pcre2_jit_compile(pcre2_, PCRE2_JIT_COMPLETE);
  }

  bool matchPcre2(std::string_view text) const {
    struct PerThread {
      pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
      pcre2_match_context* context = pcre2_match_context_create(nullptr);
      // Deeply backtracking patterns outgrow the default 32 KiB JIT stack.
      pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 4 << 20, nullptr);
      PerThread() { pcre2_jit_stack_assign(context, nullptr, stack); }
      ~PerThread() {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
      }
    };
    thread_local PerThread state;
    int rc = pcre2_match(pcre2_, reinterpret_cast<PCRE2_SPTR>(text.data()),
                         text.size(), 0, 0, state.data, state.context);
    // rc 0 means a match with too small an ovector, which is all we ask.
    // Negative codes other than no-match are matching errors (match or
    // depth limit, JIT stack): deliberately no match, not a failure.
    return rc >= 0;
  }

  std::unique_ptr<RE2> re2_;
  pcre2_code* pcre2_ = nullptr;
  std::optional<std::string> error_;
};

namespace {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

class PatternCache {
 public:
  const CompiledPattern& Get(std::string_view pattern) {
    std::lock_guard lock(mutex_);
    auto found = patterns_.find(pattern);
    if (found != patterns_.end()) return *found->second;
    auto [at, inserted] = patterns_.emplace(
        std::string(pattern), std::make_unique<CompiledPattern>(pattern));
    return *at->second;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<CompiledPattern>, TextHash,
                     std::equal_to<>>
      patterns_;
};

PatternCache& Cache() {
  // Never destroyed: references handed out stay valid until exit.
  static PatternCache* cache = new PatternCache;
  return *cache;
}

}  // namespace

const CompiledPattern& CompilePattern(std::string_view pattern) {
  return Cache().Get(pattern);
}

bool MatchPattern(const CompiledPattern& pattern, std::string_view text) {
  return pattern.Match(text);
}

bool RegMatchString(std::string_view pattern, std::string_view text) {
  return CompilePattern(pattern).Match(text);
}

std::optional<std::string> PatternError(std::string_view pattern) {
  return CompilePattern(pattern).Error();
}

std::string AnyOfPattern(const std::vector<std::string_view>& texts) {
  std::string out;
  if (texts.size() > 1) out += '(';
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += '|';
    for (char c : texts[i]) {
      if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
  }
  if (texts.size() > 1) out += ')';
  return out;
}

}  // namespace cddl
