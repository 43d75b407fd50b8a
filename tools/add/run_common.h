// What every part of a tvshelf-add run shares: its error type, the caps on
// what it reads whole, names in messages, new files written through the
// platform's file functions, its output made harmless to the terminal, and
// the signals held while files are put into place.
#pragma once

#include <signal.h>

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "catalogue/catalogue_names.h"
#include "platform/files.h"
#include "platform/files_posix.h"
#include "platform/picture.h"

namespace add {

// The list of series, as the file system names it (UTF-8).
inline const std::string kListFile = NativeFileName(SeriesListFile);

// "«s»", the quotes every message puts around names.
std::string Quoted(const std::string& s);

// The text of the current errno.
std::string Errno();

// An error of the run: the message (Russian) that ends it with status 2.
struct Failure {
  std::string message;
};

// Caps on what is read whole. A sidecar holds one paragraph; a poster is
// refused by the picture decoder beyond its byte cap anyway; settings files
// have the cap the viewer and the checker read them with.
inline constexpr std::size_t kMaxSidecarBytes = std::size_t(1) << 20;
inline constexpr std::size_t kMaxPosterBytes = std::size_t(kMaxPictureBytes);
inline constexpr std::size_t kMaxPlanBytes = 64 * 1024;

// "N МиБ" for a size in bytes (rounded down).
std::string Mebibytes(std::size_t bytes);

// Writes a new file in full and flushes it to the disk; the file must not
// exist. It gets the modes the umask leaves of 0666. Errors: the file is
// removed (when this made it) and a Failure thrown.
void WriteNewFile(const std::string& path, std::string_view bytes);

// Shows what is written through it on `to` as VisibleText does, a line at a
// time (and what is flushed before a line ends), so that no name or text
// read from a file acts on the terminal; line breaks stay, and so does the
// progress line's own "\r\033[K". What is left is written when it ends.
class VisibleLines : public std::streambuf {
 public:
  explicit VisibleLines(std::ostream& to) : to_(to) {}
  ~VisibleLines() override { sync(); }
  VisibleLines(const VisibleLines&) = delete;
  VisibleLines& operator=(const VisibleLines&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  void Emit();

  std::ostream& to_;
  std::string line_;
};

// The signals that would end the program, held back while files are renamed
// into place, so that the catalogue is never left half changed.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace add
