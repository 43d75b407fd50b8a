// What every toolkit keeps the same way, whatever system draws the objects:
// which objects exist under which numbers, the titles and texts they were
// given, the rows of lists and their column titles, the event queue with the
// object numbers its events carry, and the rule from which moment a pause
// counts. The tk:: functions of toolkit/core/toolkit.cpp keep it for all
// three toolkits (GTK, Win32, the recorder), which keep only their system's
// handles and drawing and read it where they draw; so the three give the
// same answers to the same calls.
//
// Numbers are the plain values of the tk:: object numbers; asking about a
// number that holds nothing answers as for an empty object (no title, no
// text, no rows) and changes nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/toolkit.h"

namespace tkcore {

using Clock = std::chrono::steady_clock;

// ---- events ----

// Appends an event at the end of the queue.
void Queue(std::int32_t code, std::int32_t object, std::int32_t type);

// A web view's video reached `position` of `duration` seconds: a
// PlaybackEvent of the type given (tk::PlaybackPlaying, ...).
void QueuePlayback(int web_view, std::int32_t type, double position, double duration);

// The user asked to close `window` (its close button, or the system asked
// the program to end): a CloseEvent carrying the window's own number. The
// window stays; the program decides what a close means.
void QueueCloseRequest(int window);

// The keys a toolkit reports as KeyEvent, named the same way on every
// system so that each back-end only translates its own key codes.
enum class Key { Enter, Up, Down, F9, Other };

// The tk::Key* type a press of `key` with these modifiers is reported as, or
// 0 when that press is not reported and goes to the system as usual.
std::int32_t ReportedKey(Key key, bool ctrl, bool alt, bool shift);

// Takes the oldest event into `event`; false, leaving it untouched, when the
// queue is empty.
bool Take(tk::Event* event);

// How many events are queued.
std::size_t QueuedCount();

// Drops the events queued after the first `kept` (those that arrived while a
// pause waited for drawing).
void DropAfter(std::size_t kept);

// How many of the system's pending messages or sources one FetchEvent
// handles at most before it takes an event: enough for what a resize, a
// repaint and a burst of input leave, few enough that it returns at once.
inline constexpr int kDispatchesPerFetch = 100;

// ---- windows ----

// Records a window under `window` with its title; it becomes the window that
// controls are created in, outside any container. A window recorded there
// before is forgotten with its controls.
void AddWindow(int window, const std::string& title);

// Forgets a window and the controls created in it.
void ForgetWindow(int window);

bool HasWindow(int window);

// The window controls are created in now, -1 when none.
int CurrentWindow();

void SetTitle(int window, const std::string& title);

// The title as last set; empty for a number that holds no window.
std::string Title(int window);

// The name given to the window for assistive technology, and what it reads:
// that name, else the title (empty when neither is set; the toolkit then
// gives the program's name).
void SetWindowName(int window, const std::string& name);
std::string WindowAccessibleName(int window);

// ---- the pause rule ----

// Notes that the window's size was just requested.
void NoteSizeRequest(int window);

// When a pause that starts now counts from: the last size request of the
// window if no pause has counted from it yet (which this one then does),
// otherwise now.
Clock::time_point PauseStart(int window);

// The length of a pause of `milliseconds`; negative lengths are zero.
Clock::duration PauseLength(int milliseconds);

// ---- controls ----

enum class Kind { Text, Container, WebView, Link, Button, Image, List };

// Records a control under `number` in the current window and container (see
// OpenContainer), forgetting the one held there first. Lists start with no
// rows and `text` as their column title.
void AddControl(int number, Kind kind, const std::string& text);

// Forgets a control; a container's controls go with it.
void ForgetControl(int number);

// The numbers of the controls a ForgetControl(number) would forget, the
// innermost first and `number` itself last; empty when it holds none.
std::vector<int> ControlsWithin(int number);

// The numbers of the controls created in `window`.
std::vector<int> ControlsOf(int window);

bool HasControl(int number);
// The control's kind; Kind::Text for a number that holds none.
Kind KindOf(int number);
// The window and the container (-1: none) the control was created in.
int WindowOf(int number);
int ContainerOf(int number);

// Controls created from now on go into `container` (a container control)
// until CloseContainer().
void OpenContainer(int container);
void CloseContainer();
int CurrentContainer();

// The text of a text label, link or button; of a list, its column title.
void SetText(int control, const std::string& text);
std::string Text(int control);

// The name given with tk::SetControlName (empty until one is), kept for
// every kind of control.
void SetName(int control, const std::string& name);
std::string Name(int control);

// Whether a link is marked visited (tk::SetLinkVisited); false for anything
// else.
void SetVisited(int control, bool visited);
bool Visited(int control);

// What assistive technology reads as the control's name: a text label's,
// link's or button's text; an image view's or container's given name; a web
// view's window title; nothing for a list, which shows no title of its own
// (its rows are read as its items).
std::string AccessibleName(int control);

// ---- lists ----

void AppendRow(int list, const std::string& text);
// Forgets the list's last row (one its system could not take).
void DropLastRow(int list);
// The list's rows, oldest first; empty for a number that holds no list.
const std::vector<std::string>& Rows(int list);
// A row's text; for row -1 the column title; empty past the rows.
std::string RowText(int list, int row);

// ---- menus ----

// Items and separators go to the menu created last; -1 when none.
void NoteMenuCreated(int menu);
int LastMenu();

// ---- everything ----

// Forgets every window, control, row and menu. Queued events stay: they are
// the program's to take.
void ForgetEverything();

// Empties the event queue.
void ForgetEvents();

}  // namespace tkcore
