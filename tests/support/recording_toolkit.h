// The recording toolkit: a headless back-end of toolkit.h that writes every
// call it sees into a log and lets a test queue events. What the toolkit
// core keeps (titles, texts, names, rows, which control is in which window or
// container) a test asks the toolkit for, as the program does: tk::WindowTitle,
// tk::ControlText, tk::ListRowText, tkcore::Name, tkcore::Rows,
// tkcore::ContainerOf. The recorder keeps only what a system would draw and
// the core does not keep: sizes, colours, pictures, what is shown.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "toolkit/core/bookkeeping.h"
#include "toolkit/toolkit.h"

namespace rec {

// A control as the recorder's system has drawn it.
struct Control {
  int x = 0, y = 0, width = 0, height = 0;
  bool centred = false;
  bool underlined = false;
  bool visible = true;
  bool border = true;  // lists only
  tk::Colour hover{}, front{}, back{}, line{};
  bool has_front = false, has_back = false, has_line = false;
  int picture = tk::NoPicture;  // image views
  int selected = -1;              // lists
  int column_width = 0;           // lists
  std::string address;            // web views: the address last navigated to
  double playback_start = 0;      // web views: as SetPlaybackStart set it
  // What assistive technology would read as its name, as the toolkit core
  // last handed it on (tkbackend::NameControl).
  std::string read_name;
};

// A window as the recorder's system has drawn it.
struct Window {
  int width = 0, height = 0;  // client size
  bool shown = false, minimised = false, on_top = false, active = false;
  tk::Colour colour{};
  // What assistive technology would read for it, as the toolkit core last
  // handed it on (tkbackend::NameWindow).
  std::string read_name;
};

struct PictureInfo {
  int width = 0, height = 0;
  bool has_alpha = false;
};

struct Recorder {
  std::vector<std::string> log;  // every call as one line of text
  std::map<int, PictureInfo> pictures;
  std::vector<std::pair<int, std::string>> navigations;  // (control, address)
  std::vector<int> client_widths;  // every SetClientWidth of a window, in order
  std::vector<std::pair<int, int>> drawing_pauses;  // every PauseWhileDrawing: (window, milliseconds)

  bool display = true;        // what InitToolkit answers
  bool tray_added = false;
  bool tray_embedded = true;  // what TrayIconEmbedded answers while added
  std::vector<std::pair<int, std::string>> menu_items;  // item -1: separator
  int popups_shown = 0;
  int popup_x = 0, popup_y = 0;
  int pointer_x = 0, pointer_y = 0;
  int focused = -1;  // the control FocusControl last moved the focus to, -1: none
  bool released = false;

  // The events that WaitEvent and FetchEvent hand out are the toolkit core's
  // queue (queue them with Push; tkcore::QueuedCount says how many wait).
  // When WaitEvent finds the queue empty it throws EventsExhausted, which
  // ends a test's loop.
  int fetches = 0;  // FetchEvent calls
  // Called at the start of every FetchEvent, with the number of the call
  // (from 1), so a test can make events arrive during a slide.
  std::function<void(int)> on_fetch;

  // Log lines that start with `prefix`.
  std::vector<std::string> LogLines(const std::string& prefix) const;
};

// Thrown by WaitEvent when no event is queued.
struct EventsExhausted {};

// The recorder of this process.
Recorder& R();

// The control or window held under the number, as drawn; throws
// std::out_of_range when the number holds none.
const Control& DrawnControl(int control);
const Window& DrawnWindow(int window);

// Forgets every object, log line and queued event.
void Reset();

// Queues an event.
void Push(std::int32_t code, std::int32_t object, std::int32_t type = -1);

// Queues what the user's click on a window's close button queues.
void RequestClose(int window);

// Queues what a window toolkit queues for a key pressed with the focus on
// `focus`: a KeyEvent for a reported key, nothing for any other.
void PressKey(int focus, tkcore::Key key, bool ctrl, bool alt, bool shift);

// Selects a row of a list, as a user's click would before its event arrives.
// A number that holds no list changes nothing.
void SelectRow(int list, int row);

}  // namespace rec
