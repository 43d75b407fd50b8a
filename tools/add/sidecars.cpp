#include "sidecars.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "text_fit.h"

namespace {

// What follows "Название:" or "Title:" (in one of their usual cases, with
// blanks allowed before the word and the colon) on a line; empty when the
// line is not a title line.
std::optional<std::string_view> TitleLine(std::string_view line) {
  const std::string_view blanks = " \t\v\f";
  const std::size_t at = std::min(line.find_first_not_of(blanks), line.size());
  for (const std::string_view word : {"Название", "название", "НАЗВАНИЕ", "title", "Title", "TITLE"}) {
    if (!line.substr(at).starts_with(word)) continue;
    const std::size_t colon = line.find_first_not_of(blanks, at + word.size());
    if (colon != std::string_view::npos && line[colon] == ':') return line.substr(colon + 1);
  }
  return std::nullopt;
}

}  // namespace

Sidecar ParseSidecar(std::string_view raw) {
  const std::string text = DecodedText(raw);
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      lines.push_back(line);
      line.clear();
      if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  auto blank = [](const std::string& l) { return CollapseBlanks(l).empty(); };
  std::size_t k = 0;
  while (k < lines.size() && blank(lines[k])) ++k;
  Sidecar result;
  if (k < lines.size()) {
    if (const auto title = TitleLine(lines[k])) {
      result.title = CollapseBlanks(*title);
      ++k;
      while (k < lines.size() && blank(lines[k])) ++k;
    }
  }
  std::string paragraph;
  for (; k < lines.size() && !blank(lines[k]); ++k) paragraph += lines[k] + " ";
  result.description = CollapseBlanks(paragraph);
  return result;
}
