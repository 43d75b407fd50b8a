// The online series: a listing page fetched from the video site, the video
// identifier taken out of it, and the site's player shown for that identifier.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_names.h"

// The two addresses the lookup uses.
struct OnlineSettings {
  // Where the listing page is fetched from: an http, https or file URL, or a
  // file path relative to the working directory.
  std::string ListingPageAddress;
  // The video site's scheme, host and final "/"; also part of the pattern.
  std::string VideoSiteBase;
};

// The built-in addresses.
OnlineSettings DefaultOnlineSettings();

// The built-in addresses, each replaced by a non-empty value of the settings
// file. Leaves no settings file open.
OnlineSettings ReadOnlineSettings();

// Takes the line of `listing` that starts at *pos, without its end, and moves
// *pos behind that end. A line ends at LF, CR LF, a lone CR, a NUL byte or the
// end of the listing. False, with nothing taken, when no byte is left, so no
// empty line follows a final line break.
bool NextListingLine(std::string_view listing, std::size_t* pos, std::string_view* line);

// All lines of the listing, as NextListingLine takes them.
std::vector<std::string_view> ListingLines(std::string_view listing);

// The pattern text that finds a video address of the site in a line.
std::string ListingPattern(const std::string& base);

// What the search of one listing may spend in all, whatever the listing and
// the base: a time, and a number of matcher steps (a line read is one step
// too).
struct LookupBudget {
  std::chrono::milliseconds time{2000};
  std::uint64_t steps = 200'000'000;
};

// The video identifier of a listing: from the last match on the last line that
// has one, with the site's prefix and the playlist suffix removed; empty when
// nothing matches or the pattern does not compile. A line on which matching
// fails (a limit hit) contributes nothing. Once the budget is spent the search
// stops there: the identifier of the lines searched in full stands.
std::string VideoIdentifier(std::string_view listing, const std::string& base, const LookupBudget& budget = {});

namespace online_detail {
// VideoIdentifier, with the shortcut that ignores whatever follows a line's
// last playlist suffix switched on or off. Both give the same result unless
// the full search of a line exceeds a limit.
std::string VideoIdentifier(std::string_view listing, const std::string& base, bool cut,
                            const LookupBudget& budget = {});
}  // namespace online_detail

// The player page for an identifier (escaped here).
std::string PlayerPage(const std::string& base, const std::string& identifier);

// Stores the listing at `address` in the listing file "Text.txt" (where
// PagePath puts it): downloaded
// when it is an http or https URL; copied when it is a file path or a "file:"
// URL of this machine, and then only from a regular file no larger than the
// download limit. The listing file is replaced, never written through. False,
// and no listing file left, when that fails.
bool FetchListing(const std::string& address);

// Deletes the page file, fetches the listing, deletes the listing file and
// answers the player page for the identifier found (none when the fetch
// failed). Blocks while it downloads.
std::string OnlinePlayerPage();
