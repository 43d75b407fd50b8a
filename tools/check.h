// The catalogue checker: reads a catalogue with the viewer's own code and
// lists what the viewer will silently skip, show wrongly or leave empty, and
// the two commands that show a settings file as the viewer reads it.
#pragma once

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct Problem {
  std::string file;     // relative to the catalogue's folder, as the file system names it
  int line = 0;         // from 1; 0 when the problem has no line
  std::string kind;     // a short fixed code, such as "title-gap"
  std::string message;  // what the viewer will do because of it, in Russian (UTF-8)
  long more = 0;        // a line standing for problems of its kind not listed: how many
};

// Thrown by CheckCatalogue when a file could not be read in full (memory ran
// out, a read failed): the check stops rather than report what it cannot
// know. what() says which file, in Russian (UTF-8).
struct CheckFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Checks the catalogue "film/" under the working directory. Reads only,
// but for a file made under a fresh name and deleted at once, which tells
// whether the folder takes the viewer's pages ("folder-read-only", last).
// Passes each problem to `report` as soon as the file or series it belongs
// to is checked, so that the report is never held whole: each file's
// problems together, in line order, the series list's first, then each
// series' files in list order, last what film/ holds that no list line leads
// to (what an interrupted tvshelf-add left, series the list does not name),
// in name order. Of one kind in one file at most 20 are passed;
// a last one of that kind (`more` > 0) counts the rest. Returns the number of
// problems, counted ones included. Throws CheckFailed, or std::bad_alloc,
// when the check cannot be finished; what was passed before stands.
long CheckCatalogue(const std::function<void(const Problem&)>& report);

// The same, the problems collected in order.
std::vector<Problem> CheckCatalogue();

// One line of the report: "file:line: message [kind]" (no line number when
// there is none), without a line break. Control characters of the file name
// and message are shown as \xNN (C1 controls as \u00NN), so that nothing read
// from a catalogue acts on the terminal.
std::string FormatProblem(const Problem& problem);

// UTF-8 text as it may be shown on a terminal: control characters as \xNN,
// C1 controls as \u00NN, and the characters that reorder or break what
// follows them (bidirectional marks, embeddings and isolates, U+2028, U+2029)
// as \uNNNN, so that nothing read from a file or a file name acts on the
// terminal or hides what is printed after it.
std::string VisibleText(std::string_view utf8);

// "tvshelf-check dump [--raw] FILE": one line per entry of the file, in file
// order: "[name]", "key=value" with the value as the viewer reads it, or ";".
// Without `raw` the Windows-1251 text is shown as UTF-8, control characters
// as FormatProblem shows them (names and keys of a
// file that begins with the UTF-8 mark are UTF-8 already and shown as they
// are). `file` is a file-system name. Returns the exit status: 0, or 2 when
// the file cannot be opened.
int DumpCommand(const std::string& file, bool raw, std::ostream& out);

// "tvshelf-check get [--raw] FILE GROUP KEY": opens the file, selects GROUP,
// reads KEY with an empty default and prints the value and a line break.
// Without `raw` GROUP and KEY are taken from UTF-8 to Windows-1251 and the
// value is shown as UTF-8. Returns 0 when the group was selected (or GROUP is
// empty), 1 when it is missing, 2 when the file cannot be opened.
int GetCommand(const std::string& file, const std::string& group, const std::string& key, bool raw,
               std::ostream& out);
