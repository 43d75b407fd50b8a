// Listing processing: bytes -> lines -> matches -> identifier -> player page.
// The first byte picks the site base; the rest is the listing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pages/online_lookup.h"
#include "recording_toolkit.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const std::string kBases[] = {
    "http://site.test/",       // plain text, "." matches any byte
    "http://s/",               // short, so random bytes reach it
    "",                        // empty: the pattern starts "(file=)"
    "http://(www\\.)?s.test/",  // pattern syntax: searched without the shortcut
};

}  // namespace

// The page code calls the toolkit; the recording one stands in for it here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rec::Reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& base = kBases[data[0] % std::size(kBases)];
  const std::string_view listing(reinterpret_cast<const char*>(data + 1), size - 1);

  std::size_t total = 0;
  const auto lines = ListingLines(listing);
  for (const std::string_view line : lines) {
    Check(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
    total += line.size() + 1;
  }
  // Every line but a last unterminated one used at least one ending byte.
  Check(total <= listing.size() + 1);
  Check(lines.empty() == listing.empty());

  // A budget neither search can spend, so that the shortcut and the full
  // search are held to the same result however slow the instrumented build.
  const LookupBudget ample{.time = std::chrono::hours(24), .steps = UINT64_MAX};
  const std::string id = VideoIdentifier(listing, base, ample);
  Check(id == online_detail::VideoIdentifier(listing, base, false, ample));
  Check(id.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
  Check(id.size() <= listing.size());

  // The identifier can never close the flashvars attribute or open a tag.
  const std::string page = PlayerPage(base, id);
  const std::size_t open = page.find("flashvars='");
  const std::size_t close = page.find("' allowscriptaccess=");
  Check(open != std::string::npos && close != std::string::npos);
  const std::string_view value = std::string_view(page).substr(open + 11, close - open - 11);
  Check(value.find_first_of("'<>\"") == std::string_view::npos);
  return 0;
}
