/*
 * Builds the run's file writing, terminal output and signal holding. File errors become a Failure
 * worded from errno, while VisibleLines gathers characters in line_ until a newline or a flush
 * passes them through Emit.
 */
#include "run_common.h"

#include "check.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace add {

std::string Quoted(const std::string& s) { return "«" + s + "»"; }

std::string Errno() { return std::strerror(errno); }

std::string Mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " МиБ"; }

void WriteNewFile(const std::string& path, std::string_view bytes) {
  FileHandle file = CreateNewFile(path);
  if (!file) throw Failure{"не удаётся создать " + Quoted(path) + ": " + Errno()};
  if (!WriteFully(file, bytes) || !SyncAndClose(std::move(file))) {
    // Taken before unlink, which may overwrite errno.
    const std::string why = Errno();
    ::unlink(path.c_str());
    throw Failure{"не удаётся записать " + Quoted(path) + ": " + why};
  }
}

VisibleLines::int_type VisibleLines::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  line_ += traits_type::to_char_type(c);
  if (line_.back() == '\n') Emit();
  return c;
}

int VisibleLines::sync() {
  Emit();
  to_.flush();
  return 0;
}

// Filters the text between progress sequences and copies the sequences raw: "a\r\033[Kb\n" goes
// out as a, the sequence, b, newline. A sequence split by a flush is not recognised.
void VisibleLines::Emit() {
  static const std::string kProgress = "\r\033[K";
  const bool broken = !line_.empty() && line_.back() == '\n';
  if (broken) line_.pop_back();
  for (std::size_t at = 0;;) {
    const std::size_t token = line_.find(kProgress, at);
    to_ << VisibleText(std::string_view(line_).substr(at, token == std::string::npos ? std::string::npos : token - at));
    if (token == std::string::npos) break;
    to_ << kProgress;
    at = token + kProgress.size();
  }
  if (broken) to_ << '\n';
  line_.clear();
}

SignalsHeld::SignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

// Puts back the earlier mask instead of unblocking, so nested holders work; a signal that arrived
// meanwhile is delivered once unblocked.
SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace add
