// The window toolkit the viewer talks to.
//
// Every window, control, picture, tray icon and menu is addressed by a small
// constant object number chosen by the program. Each kind of object has its own
// number space. Creating an object under a number that is in use first releases
// the object that held it.
//
// Three implementations exist and one is chosen at link time: the GTK one in
// toolkit/gtk/ and the Win32 one in toolkit/win32/ for the program, and the
// recording one in tests/support/ for tests without a display. What they keep
// alike (object records, titles, texts, list rows, the event queue, the
// pause's start) is kept once in toolkit/core/, and the functions that keep
// it are defined once there too (toolkit/core/toolkit.cpp), calling each
// implementation's hooks (toolkit/core/backend.h) for its system's part; so
// the three answer the same calls alike. No GTK or Win32 type crosses this
// header.
//
// Text: every string is Windows-1251 bytes and is kept byte for byte; the
// implementation converts to its own encoding only to draw. The one exception
// is Navigate(), whose address is a file-system address (UTF-8 on Linux).
#pragma once

#include <cstdint>
#include <string>

namespace tk {

// An object number of one kind. Each kind (window, control, picture, menu,
// menu item, tray icon) is a type of its own, so a number of one kind cannot
// be passed where another kind is meant; each still reads as its plain value
// where numbers are compared, stored or put into an event.
template <class Kind>
struct ObjectNumber {
  std::int32_t value;
  constexpr explicit ObjectNumber(std::int32_t v) : value(v) {}
  constexpr operator std::int32_t() const { return value; }
  // The object `n` numbers further on, of the same kind (EpisodeLink + n).
  friend constexpr ObjectNumber operator+(ObjectNumber a, std::int32_t n) { return ObjectNumber(a.value + n); }
};
using WindowId = ObjectNumber<struct WindowKind>;
using ControlId = ObjectNumber<struct ControlKind>;
using PictureId = ObjectNumber<struct PictureKind>;
using MenuId = ObjectNumber<struct MenuKind>;
using MenuItemId = ObjectNumber<struct MenuItemKind>;
using TrayIconId = ObjectNumber<struct TrayIconKind>;

// Event codes delivered by WaitEvent / FetchEvent.
enum EventCode : std::int32_t {
  GadgetEvent = 13100,
  MenuEvent = 13101,
  TrayEvent = 13102,
  KeyEvent = 13103,
  PlaybackEvent = 13104,
  CloseEvent = 16,
};

// Event types of PlaybackEvent, from a web view whose page plays a video: it
// is playing (sent every few seconds while it plays, and when it is sought),
// it was paused, it played to its end, or its page is being left.
inline constexpr std::int32_t PlaybackPlaying = 0;
inline constexpr std::int32_t PlaybackPaused = 1;
inline constexpr std::int32_t PlaybackEnded = 2;
inline constexpr std::int32_t PlaybackLeft = 3;

// Event types of the series list.
inline constexpr std::int32_t ListLeftClick = 0;
inline constexpr std::int32_t ListRightClick = 1;
inline constexpr std::int32_t ListLeftDoubleClick = 2;
inline constexpr std::int32_t ListRightDoubleClick = 3;
inline constexpr std::int32_t ListSelectionChanged = 768;
inline constexpr std::int32_t ListDragBegins = 14002;

// Event types of the tray icon.
inline constexpr std::int32_t TrayLeftPress = 0;
inline constexpr std::int32_t TrayRightPress = 1;
inline constexpr std::int32_t TrayLeftDoubleClick = 2;
inline constexpr std::int32_t TrayRightDoubleClick = 3;

// Keys reported as KeyEvent. The event's object is the control that has the
// keyboard focus, or the window's own number when none of its controls has
// it; its type is one of these. Only these keys are reported, each with
// exactly the modifiers named (Shift with any of them reports nothing). A
// reported key goes no further: the focused control does not act on it. Any
// other key does what the system and the control do with it.
inline constexpr std::int32_t KeyEnter = 1;
inline constexpr std::int32_t KeyCtrlEnter = 2;
inline constexpr std::int32_t KeyAltUp = 3;
inline constexpr std::int32_t KeyAltDown = 4;
inline constexpr std::int32_t KeyF9 = 5;

// Passed to ResizeControl: leave that value as it is.
inline constexpr int Keep = -65535;

// Passed where a picture number is expected: no picture.
inline constexpr PictureId NoPicture{-1};

struct Event {
  std::int32_t code = 0;    // an EventCode
  std::int32_t object = 0;  // the number of the object it comes from, of the kind the code says
  std::int32_t type = -1;  // -1 when the event has no type
  // PlaybackEvent: the seconds played of the video and its length (-1 when
  // the page cannot tell).
  double position = -1;
  double duration = -1;
};

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Colour&) const = default;
};

