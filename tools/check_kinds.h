// The kinds of the checker's findings: the short codes in brackets at the
// end of each report line, which tvshelf-add and people's scripts match. A
// finding about a file, a picture or a group is named by what it is about
// (the subject, such as "still") and what is wrong with it ("-missing");
// the others have a name of their own. tools/check.cpp and
// check_catalogue_folder.cpp report them; tvshelf-add counts some.
#pragma once

#include <string>
#include <string_view>

namespace check_kind {

// ---- subjects ----

inline constexpr std::string_view List = "list";               // the series list
inline constexpr std::string_view SeriesFile = "series-file";  // a series' settings file
inline constexpr std::string_view Online = "online";           // the online series' settings
inline constexpr std::string_view Poster = "poster";
inline constexpr std::string_view Still = "still";
inline constexpr std::string_view Title = "title";              // a series file's titles
inline constexpr std::string_view Address = "address";          // its group [Series]
inline constexpr std::string_view Description = "description";  // its group [описание]

// ---- what is wrong with a subject ----

// A file: missing, over the size the viewer reads, not readable.
inline std::string Missing(std::string_view subject) { return std::string(subject) + "-missing"; }
inline std::string TooLarge(std::string_view subject) { return std::string(subject) + "-too-large"; }
inline std::string Unreadable(std::string_view subject) { return std::string(subject) + "-unreadable"; }
// A picture: no regular file, or no picture the viewer decodes.
inline std::string NotRegular(std::string_view subject) { return std::string(subject) + "-not-regular"; }
inline std::string Undecodable(std::string_view subject) { return std::string(subject) + "-undecodable"; }
// A group: missing, or present only with Cyrillic letters in another case.
inline std::string GroupMissing(std::string_view subject) { return std::string(subject) + "-group-missing"; }
inline std::string GroupCase(std::string_view subject) { return std::string(subject) + "-group-case"; }
// A numbered group: entries past the limit, reading cut by an empty value
// or by a missing key.
inline std::string TooMany(std::string_view subject) { return std::string(subject) + "-too-many"; }
inline std::string EmptyValue(std::string_view subject) { return std::string(subject) + "-empty-value"; }
inline std::string Gap(std::string_view subject) { return std::string(subject) + "-gap"; }

// The ones tvshelf-add counts or leaves out of its report.
inline const std::string StillMissing = Missing(Still);
inline const std::string DescriptionMissing = Missing(Description);

// ---- kinds of their own ----

// Any settings file.
inline constexpr std::string_view Utf8Bom = "utf8-bom";
inline constexpr std::string_view Utf8NoBom = "utf8-no-bom";
inline constexpr std::string_view KeyBeforeGroup = "key-before-group";
inline constexpr std::string_view DuplicateGroup = "duplicate-group";
inline constexpr std::string_view DuplicateKey = "duplicate-key";
inline constexpr std::string_view KeyUnread = "key-unread";

// The series list and the names in it.
inline constexpr std::string_view ListNoSeries = "list-no-series";
inline constexpr std::string_view NameBlanks = "name-blanks";
inline constexpr std::string_view SeriesNameTooLong = "series-name-too-long";
inline constexpr std::string_view SeriesNameUnsafe = "series-name-unsafe";
inline constexpr std::string_view SeriesNameBracket = "series-name-bracket";
inline constexpr std::string_view SeriesNameWindows = "series-name-windows";
inline constexpr std::string_view DefaultSeriesMissing = "default-series-missing";

// A series file's titles and addresses.
inline constexpr std::string_view TitleNone = "title-none";
inline constexpr std::string_view TitleNoNumber = "title-no-number";
inline constexpr std::string_view TitleNumberRange = "title-number-range";
inline constexpr std::string_view TitleNumberMismatch = "title-number-mismatch";
inline constexpr std::string_view AddressNone = "address-none";
inline constexpr std::string_view AddressFewer = "address-fewer";
inline constexpr std::string_view AddressNoPage = "address-no-page";

// The online series' settings.
inline constexpr std::string_view OnlineKeyMissing = "online-key-missing";

// What film/ holds besides the listed series, and the folder itself.
inline constexpr std::string_view SeriesUnlisted = "series-unlisted";
inline constexpr std::string_view AddLeftover = "add-leftover";
inline constexpr std::string_view AddLeftoverForeign = "add-leftover-foreign";
inline constexpr std::string_view AddLeftoverOld = "add-leftover-old";
inline constexpr std::string_view FolderReadOnly = "folder-read-only";

}  // namespace check_kind
