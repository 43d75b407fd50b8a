// The text files beside an episode that give its title and description.
#pragma once

#include <string>
#include <string_view>

// A sidecar text: title (from a first line "Название: ..." or "Title: ..."),
// and the first paragraph after it joined into one line. UTF-16 when the
// bytes start with its mark, UTF-8 (with or without its mark) when they are
// valid UTF-8, else Windows-1251; the result is UTF-8.
struct Sidecar {
  std::string title;
  std::string description;
};
Sidecar ParseSidecar(std::string_view bytes);
