// What the parts of the Win32 toolkit share: the handles of the objects held
// under their numbers and a few helpers. Titles, texts, list rows, which
// control is in which window and container, and the event queue are kept in
// the toolkit core (bookkeeping.h), whose tk:: functions call this toolkit's
// hooks (backend.h).
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "toolkit/core/backend.h"
#include "toolkit/core/bookkeeping.h"
#include "toolkit/toolkit.h"

struct IWebBrowser2;

namespace tk::win32 {

using Kind = tkcore::Kind;

struct Control {
  Kind kind = Kind::Text;
  HWND hwnd = nullptr;
  COLORREF front = RGB(0, 0, 0);
  COLORREF back = GetSysColor(COLOR_BTNFACE);
  COLORREF line = RGB(0, 0, 0);
  COLORREF hover = RGB(255, 255, 255);
  bool colours_set = false;  // a text control draws in system colours until set
  HBRUSH back_brush = nullptr;
  bool underlined = false;
  bool hovering = false;
  int picture = NoPicture;
};

struct PictureObject {
  HBITMAP bitmap = nullptr;  // 32-bit top-down, premultiplied when it has alpha
  int width = 0;
  int height = 0;
  bool alpha = false;
};

struct WindowObject {
  HWND hwnd = nullptr;
  COLORREF colour = GetSysColor(COLOR_WINDOW);
  HBRUSH brush = nullptr;
  SIZE asked{};          // the outer size of the last SetClientWidth
  bool widened = false;  // the size is being asked for again, one pixel wider first
  bool focus_cues = false;  // the focus mark shows: a key has moved the focus since the window was shown
  HWND focus = nullptr;  // the control that had the focus when the window was last deactivated, or was given it
};

struct Toolkit {
  HINSTANCE instance = nullptr;
  HFONT font = nullptr;
  std::map<int, WindowObject> windows;
  std::map<int, Control> controls;
  std::map<int, PictureObject> pictures;
  std::map<int, HMENU> menus;
  std::map<int, HICON> tray_icons;  // the icons shown; the owner is the main window
  std::map<int, HWND> tray_owners;
  HMENU last_menu = nullptr;
  HWND top_window = nullptr;  // the window opened last
};

Toolkit& T();

// Queues an event for WaitEvent / FetchEvent and wakes a WaitEvent blocked in
// GetMessage.
void Queue(std::int32_t code, std::int32_t object, std::int32_t type);

// The control of a number, or null.
Control* Find(int control);

// The number of a control by its window, or -1.
int NumberOf(HWND hwnd);

inline COLORREF Ref(Colour c) { return RGB(c.r, c.g, c.b); }

// The window a control recorded in the core is created in: its container's,
// else its window's; null when it has neither.
HWND ParentOf(int control);

// Holds a child control's window, made in ParentOf(number), under `number`
// with the default GUI font (the core has had a control held there dropped
// first).
Control& AddControl(int number, Kind kind, HWND hwnd);

// Releases one control's window and what it owns.
void DestroyControl(Control& c);

// Deletes a picture's bitmap and empties it.
void ReleasePicture(PictureObject& p);

// Replaces a brush with one of the colour.
void ReplaceBrush(HBRUSH* brush, COLORREF colour);

// The window of a number that has a window handle, or null.
WindowObject* FindWindowObject(int window);

// The number of the window with this handle, or -1.
int WindowNumberOf(HWND hwnd);

// With TVSHELF_STEP_TIMES set in the environment, writes
// "tvshelf-step SECONDS.MICROS MOMENT DETAIL" on stderr (the performance
// counter's time), so that the steps of a slide can be timed from inside;
// otherwise does nothing. Never fails.
void NoteStepTime(const char* moment, int detail = 0);

// Makes a GetMessage blocked in WaitEvent return (see Wake in window.cpp).
void Wake();

// The window procedure of the main window and of containers: colours for
// text controls, list notifications, menu commands, tray messages.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Whether the focused control of the window draws its focus mark: only
// once a key has moved the focus (Tab, the window's own keys; the system's
// WM_UPDATEUISTATE where it keeps the keyboard's cues), not after a click and
// not in a window just shown, as the system's dialogs do. Wine keeps no such
// state, so the toolkit keeps its own.
void ShowFocusCues(HWND window, bool shown);
bool FocusCuesShown(HWND control);

// Sets or clears WS_TABSTOP; answers whether it changed.
bool SetTabStop(HWND hwnd, bool on);

// The lists of the window that lie beyond its client area's right edge
// (slid in) leave Tab's order; those within it join it.
void PlaceListsInTabOrder(HWND window);

// Registers the window classes of links, image views, containers.
bool RegisterControlClasses();

// List notifications (custom draw, clicks, selection).
LRESULT ListNotify(Control& c, int number, NMHDR* header);
// The message posted to check, after a deselection, whether none is left.
inline constexpr UINT kCheckEmptySelection = WM_APP + 20;
// The tray icon's callback message.
inline constexpr UINT kTrayMessage = WM_APP + 21;

// What a window of the toolkit answers as for assistive technology.
enum class Part {
  Link,    // a link named by its window text, whose default action clicks
  Window,  // the main window, named by tkcore::WindowAccessibleName
  Filler,  // the unseen focus button: whitespace, nameless, invisible
  List,    // a list: the system's list, expanded while it lies within the
           // window's edge, collapsed and off screen while slid in beyond it
};
// Answers WM_GETOBJECT for `object_id` (OBJID_CLIENT; for the window also
// OBJID_WINDOW) of `hwnd` with the object of its part, which leaves all the
// rest to the system's object. 0 (the system's answer for any window then
// applies) when COM or the system's object is not to be had.
LRESULT AnswerObject(HWND hwnd, WPARAM wp, LONG object_id, Part part);
// Ends what AnswerObject set up for the thread (COM), if it did.
void ReleaseAccessibility();

// Web view.
bool CreateBrowser(Control& c, int width, int height);
void NavigateBrowser(Control& c, const std::string& address);
void ReleaseBrowser(Control& c);
void ReleaseBrowsers();
// Looks at the videos of the web view's pages once a second and queues
// what they do as PlaybackEvents (playback.cpp); `browser` stays the
// caller's and must live until StopWatchingVideos.
void WatchVideos(HWND hwnd, IWebBrowser2* browser);
void StopWatchingVideos(HWND hwnd);

// The keys the toolkit reports, by the virtual-key codes of their presses.
struct KeyName {
  WPARAM vk;
  tkcore::Key key;
};
inline constexpr KeyName kKeys[] = {
    {VK_RETURN, tkcore::Key::Enter},
    {VK_UP, tkcore::Key::Up},
    {VK_DOWN, tkcore::Key::Down},
    {VK_F9, tkcore::Key::F9},
};

}  // namespace tk::win32
