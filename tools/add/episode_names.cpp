#include "episode_names.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/encoding.h"
#include "text_fit.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ASCII and Cyrillic capitals made small, byte for byte in place: each
// Cyrillic letter keeps its two bytes, so positions stay valid.
std::string Lowered(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b < 0x80) {
      out[i] = LowerAscii(out[i]);
    } else if (b == 0xD0 && i + 1 < out.size()) {
      const auto c = static_cast<unsigned char>(out[i + 1]);
      if (c >= 0x90 && c <= 0x9F) {
        out[i + 1] = static_cast<char>(c + 0x20);  // А..П -> а..п
      } else if (c >= 0xA0 && c <= 0xAF) {
        out[i] = static_cast<char>(0xD1);  // Р..Я -> р..я
        out[i + 1] = static_cast<char>(c - 0x20);
      } else if (c == 0x81) {
        out[i] = static_cast<char>(0xD1);  // Ё -> ё
        out[i + 1] = static_cast<char>(0x91);
      }
      ++i;
    }
  }
  return out;
}

bool IsSeparator(char c) { return c == ' ' || c == '.' || c == '_' || c == '\t'; }

// The length of the run of ASCII digits at s[i].
std::size_t DigitRun(std::string_view s, std::size_t i) {
  std::size_t n = 0;
  while (i + n < s.size() && IsDigit(s[i + n])) ++n;
  return n;
}

// Release tags that end a title: resolution, codec, audio, source, language.
// `t` has no capitals. Plain comparisons, as for every rule here: names and
// texts come from outside, and none of them goes through a pattern matcher.
bool IsReleaseTag(std::string_view t) {
  static constexpr std::string_view kTags[] = {
      "4k", "8k", "uhd", "fhd", "hd", "sd", "hdr", "hdr10", "dv", "10bit", "8bit", "hi10", "hi10p",
      "x264", "x265", "h264", "h265", "hevc", "avc", "xvid", "divx", "av1", "vp8", "vp9", "mpeg2", "mpeg4",
      "aac", "aac2.0", "ac3", "eac3", "dts", "dts-hd", "dd", "ddp", "dd+", "dd5.1", "ddp5.1", "dd+5.1", "dd2.0",
      "ddp2.0", "dd+2.0", "mp3", "flac", "opus", "truehd", "atmos",
      "webrip", "web-rip", "webdl", "web-dl", "web", "bdrip", "bd-rip", "brrip", "br-rip", "bluray", "blu-ray", "bd",
      "dvdrip", "dvd-rip", "dvd", "dvd5", "dvd9", "hdtv", "hdrip", "hd-rip", "tvrip", "tv-rip", "satrip", "sat-rip",
      "sdtv", "sdtvrip", "pdtv", "hdtvrip", "hdtv-rip", "webdlrip", "web-dlrip", "dvb", "dvbrip", "dvb-rip", "iptvrip",
      "dsr", "dsrip", "vhsrip", "camrip", "uhdrip", "bdremux", "hddvd", "hddvdrip", "amzn", "nf", "hmax", "dsnp",
      "remux", "proper", "repack", "rip", "rus", "eng", "sub", "subs", "dub", "multi", "mvo", "avo"};
  if (std::find(std::begin(kTags), std::end(kTags), t) != std::end(kTags)) return true;
  // 720p, 1080i; 1920x1080.
  const std::size_t n = DigitRun(t, 0);
  if (n < 3 || n > 4 || t.size() == n) return false;
  if (t.size() == n + 1) return t[n] == 'p' || t[n] == 'i';
  if (t[n] != 'x') return false;
  const std::size_t m = DigitRun(t, n + 1);
  return m >= 3 && m <= 4 && t.size() == n + 1 + m;
}

// A token of words joined by "-" whose first part is a tag ("x264-GROUP").
bool IsTaggedToken(const std::string& lowered_token) {
  if (IsReleaseTag(lowered_token)) return true;
  const std::size_t dash = lowered_token.find('-');
  return dash != std::string::npos && dash > 0 && IsReleaseTag(lowered_token.substr(0, dash));
}

bool IsPunctuationOnly(std::string_view token) {
  if (token == "–" || token == "—") return true;
  return std::all_of(token.begin(), token.end(), [](char c) { return c == '-' || c == ':' || c == ',' || c == '~'; });
}

