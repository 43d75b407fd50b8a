// The pages the web view shows: composed as text and written to the page
// file "111.htm" in the working directory (or in the user's folder, see
// platform/page_place.h). The window shows them by navigating the web view
// to the address PlacePage answers (window/page_view.h).
#pragma once

#include <string>
#include <string_view>

// The viewer's own files, in the working folder (or where PagePath puts
// them): the page the web view shows, and the online listing while it is
// read.
inline const std::string PageFile = "111.htm";
inline const std::string ListingFile = "Text.txt";

// The style element every page begins with: no margins, the window's dark
// background.
inline constexpr std::string_view PageStyle =
    "<style>body{padding:0px;margin:0px;background:#0A0A0A;}</style>";

// `text` made safe inside a quoted HTML attribute value: & < > " ' become
// character references, every other byte is kept.
std::string EscapeAttribute(std::string_view text);

// `text` made safe as an unquoted HTML attribute value: besides what
// EscapeAttribute replaces, blanks, "=" and "`" become character references,
// so the value neither ends early nor starts another attribute; a browser
// decodes it back to the same bytes.
std::string EscapeUnquotedAttribute(std::string_view text);

// True when a browser would run `address` as a script: its scheme is
// "javascript" or "vbscript" in any case, with leading blanks and control
// bytes, and tabs and line breaks anywhere, left out as browsers leave them out.
bool IsScriptAddress(std::string_view address);

// The poster page of a series: its picture "film/<series>.png", 480 x 280.
// "#", "?", "%" and tabs in the name, which an address would read as
// something else, stand as %23, %3F, %25 and %09, so that the web view finds
// the file; other names are written as they are.
std::string PosterPage(const std::string& series);

// The poster page without a picture: shown for a series whose name would
// reach outside "film/", or whose poster is not a picture a still could be.
std::string PosterPageWithoutPicture();

// The episode page: a frame of 480 x 280 that loads the video address. A
// script address plays as the empty address: nothing of the catalogue runs in
// the page's own origin.
std::string EpisodePage(const std::string& address);

// The element a page written to the user's folder begins with, so that its
// relative addresses ("film/...", "media/...") still name files of the
// catalogue: "<base href='file://localhost/<working folder>/'>", the folder
// as WorkingFolderAddressForPage gives it. Empty when the working folder
// cannot be read.
std::string PageBase();

// The address the web view is pointed at: "file://localhost" followed by the
// page file's absolute path as the file system names it (UTF-8, unescaped),
// in the working folder or, once pages have moved, in the user's folder.
std::string PageAddress();

// Replaces the page file with one holding `page` plus CR LF (a new file
// renamed over the name, so whatever stood there is never written through)
// and answers the address to show it at. When the working folder does not
// take it, pages move to the user's folder for the rest of the run and the
// page, led by PageBase(), is written there. When no page could be written
// the answer is "about:blank": the view never shows a page this run did not
// write.
std::string PlacePage(const std::string& page);

// The poster page of `series` as it may be shown. Its picture
// "film/<series>.png" is held to the rules of the stills before the page
// names it: when the file is there but is no regular file, or does not
// decode within the stills' limits, or the name would reach outside "film/",
// the page shows no picture, as the web view would otherwise read and decode
// the file itself. A poster that is simply missing keeps the usual page.
std::string PosterPageToShow(const std::string& series);
