// Text from outside that the catalogue cannot hold as it is: characters
// Windows-1251 lacks, sidecars saved as UTF-16, blanks to collapse, and
// texts compared as a person reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// UTF-8 text made to fit Windows-1251: every character it lacks becomes the
// closest text it holds. Letters with marks lose the marks ("é" -> "e"),
// compatibility forms become their plain letters ("ﬁ" -> "fi", "²" -> "2"),
// a few signs have a look-alike ("−" -> "-", "×" -> "x", "≈" -> "~"), and
// anything else becomes "?". Bytes that are not UTF-8 become "?" too.
struct FittedText {
  std::string text;  // UTF-8, every character in Windows-1251
  // Each replaced character once, in order of first appearance, with what
  // it became: {"é", "e"}.
  std::vector<std::pair<std::string, std::string>> replaced;
};
FittedText FitToCp1251(std::string_view utf8);

// A note for each replaced character: "«é» (U+00E9) заменён на «e»".
std::vector<std::string> ReplacementNotes(const FittedText& fitted);

// The code point of the UTF-8 sequence at s[i], advancing i past it; -1
// (advancing one byte) when the bytes there are not UTF-8: malformed, cut
// short, overlong, a surrogate or beyond U+10FFFF.
long NextCodePoint(std::string_view s, std::size_t& i);

// The UTF-8 text of bytes that start with a UTF-16 byte order mark (little
// or big endian); broken surrogates become U+FFFD. Bytes without the mark
// come back as they are.
std::string Utf16ToUtf8(std::string_view bytes);

// The text of a file read from outside as UTF-8: UTF-16 when the bytes start
// with its mark, UTF-8 (its mark dropped) when they are valid UTF-8, else
// Windows-1251. Never fails; the bytes of another encoding come out as the
// Windows-1251 letters they stand for.
std::string DecodedText(std::string_view bytes);

// The first character of UTF-8 text that Windows-1251 cannot hold, as
// "«X» (U+XXXX)", or empty when every character fits (bytes that are not
// UTF-8 are named by their value).
std::string FirstCharacterOutsideCp1251(std::string_view utf8);

// Blanks and control characters at the ends removed; runs of blanks inside
// (tabs and line breaks too) made one blank.
std::string CollapseBlanks(std::string_view text);

// Text compared ignoring blanks and letter case (Latin and Cyrillic): UTF-8
// text as Windows-1251 with its blanks collapsed and its capitals made small.
std::string Folded(const std::string& utf8);