std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  for (const char c : text) {
    if (IsSeparator(c)) {
      if (!current.empty()) tokens.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

// Tokens of a piece of a file name, up to the first release tag; leading and
// trailing dashes and the like dropped.
std::vector<std::string> TitleTokens(std::string_view text) {
  std::vector<std::string> tokens = Tokens(text);
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string low = Lowered(tokens[i]);
    // "H.264" and "5.1" arrive as two tokens.
    const bool codec_pair = (low == "h" || low == "x") && i + 1 < tokens.size() &&
                            (tokens[i + 1] == "264" || tokens[i + 1] == "265");
    if (codec_pair || IsTaggedToken(low)) break;
    kept.push_back(tokens[i]);
  }
  while (!kept.empty() && IsPunctuationOnly(kept.front())) kept.erase(kept.begin());
  while (!kept.empty() && IsPunctuationOnly(kept.back())) kept.pop_back();
  return kept;
}

std::string Joined(const std::vector<std::string>& tokens) {
  std::string out;
  for (const std::string& t : tokens) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

// The name without bracketed parts: "[...]" and "{...}" always, "(...)" when
// it holds only digits (a year) or release tags.
std::string WithoutBrackets(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const char close = c == '[' ? ']' : c == '{' ? '}' : c == '(' ? ')' : 0;
    if (close) {
      const std::size_t end = name.find(close, i + 1);
      if (end != std::string_view::npos) {
        const std::string inside(name.substr(i + 1, end - i - 1));
        // "[1x01]": the marker inside stays, without its brackets.
        const auto marker = FindEpisodeMarker(inside);
        bool drop = close != ')' && !(marker && marker->begin == 0 && marker->end == inside.size());
        if (!drop && close != ')') {
          out += ' ' + inside + ' ';
          i = end;
          continue;
        }
        if (!drop && close == ')') {
          const auto tokens = Tokens(inside);
          drop = !tokens.empty() && std::all_of(tokens.begin(), tokens.end(), [](const std::string& t) {
            return std::all_of(t.begin(), t.end(), IsDigit) || IsTaggedToken(Lowered(t));
          });
        }
        if (drop) {
          out += ' ';
          i = end;
          continue;
        }
      }
    }
    out += c;
  }
  return out;
}

// Lexicographic comparison of digit runs by value, then of the rest.
int NaturalCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && IsDigit(a[ie])) ++ie;
      while (je < b.size() && IsDigit(b[je])) ++je;
      std::size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
      const int c = a.substr(is, ie - is).compare(b.substr(js, je - js));
      if (c != 0) return c;
      i = ie, j = je;
      continue;
    }
    const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto cb = static_cast<unsigned char>(LowerAscii(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i, ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool IsLowerAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z'); }

// A whole run of 1 to `most` digits at s[at]: its value, and `at` moved past
// it. False when the run is empty or longer.
bool Number(std::string_view s, std::size_t& at, std::size_t most, int& value) {
  const std::size_t n = DigitRun(s, at);
  if (n == 0 || n > most) return false;
  value = std::stoi(std::string(s.substr(at, n)));
  at += n;
  return true;
}

bool At(std::string_view s, std::size_t at, std::string_view what) { return s.substr(at).starts_with(what); }

std::size_t SkipAny(std::string_view s, std::size_t at, std::string_view set) {
  while (at < s.size() && set.find(s[at]) != std::string_view::npos) ++at;
  return at;
}

// One shape of a season/episode marker tried at s[at] (lowered text, at a
// word's start): where the marker ends, with its numbers set; 0 when the
// shape does not fit there.
using MarkerShape = std::size_t (*)(std::string_view s, std::size_t at, EpisodeMarker& m);

// "s01e02", "s1.e2", "s01-e002"
std::size_t SeasonEpisode(std::string_view s, std::size_t at, EpisodeMarker& m) {
  if (!At(s, at, "s") || !Number(s, ++at, 2, m.season)) return 0;
  if (at < s.size() && std::string_view(" ._-").find(s[at]) != std::string_view::npos) ++at;
  if (!At(s, at, "e") || !Number(s, ++at, 3, m.episode)) return 0;
  // "s01e13e14", "s01e13-e14", "s01e13-14": one file of two episodes.
  std::size_t more = at + (At(s, at, "-") ? 1 : 0);
  if (At(s, more, "e")) ++more;
  int last = 0;
  if (more > at && Number(s, more, 3, last) && last > m.episode) {
    m.last = last;
    at = more;
  }
  return at;
}

// "1x02"
std::size_t SeasonXEpisode(std::string_view s, std::size_t at, EpisodeMarker& m) {
  if (!Number(s, at, 2, m.season) || !At(s, at, "x") || !Number(s, ++at, 3, m.episode)) return 0;
  return at;
}

// "серия 3", "эпизод 3", "episode 3", "ep 3", "ep#3"
std::size_t WordEpisode(std::string_view s, std::size_t at, EpisodeMarker& m) {
  for (const std::string_view word : {"серия", "эпизод", "episode", "ep"}) {
    if (!At(s, at, word)) continue;
    std::size_t p = SkipAny(s, at + word.size(), " ._#-");
    if (Number(s, p, 3, m.episode)) return p;
  }
  return 0;
}

// "e03"
std::size_t LetterEpisode(std::string_view s, std::size_t at, EpisodeMarker& m) {
  if (!At(s, at, "e") || !Number(s, ++at, 3, m.episode)) return 0;
  return at;
}

// "3 серия", "3-эпизод"
std::size_t EpisodeWord(std::string_view s, std::size_t at, EpisodeMarker& m) {
  if (!Number(s, at, 3, m.episode)) return 0;
  at = SkipAny(s, at, " ._-");
  for (const std::string_view word : {"серия", "эпизод"})
    if (At(s, at, word)) return at + word.size();
  return 0;
}

// Whether s[at] ends a number that stands on its own: the end, a blank, a
// dot or an opening bracket.
bool EndsWord(std::string_view s, std::size_t at) {
  return at == s.size() || std::string_view(" ._([").find(s[at]) != std::string_view::npos;
}

// "show - 01 (1080p)": a number after a dash, as fan releases name episodes.
std::size_t DashNumber(std::string_view s, std::size_t at, EpisodeMarker& m) {
  if (!At(s, at, "- ")) return 0;
  at += 2;
  if (!Number(s, at, 3, m.episode) || !EndsWord(s, at)) return 0;
  return at;
}

// "show.name.109.hdtv": season 1, episode 09, as three digits between dots.
std::size_t DottedSeasonEpisode(std::string_view s, std::size_t at, EpisodeMarker& m) {
  if (at == 0 || s[at - 1] != '.' || DigitRun(s, at) != 3 || !At(s.substr(at + 3), 0, ".")) return 0;
  if (s[at] == '0') return 0;
  m.season = s[at] - '0';
  m.episode = (s[at + 1] - '0') * 10 + (s[at + 2] - '0');
  return at + 3;
}

constexpr MarkerShape kMarkerShapes[] = {SeasonEpisode, SeasonXEpisode,     WordEpisode, LetterEpisode,
                                         EpisodeWord,   DottedSeasonEpisode, DashNumber};

// The place of a name in episode order: (season, episode) from its marker,
// else (1, N) for a name that starts with a number N; a season not given is
// 1, so "01 - Pilot" goes before "S01E02". Empty for names with neither.
std::optional<std::pair<int, int>> EpisodeKey(std::string_view name) {
  if (const auto m = FindEpisodeMarker(name)) return std::pair{std::max(m->season, 1), m->episode};
  if (const int n = EpisodeNumberInName(name); n > 0) return std::pair{1, n};
  return std::nullopt;
}

}  // namespace

std::optional<EpisodeMarker> FindEpisodeMarker(std::string_view name) {
  // Lowered keeps byte positions, so a marker's place is the name's. The
  // shapes are tried in turn, each at every place from the left, and the
  // first that fits wins.
  const std::string low = Lowered(name);
  for (const MarkerShape shape : kMarkerShapes)
    for (std::size_t at = 0; at < low.size(); ++at) {
      if (at > 0 && IsLowerAlnum(low[at - 1])) continue;
      EpisodeMarker marker;
      const std::size_t end = shape(low, at, marker);
      if (end == 0) continue;
      marker.begin = at;
      marker.end = end;
      return marker;
    }
  return std::nullopt;
}

bool NaturalLess(std::string_view a, std::string_view b) {
  const int c = NaturalCompare(a, b);
  return c != 0 ? c < 0 : a < b;
}

bool EpisodeLess(std::string_view a, std::string_view b) {
  const auto ka = EpisodeKey(a), kb = EpisodeKey(b);
  if (bool(ka) != bool(kb)) return bool(ka);
  if (ka && *ka != *kb) return *ka < *kb;
  return NaturalLess(a, b);
}

std::string TitleFromFileName(std::string_view file_name) {
  std::string_view stem = file_name;
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string_view::npos && dot > 0 && stem.size() - dot - 1 <= 5 && stem.size() - dot - 1 >= 1 &&
      std::all_of(stem.begin() + dot + 1, stem.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
    stem = stem.substr(0, dot);
  const std::string plain = WithoutBrackets(stem);

  std::vector<std::string> tokens;
  if (const auto marker = FindEpisodeMarker(plain)) {
    // The title follows the marker; what precedes it is the series' name,
    // which would make every title the same.
    tokens = TitleTokens(std::string_view(plain).substr(marker->end));
  } else {
    tokens = TitleTokens(plain);
    // "03 - Шторм", "03. Шторм": the number is the episode's, not the title's.
    if (tokens.size() > 1 && tokens[0].size() <= 3 && std::all_of(tokens[0].begin(), tokens[0].end(), IsDigit)) {
      tokens.erase(tokens.begin());
      while (!tokens.empty() && IsPunctuationOnly(tokens.front())) tokens.erase(tokens.begin());
    }
  }
  const std::string title = CollapseBlanks(Joined(tokens));
  // A bare number is the episode's, not a title.
  return std::all_of(title.begin(), title.end(), IsDigit) ? std::string() : title;
}

int EpisodeNumberInName(std::string_view file_name) {
  if (const auto marker = FindEpisodeMarker(file_name)) return marker->episode;
  std::size_t n = 0;
  while (n < file_name.size() && n < 4 && IsDigit(file_name[n])) ++n;
  if (n == 0 || n > 3 || (n < file_name.size() && IsDigit(file_name[n]))) return 0;
  return std::stoi(std::string(file_name.substr(0, n)));
}

namespace {

// "s01", "s1": a season alone, as release folders name it.
bool IsSeasonToken(const std::string& lowered) {
  return lowered.size() >= 2 && lowered.size() <= 3 && lowered[0] == 's' &&
         std::all_of(lowered.begin() + 1, lowered.end(), IsDigit);
}

bool IsSeasonWord(const std::string& token) {
  const std::string low = Lowered(token);
  return low == "season" || token == "сезон" || token == "Сезон" || token == "СЕЗОН";
}

bool IsNumber(const std::string& t) { return !t.empty() && t.size() <= 3 && std::all_of(t.begin(), t.end(), IsDigit); }

}  // namespace

int SeasonOfFolder(std::string_view folder_name) {
  const std::vector<std::string> t = Tokens(WithoutBrackets(folder_name));
  if (t.size() == 1 && IsSeasonToken(Lowered(t[0]))) return std::stoi(t[0].substr(1));
  if (t.size() == 2 && IsSeasonWord(t[0]) && IsNumber(t[1])) return std::stoi(t[1]);
  if (t.size() == 2 && IsNumber(t[0]) && IsSeasonWord(t[1])) return std::stoi(t[0]);
  return 0;
}

std::string SeriesNameFromFolder(std::string_view folder_name) {
  const std::string plain = WithoutBrackets(folder_name);
  std::string_view head = plain;
  if (const auto marker = FindEpisodeMarker(plain)) head = head.substr(0, marker->begin);
  std::vector<std::string> kept;
  for (const std::string& t : TitleTokens(head)) {
    if (IsSeasonToken(Lowered(t)) || IsSeasonWord(t)) break;
    kept.push_back(t);
  }
  // A year after the name ("Show.Name.2019.720p") is the release's.
  auto is_year = [](const std::string& t) {
    return t.size() == 4 && std::all_of(t.begin(), t.end(), IsDigit) && (t.starts_with("19") || t.starts_with("20"));
  };
  while (kept.size() > 1 && (IsPunctuationOnly(kept.back()) || is_year(kept.back()))) kept.pop_back();
  return CollapseBlanks(Joined(kept));
}

std::string NumberTitle(std::string_view file_name, int position) {
  const auto marker = FindEpisodeMarker(file_name);
  if (marker && marker->last > 0)
    return "Серии " + std::to_string(marker->episode) + "–" + std::to_string(marker->last);
  const int number = EpisodeNumberInName(file_name);
  return "Серия " + std::to_string(number > 0 ? number : position);
}

