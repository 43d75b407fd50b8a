/*
 * Builds repeatable Windows-1251 settings text from fixed word lists and a seeded generator,
 * stores it on disk and derives lookups from it. AppendSeries writes the three-group block that
 * both the stacked catalogue and the single-series file consist of. The stacked catalogue draws
 * all its blocks from one generator, while a single-series file starts its own from the given
 * seed. The text depends on the order of the draws, so adding or removing one changes what follows
 * it. The group names recorded while stacking are what LookupPlan later asks for.
 */
#include "catalogue_data.h"

#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

#include "platform/encoding.h"

namespace benchdata {
namespace {

// A small deterministic generator, so every run reads the same bytes.
struct Lcg {
  unsigned long long state;
  unsigned Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The state wraps modulo 2^64. Dropping the low 33 bits leaves a 31-bit result taken from the
    // upper bits, which repeat far less quickly than the low ones in this kind of generator.
    return static_cast<unsigned>(state >> 33);
  }
  // The list must not be empty, as the remainder would divide by zero. The result refers into v
  // and lives only as long as it does.
  template <class T>
  const T& Pick(const std::vector<T>& v) { return v[Next() % v.size()]; }
};

std::vector<std::string> Words(std::initializer_list<const char*> utf8) {
  std::vector<std::string> out;
  for (const char* w : utf8) out.push_back(Cp1251(w));
  return out;
}

const std::vector<std::string>& Adjectives() {
  static const auto w = Words({"Тайный", "Последний", "Северный", "Тёмный", "Большой", "Старый", "Новый",
                               "Золотой", "Далёкий", "Ночной", "Зимний", "Морской"});
  return w;
}
const std::vector<std::string>& Nouns() {
  static const auto w = Words({"город", "берег", "след", "патруль", "остров", "квартал", "путь", "дом",
                               "рубеж", "вокзал", "маяк", "лес"});
  return w;
}
const std::vector<std::string>& TextWords() {
  static const auto w = Words({"следователь", "находит", "старое", "письмо", "и", "в", "на", "город",
                               "встречает", "брата", "которого", "не", "видел", "двадцать", "лет",
                               "ночью", "пропадает", "свидетель", "а", "утром", "приходит", "ёлка",
                               "Анна", "Сергей", "решает", "уехать", "навсегда", "но", "поезд", "опаздывает"});
  return w;
}

// Words are added until min_bytes is reached, so the length varies above that minimum, and the
// full stop comes on top. Bytes equal letters here because Windows-1251 uses one byte each.
std::string Sentence(Lcg& r, std::size_t min_bytes) {
  std::string s = r.Pick(TextWords());
  const auto first = static_cast<unsigned char>(s[0]);  // capital letter: Windows-1251 order
  // Small letters from 0xE0 up have their capitals 0x20 lower, so 0xED becomes 0xCD. The letter ё
  // at 0xB8 lies outside that run and needs its own case; words already capitalised pass
  // unchanged.
  if (first >= 0xE0) s[0] = static_cast<char>(first - 0x20);
  if (first == 0xB8) s[0] = '\xA8';
  while (s.size() < min_bytes) {
    s += (r.Next() % 7 == 0) ? ", " : " ";
    s += r.Pick(TextWords());
  }
  return s + ".";
}

// Titles and addresses use keys 0 to 19, but descriptions use 1 to 20. LookupPlan relies on both
// ranges.
void AppendSeries(std::string& out, const SeriesGroups& g, Lcg& r) {
  const std::string crlf = "\r\n";
  out += "[" + g.name + "]" + crlf;
  for (int k = 0; k < 20; ++k)
    out += std::to_string(k) + "=" + std::to_string(k + 1) + ". " + Sentence(r, 18 + r.Next() % 30) + crlf;
  out += crlf + "[" + g.addresses + "]" + crlf;
  const unsigned id = r.Next() % 100000;
  // Ten episodes make a season: k = 12 gives season2/episode13.
  for (int k = 0; k < 20; ++k)
    out += std::to_string(k) + "=http://video.example.ru/serial/" + std::to_string(id) + "/season" +
           std::to_string(1 + k / 10) + "/episode" + std::to_string(k + 1) + ".mp4" + crlf;
  out += crlf + "[" + g.descriptions + "]" + crlf;
  for (int k = 1; k <= 20; ++k) out += std::to_string(k) + "=" + Sentence(r, 60 + r.Next() % 80) + crlf;
  out += crlf;
}

}  // namespace

// The 12 adjectives change fastest and the noun moves on after each full round, so pairs repeat
// after 144. The index at the end keeps names distinct: 145 picks adjective 1 and noun 0. The
// literal 12 must match the number of adjectives.
std::string SeriesName(std::size_t index) {
  return Adjectives()[index % Adjectives().size()] + " " + Nouns()[(index / 12) % Nouns().size()] + " " +
         std::to_string(index);
}

CatalogueText MakeCatalogueText(std::size_t target_bytes) {
  CatalogueText t;
  Lcg r{12345};
  while (t.bytes.size() < target_bytes) {
    const std::string name = SeriesName(t.series.size());
    t.series.push_back({name, "Series " + name, Cp1251("описание ") + name});
    AppendSeries(t.bytes, t.series.back(), r);
  }
  return t;
}

std::string MakeSeriesFile(const std::string& series, unsigned seed) {
  std::string out;
  // Adding in 64 bits keeps the largest seed from wrapping to zero; seed 0 starts the generator at
  // 1.
  Lcg r{seed + 1ULL};
  AppendSeries(out, {series, "Series", Cp1251("описание")}, r);
  return out;
}

void WriteIfMissing(const std::string& path, const std::string& bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) == bytes.size()) return;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the test so that the file is closed even after a short write. It can
  // also report an error from flushing buffered bytes.
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

std::vector<GroupQuery> LookupPlan(const CatalogueText& text, int picks) {
  std::vector<GroupQuery> plan;
  const std::size_t count = text.series.size();
  for (int i = 0; i < picks; ++i) {
    // Integer steps run from the first series to the last: with 101 series and 8 picks, i = 1
    // gives 100 / 7 = 14 and i = 7 gives 100. A single pick takes the last series and avoids
    // dividing by zero. The text must hold at least one series.
    const SeriesGroups& s = text.series[picks == 1 ? count - 1 : (count - 1) * i / (picks - 1)];
    GroupQuery titles{s.name, {}}, addresses{s.addresses, {}};
    for (int k = 0; k <= 20; ++k) {  // 20 is absent: the loop's end
      titles.keys.push_back(std::to_string(k));
      addresses.keys.push_back(std::to_string(k));
    }
    plan.push_back(titles);
    plan.push_back(addresses);
    plan.push_back({s.descriptions, {"1", "20"}});
  }
  plan.push_back({Cp1251("Нет такого сериала"), {"0"}});
  return plan;
}

}  // namespace benchdata