enum class ColourRole { Front, Back, Line };

// ---- set-up and tear-down ----

// Connects to the display and prepares the toolkit. Returns false when there is
// no display to show windows on.
bool InitToolkit();

// Releases every window, control, picture, menu and tray icon still held.
void ReleaseEverything();

// ---- windows ----

// Creates a top-level window with a client area of width x height, a title bar
// with a close button only, a fixed size, centred on the screen (cut to the
// screen's size), hidden. Controls created afterwards are its children.
void OpenWindow(WindowId window, int width, int height, const std::string& title);

// The client area is filled with this colour from now on.
void SetWindowColour(WindowId window, Colour colour);

// Keeps the window above windows that are not themselves on top. A hidden
// window stays hidden.
void SetAlwaysOnTop(WindowId window, bool on);

// Shows the window in its normal state and activates it, or hides it.
void ShowWindow(WindowId window, bool shown);

// Minimises (iconifies) the window.
void MinimiseWindow(WindowId window);

// Brings the window to the foreground.
void ActivateWindow(WindowId window);

// Sets the title-bar text; the empty string is a valid title.
void SetWindowTitle(WindowId window, const std::string& title);

// The title-bar text as last set.
std::string WindowTitle(WindowId window);

// The name assistive technology reads for the window (what it shows now),
// whatever its title; with the empty name it reads the title, and with no
// title either the program's name. Unknown window: nothing happens. A
// change of what it reads is announced.
void SetWindowName(WindowId window, const std::string& name);  // name in Windows-1251

// Sets the width of the client area; the client height stays, and the outer
// window keeps its top-left corner on the screen, read afresh at each call.
void SetClientWidth(WindowId window, int width);

// ---- controls ----

// A text label: fills its rectangle with its back colour, draws its text
// word-wrapped in its front colour, centred or left-aligned, cut at its height.
void CreateText(ControlId control, int x, int y, int width, int height,
                const std::string& text, bool centred);

// A borderless container that clips its children. Controls created until
// CloseContainer() are its children.
void CreateContainer(ControlId control, int x, int y, int width, int height);
void CloseContainer();

// An embedded web view. Returns once "about:blank" has finished loading (or a
// time limit has passed). An empty address leaves it on "about:blank".
void CreateWebView(ControlId control, int x, int y, int width, int height,
                   const std::string& address);

// Starts loading the address in the web view; does not wait. The address is in
// the file system's encoding. An empty address is ignored.
void Navigate(ControlId control, const std::string& address);

// Where the video of each page the web view shows from now on starts:
// `seconds` from its beginning (0: from the beginning; past its end: from the
// beginning too). Pages shown later keep it until it is set again. While such
// a page plays, the web view queues PlaybackEvents with the video's position.
// Unknown control: nothing happens.
void SetPlaybackStart(ControlId control, double seconds);

// A link: one line of text from its top-left corner, front colour, hover colour
// under the pointer, hand cursor; a left release over it queues GadgetEvent
// type 0. The front colour is black until set.
void CreateLink(ControlId control, int x, int y, int width, int height,
                const std::string& text, Colour hover, bool underlined);

// Marks a link as leading to something seen (visited) for assistive
// technology, or takes the mark away; how it looks is set with its colours.
// Unknown control or not a link: nothing happens.
void SetLinkVisited(ControlId control, bool visited);

// An ordinary push button that takes the keyboard focus.
void CreateButton(ControlId control, int x, int y, int width, int height,
                  const std::string& text);

// An image view showing the picture held under `picture` (or NoPicture) at its
// top-left corner. With a picture it takes the picture's size at once.
void CreateImageView(ControlId control, int x, int y, int width, int height,
                     PictureId picture);

// Sets the picture of an image view. With a picture the view takes its size and
// keeps its position; with none (NoPicture, or a number holding no picture) it
// draws nothing and keeps its size.
void SetImageViewPicture(ControlId control, PictureId picture);

// The name assistive technology reads for a control that shows no text of its
// own (an image view: what its picture shows, a list: what it holds), or for
// a link what it reads instead of its text while the name is not empty (what
// the link does now). A text label and a button are always read by their
// text. Unknown control: nothing happens.
void SetControlName(ControlId control, const std::string& name);  // name in Windows-1251

// A list in list mode with one column whose title is `column_title` (never
// shown), single selection, grid lines.
void CreateList(ControlId control, int x, int y, int width, int height,
                const std::string& column_title, int column_width);

// Appends a row with the given text at the end of the list.
void AppendListRow(ControlId control, const std::string& text);

// Index of the selected row, -1 when none.
int SelectedListRow(ControlId control);

// Text of a row; for row -1 the column title.
std::string ListRowText(ControlId control, int row);

// Removes the list's border (the sunken frame it is created with).
void ClearListBorder(ControlId control);

// Sets a colour role of a control and repaints it.
void SetControlColour(ControlId control, ColourRole role, Colour colour);

// Replaces the text of a text label or link and repaints it.
void SetControlText(ControlId control, const std::string& text);

// The text of a text label or link, byte for byte as last set.
std::string ControlText(ControlId control);

// Moves and sizes a control within its parent; Keep leaves a value unchanged.
void ResizeControl(ControlId control, int x, int y, int width, int height);

// Hides or shows a control.
void SetControlVisible(ControlId control, bool visible);

// Moves the keyboard focus to a control of the window: a link that shows a
// text, a button or a list, while it is shown. The keys pressed then are
// reported from it, and assistive technology reads it as the focused object.
// Unknown control, or one that cannot take the focus: nothing changes.
void FocusControl(ControlId control);

// ---- pictures ----

// Decodes the file at `path` (Windows-1251, relative to the working directory)
// by its content and holds it under `picture`, releasing a picture held there
// first, also when this load fails. Returns false when there is no picture.
bool LoadPicture(PictureId picture, const std::string& path);

// ---- tray icon and menus ----

// Adds an icon to the notification area, owned by `window`, showing the
// application's icon, with no tooltip.
void AddTrayIcon(TrayIconId icon, WindowId window);

// True while the tray icon sits in a notification area.
bool TrayIconEmbedded(TrayIconId icon);

// Removes the tray icon.
void RemoveTrayIcon(TrayIconId icon);

// Creates a popup menu; items and separators go to the menu created last.
void CreatePopupMenu(MenuId menu);
void AppendMenuItem(MenuItemId item, const std::string& text);
void AppendMenuSeparator();

// Shows the popup menu with its top-left corner at (x, y) on the screen, or,
// where it would not fit there, moved up and left just enough to show whole
// within the work area of the monitor under (x, y); it is never scrolled.
// Returns when the menu has closed. A chosen
// item later arrives as MenuEvent with the item number; dismissing the menu
// produces nothing.
void ShowPopupMenu(MenuId menu, WindowId window, int x, int y);

// The mouse pointer's position on the screen.
void PointerPosition(int* x, int* y);

// ---- events ----

// Blocks, without polling, until an event is there, and takes it. A close
// request, from the window's close button or the system asking the program to
// end, is a CloseEvent carrying the window's number; the window stays.
Event WaitEvent();

// Lets the toolkit process what is pending once (painting, the controls' own
// handling: a bounded batch of the system's messages, not just one), then
// takes the next event if there is one. Returns at once.
bool FetchEvent(Event* event);

// Pauses for the given milliseconds while the window shows the size last set:
// the toolkit has the window manager's answer handled and the window laid out
// and drawn at that size at once, its controls going on with their own
// handling. The pause counts from the last size request (SetClientWidth) if
// no pause has counted from it yet, otherwise from the call: requesting the
// size, fetching events and drawing all fall within it, so that steps of
// resize, fetch and pause follow each other at the pause's pace for as long as
// the window manager and the drawing keep up. Every event that arrives while
// it waits for that drawing is dropped; once the window is drawn, the rest of
// the pause is a plain sleep and events arriving then stay pending. When the
// window has not been drawn by the end of the pause, it waits for the drawing
// at most as long again. Returns whether the window was drawn at its size;
// false also for a hidden window or one that does not exist, which only pause.
bool PauseWhileDrawing(WindowId window, int milliseconds);

}  // namespace tk
