// One program of toolkit calls with the answers every back-end must give,
// linked once per back-end (the recorder, GTK, Win32). It prints each
// difference and exits with 1 when there is one.
//
//   toolkit_conformance PICTURE   PICTURE: a small PNG the toolkit can load
#include <cstdio>
#include <string>

#include "toolkit/toolkit.h"
#include "toolkit_conformance.h"

namespace {

// Counts failed checks across the whole run. A failure does not stop the program, so later steps
// still run on whatever state it left, and main turns the count into the exit code.
int failures = 0;

void Expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "FAILED: %s\n", what);
  ++failures;
}

// T is deduced from both arguments, so they must have exactly the same type. That is why literals
// are wrapped in std::string and control numbers cast to int at the calls. Only the message is
// printed on a mismatch, not the two values.
template <class T>
void ExpectEq(const T& got, const T& want, const char* what) {
  Expect(got == want, what);
}

// Compares only code, object and type. Window and control numbers convert implicitly to the 32-bit
// object field, so kWindow and kButton can be passed as they are.
bool Same(const tk::Event& e, std::int32_t code, std::int32_t object, std::int32_t type) {
  return e.code == code && e.object == object && e.type == type;
}

// Opened by Windows() and used by the later steps until Release().
constexpr tk::WindowId kWindow{100};
// No step opens a window under this number, so calls with it test the answer for an absent window.
constexpr tk::WindowId kNoWindow{7};
// "Окно №1" and "Ёж" in Windows-1251: texts are kept byte for byte.
const std::string kTitle = "\xCE\xEA\xED\xEE \xB9" "1";
// These two bytes are not valid UTF-8. A back-end that converts texts for its system must still
// give back the original bytes, or the comparisons fail.
const std::string kCyrillic = "\xA8\xE6";

// Must run first, since later steps need the window it opens. It leaves the window titled kTitle,
// without a separate name, and not yet shown, which Pause() relies on.
void Windows() {
  tk::OpenWindow(kWindow, 320, 240, kTitle);
  ExpectEq(tk::WindowTitle(kWindow), kTitle, "a window's title is kept byte for byte");
  ExpectEq(conformance::WindowAccessibleName(kWindow), kTitle, "a window is read by its title");
  tk::SetWindowTitle(kWindow, "");
  ExpectEq(tk::WindowTitle(kWindow), std::string(), "the empty title is a title");
  // Skipped where the back-end's helper cannot answer for a given name. The block takes its name
  // away again at the end, so both paths leave the same state.
  if (conformance::ReadsWindowName()) {
    ExpectEq(conformance::WindowAccessibleName(kWindow), std::string("tvshelf"),
             "a window with no title is read by the program's name");
    // The name is given while the title is still empty, so the next checks can tell the two apart:
    // first that the name does not leak into the title, then that it wins over a title set later.
    tk::SetWindowName(kWindow, kCyrillic);
    ExpectEq(conformance::WindowAccessibleName(kWindow), kCyrillic, "... or by the name it is given");
    ExpectEq(tk::WindowTitle(kWindow), std::string(), "... which leaves its title empty");
    tk::SetWindowTitle(kWindow, kTitle);
    ExpectEq(conformance::WindowAccessibleName(kWindow), kCyrillic, "... also once it has a title");
    tk::SetWindowName(kWindow, "");
    ExpectEq(conformance::WindowAccessibleName(kWindow), kTitle, "without the name, the title again");
  }
  // Needed for back-ends that skipped the block above, where the title is still empty.
  tk::SetWindowTitle(kWindow, kTitle);
  ExpectEq(tk::WindowTitle(kNoWindow), std::string(), "a number with no window has no title");
}

void Controls() {
  tk::CreateText(tk::ControlId(1), 0, 0, 100, 20, kCyrillic, false);
  tk::CreateLink(tk::ControlId(2), 0, 20, 100, 20, "link", tk::Colour{1, 2, 3}, true);
  tk::CreateButton(tk::ControlId(3), 0, 40, 100, 20, "button");
  ExpectEq(tk::ControlText(tk::ControlId(1)), kCyrillic, "a text label's text");
  ExpectEq(tk::ControlText(tk::ControlId(2)), std::string("link"), "a link's text");
  ExpectEq(tk::ControlText(tk::ControlId(3)), std::string("button"), "a button's caption");
  for (int n : {1, 2, 3}) {
    // The byte 0xFF cannot occur in valid UTF-8. The digit is appended as a char because a hex
    // escape in a literal would swallow it; for n = 1 the text is "new", 0xFF, "1".
    tk::SetControlText(tk::ControlId(n), std::string("new\xFF") + char('0' + n));
    ExpectEq(tk::ControlText(tk::ControlId(n)), std::string("new\xFF") + char('0' + n),
             "SetControlText's text is ControlText's answer");
  }
  ExpectEq(tk::ControlText(tk::ControlId(99)), std::string(), "a number with no control has no text");

  // A control created under a number in use replaces the one there.
  tk::CreateText(tk::ControlId(1), 0, 0, 100, 20, "again", true);
  ExpectEq(tk::ControlText(tk::ControlId(1)), std::string("again"), "a control re-created under its number");

  // A container's controls go with it.
  tk::CreateContainer(tk::ControlId(10), 0, 60, 100, 100);
  tk::CreateText(tk::ControlId(11), 0, 0, 50, 20, "inside", false);
  // Ends the container, so that control 12 is created beside it. Without this call control 12
  // would belong to container 10 and be released with it below.
  tk::CloseContainer();
  tk::CreateText(tk::ControlId(12), 0, 160, 50, 20, "outside", false);
  ExpectEq(tk::ControlText(tk::ControlId(11)), std::string("inside"), "a control inside a container");
  tk::CreateContainer(tk::ControlId(10), 0, 60, 100, 100);
  // The new container 10 is closed empty. Control 11 is not touched directly, so its text can only
  // vanish because the old container took it along.
  tk::CloseContainer();
  ExpectEq(tk::ControlText(tk::ControlId(11)), std::string(), "re-creating a container releases its controls");
  ExpectEq(tk::ControlText(tk::ControlId(12)), std::string("outside"), "... and no control outside it");
}

void Lists() {
  // The list stays in place after this step, because Release() later asks for its column title to
  // see that it is gone.
  const tk::ControlId list(20);
  tk::CreateList(list, 0, 0, 200, 100, "Column", 150);
  ExpectEq(tk::ListRowText(list, -1), std::string("Column"), "row -1 is the column title");
  ExpectEq(tk::SelectedListRow(list), -1, "a new list has no selection");
  tk::AppendListRow(list, "first");
  tk::AppendListRow(list, kCyrillic);
  ExpectEq(tk::ListRowText(list, 0), std::string("first"), "the first row");
  ExpectEq(tk::ListRowText(list, 1), kCyrillic, "rows are kept byte for byte");
  ExpectEq(tk::ListRowText(list, 2), std::string(), "past the last row there is no text");
  // Set only after rows were added, so the checks below can show that the title changes while row
  // 0 stays "first".
  tk::SetControlText(list, "x");
  ExpectEq(tk::ListRowText(list, -1), std::string("x"), "a list's text is its column title");
  ExpectEq(tk::ControlText(list), std::string("x"), "ControlText of a list is its column title");
  ExpectEq(tk::ListRowText(list, 0), std::string("first"), "setting the column title keeps the rows");
  // Control 1 is the label left by Controls(), so this asks an existing control of the wrong kind,
  // not an absent one. It depends on Controls() having run before.
  ExpectEq(tk::ListRowText(tk::ControlId(1), 0), std::string(), "a text label has no rows");
}

void Pictures(const std::string& path) {
  Expect(tk::LoadPicture(tk::PictureId(1), path), "a PNG loads");
  Expect(!tk::LoadPicture(tk::PictureId(2), path + ".missing"), "a missing file is no picture");
  // Number 1 holds the picture loaded above. Only the failing answer is checked, not what the
  // number holds afterwards.
  Expect(!tk::LoadPicture(tk::PictureId(1), path + ".missing"), "a failed load under a number in use fails");
  // No answer is checked for these two calls; they only have to run through, with a picture number
  // and then with none.
  tk::CreateImageView(tk::ControlId(30), 0, 0, 10, 10, tk::PictureId(1));
  tk::SetImageViewPicture(tk::ControlId(30), tk::NoPicture);
}

// The append calls name no menu, so they must follow CreatePopupMenu. Only the two tray answers at
// the end are checked; the calls before them just have to complete.
void MenusAndTray() {
  tk::CreatePopupMenu(tk::MenuId(1));
  tk::AppendMenuItem(tk::MenuItemId(1), kCyrillic);
  tk::AppendMenuSeparator();
  tk::AppendMenuItem(tk::MenuItemId(2), "exit");
  tk::AddTrayIcon(tk::TrayIconId(1), kWindow);
  tk::RemoveTrayIcon(tk::TrayIconId(1));
  Expect(!tk::TrayIconEmbedded(tk::TrayIconId(1)), "a removed tray icon is in no notification area");
  Expect(!tk::TrayIconEmbedded(tk::TrayIconId(2)), "a number with no tray icon is in no notification area");
}

void Events() {
  tk::Event e;
  conformance::ClickClose(kWindow);
  // WaitEvent blocks until there is an event, so the click has to be made first.
  e = tk::WaitEvent();
  Expect(Same(e, tk::CloseEvent, kWindow, -1), "a close request carries the window's number");

  // One FetchEvent handles what the system has pending, then takes one event;
  // the rest wait in the toolkit's queue.
  for (int i = 0; i < 3; ++i) conformance::ClickClose(kWindow);
  // The fetch comes first in the condition because e is filled only when it succeeds.
  Expect(tk::FetchEvent(&e) && Same(e, tk::CloseEvent, kWindow, -1), "FetchEvent takes the first close");
  // Asked after one fetch out of three clicks: nothing may be pending in the system any more,
  // while two closes still wait in the toolkit's queue for the next two fetches.
  Expect(!conformance::CloseStillPending(), "one FetchEvent handles every pending request");
  Expect(tk::FetchEvent(&e) && Same(e, tk::CloseEvent, kWindow, -1), "the second close");
  Expect(tk::FetchEvent(&e) && Same(e, tk::CloseEvent, kWindow, -1), "the third close");

  // Where the back-end has no such request the wait is skipped, since WaitEvent would then have
  // nothing to return for.
  if (conformance::AskToQuit()) {
    e = tk::WaitEvent();
    Expect(Same(e, tk::CloseEvent, kWindow, -1), "the system's request to end is a close request");
  }
}

void Pause() {
  Expect(!tk::PauseWhileDrawing(kNoWindow, 1), "no window is drawn where there is none");
  // Holds only because no earlier step has shown the window; the ShowWindow call must stay below
  // this check.
  Expect(!tk::PauseWhileDrawing(kWindow, 1), "a hidden window is not drawn");
  tk::ShowWindow(kWindow, true);
  // The window was opened 320 wide, so 330 is a real change that calls for a new drawing.
  tk::SetClientWidth(kWindow, 330);
  Expect(tk::PauseWhileDrawing(kWindow, 50), "a shown window is drawn at its new width");

  // Events queued before the pause stay queued.
  tk::Event e;
  conformance::ClickClose(kWindow);
  conformance::ClickClose(kWindow);
  // This fetch moves both closes out of the system into the toolkit's queue and takes one. The
  // second is therefore already queued when the pause begins, which is the case being tested.
  Expect(tk::FetchEvent(&e), "a close before the pause");
  // The answer is ignored here; only the pause's effect on the queue matters.
  tk::PauseWhileDrawing(kWindow, 1);
  Expect(tk::FetchEvent(&e) && Same(e, tk::CloseEvent, kWindow, -1), "a close queued before a pause stays");
}

// The keys reported as KeyEvent, each with the modifiers named; the rest go
// to the system and queue nothing.
void Keys() {
  // Number 30 was an image view in Pictures(), so creating the button replaces it.
  constexpr tk::ControlId kButton{30};
  tk::CreateButton(kButton, 0, 200, 60, 20, "keys");
  using K = tkcore::Key;
  const struct {
    K key;
    bool ctrl, alt, shift;
    std::int32_t type;  // 0: nothing is queued
    const char* what;
  } cases[] = {
      {K::Enter, false, false, false, tk::KeyEnter, "Enter"},
      {K::Enter, true, false, false, tk::KeyCtrlEnter, "Ctrl+Enter"},
      {K::Down, false, true, false, tk::KeyAltDown, "Alt+Down"},
      {K::Up, false, true, false, tk::KeyAltUp, "Alt+Up"},
      {K::F9, false, false, false, tk::KeyF9, "F9"},
      {K::F9, false, false, true, 0, "Shift+F9 is not reported"},
      {K::Down, false, false, false, 0, "Down alone is the control's own"},
      {K::Up, true, true, false, 0, "Ctrl+Alt+Up is not reported"},
      {K::Enter, false, true, false, 0, "Alt+Enter is not reported"},
      {K::Other, false, false, false, 0, "Esc is not reported"},
  };
  for (const auto& c : cases) {
    // Each row presses one key and fetches once, so the queue must be empty beforehand. A press
    // that queued two events would leave one behind and upset the next row.
    conformance::PressKey(kWindow, kButton, c.key, c.ctrl, c.alt, c.shift);
    tk::Event e;
    const bool got = tk::FetchEvent(&e);
    // Type 0 marks rows where the fetch must find nothing, and e is then not looked at.
    if (c.type == 0)
      Expect(!got, c.what);
    else
      Expect(got && Same(e, tk::KeyEvent, kButton, c.type), c.what);
  }
}

// The names assistive technology reads: a text label's and a button's shown
// text, following every change; an image view's name as given, also
// Windows-1251 bytes. A control that shows text keeps its text as its name,
// whatever name it is given, and a number with no control takes none.
void Names() {
  // Control 49 is deliberately left uncreated; the other four are created below.
  const tk::ControlId text(40), button(41), image(42), link(43), none(49);
  tk::CreateText(text, 0, 220, 100, 20, kCyrillic, false);
  tk::CreateButton(button, 0, 240, 60, 20, "press");
  tk::CreateLink(link, 0, 260, 100, 15, kCyrillic, tk::Colour{255, 255, 255}, false);
  ExpectEq(conformance::AccessibleName(link), kCyrillic, "a link is named by its text");
  tk::SetControlText(link, "new");
  ExpectEq(conformance::AccessibleName(link), std::string("new"), "a link's new text is its name");
  tk::CreateImageView(image, 100, 220, 10, 10, tk::NoPicture);
  ExpectEq(conformance::AccessibleName(text), kCyrillic, "a text label is named by its text");
  ExpectEq(conformance::AccessibleName(button), std::string("press"), "a button is named by its caption");
  ExpectEq(conformance::AccessibleName(image), std::string(), "an image view has no name until given one");
  tk::SetControlName(image, kTitle);
  ExpectEq(conformance::AccessibleName(image), kTitle, "an image view is named as given");
  tk::SetControlText(text, "changed");
  tk::SetControlText(button, "pressed");
  ExpectEq(conformance::AccessibleName(text), std::string("changed"), "a text label's new text is its name");
  ExpectEq(conformance::AccessibleName(button), std::string("pressed"), "a button's new caption is its name");
  tk::SetControlName(text, "other");
  ExpectEq(conformance::AccessibleName(text), std::string("changed"), "a name given to a text label is not read");
  ExpectEq(tk::ControlText(text), std::string("changed"), "... and leaves its text");
  // A link differs from a text label here: a given name takes precedence over its text and
  // survives text changes, until an empty name brings the text back.
  tk::SetControlName(link, kTitle);
  ExpectEq(conformance::AccessibleName(link), kTitle, "a link given a name is read by it");
  ExpectEq(tk::ControlText(link), std::string("new"), "... and keeps its text");
  tk::SetControlText(link, "newer");
  ExpectEq(conformance::AccessibleName(link), kTitle, "... also after its text changes");
  tk::SetControlName(link, "");
  ExpectEq(conformance::AccessibleName(link), std::string("newer"), "... until the name is taken away");
  tk::SetControlName(none, "x");
  ExpectEq(conformance::AccessibleName(none), std::string(), "a number with no control takes no name");
  // The view under this number was named kTitle above. The name belongs to the control and not to
  // its number, so the replacement starts without one.
  tk::CreateImageView(image, 100, 220, 10, 10, tk::NoPicture);
  ExpectEq(conformance::AccessibleName(image), std::string(), "an image view re-created under its number has no name");
}

// The focus moves only to what can take it: a link that shows a text, a
// button, a list, while shown; anything else leaves it where it was.
void Focus() {
  const tk::ControlId link(50), empty(51), button(52), list(53), text(54), none(59);
  tk::CreateLink(link, 0, 300, 100, 15, kCyrillic, tk::Colour{255, 255, 255}, false);
  tk::CreateLink(empty, 0, 320, 100, 15, "", tk::Colour{255, 255, 255}, false);
  tk::CreateButton(button, 0, 340, 0, 0, "hidden");
  tk::CreateList(list, 120, 300, 100, 60, "title", 100);
  tk::CreateText(text, 120, 380, 100, 15, "text", false);
  // The rows build on each other: focused is the control expected to hold the focus after the
  // row's attempt. Rows two to four expect the link because the first row put the focus there, so
  // reordering rows changes the expected values.
  const struct {
    tk::ControlId to;
    int focused;
    const char* what;
  } steps[] = {
      {link, link, "a link with a text takes the focus"},
      {empty, link, "an empty link does not"},
      {text, link, "nor does a text label"},
      {none, link, "nor a number with no control"},
      {button, button, "a button takes it, even one of no size"},
      {list, list, "a list takes it"},
  };
  for (const auto& s : steps) {
    tk::FocusControl(s.to);
    ExpectEq(conformance::FocusedControl(kWindow), s.focused, s.what);
  }
  // The list holds the focus at this point, so the check below proves that the focus really moved
  // to control 51 once it had a text.
  tk::SetControlText(empty, "now shown");
  tk::FocusControl(empty);
  ExpectEq(conformance::FocusedControl(kWindow), static_cast<int>(empty), "a link takes it once it shows a text");
  // This link took the focus in the first row above and still has its text, so being hidden is the
  // only reason left for it to be refused.
  tk::SetControlVisible(link, false);
  tk::FocusControl(link);
  ExpectEq(conformance::FocusedControl(kWindow), static_cast<int>(empty), "a hidden link does not");
}

// Asks for numbers that gave non-empty answers before: the window's title, the label "outside" and
// the list's column title "x". Empty answers therefore show that they were released, and that the
// toolkit can still be asked afterwards.
void Release() {
  tk::ReleaseEverything();
  ExpectEq(tk::WindowTitle(kWindow), std::string(), "no window is left");
  ExpectEq(tk::ControlText(tk::ControlId(12)), std::string(), "no control is left");
  ExpectEq(tk::ListRowText(tk::ControlId(20), -1), std::string(), "no list is left");
}

}  // namespace

// Exits with 2 when the checks could not run at all, for wrong arguments or a failed start of the
// toolkit, and with 1 when a check failed.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: toolkit_conformance PICTURE\n");
    return 2;
  }
  if (!tk::InitToolkit()) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  // The order is part of the test: later steps use the windows, controls and numbers that earlier
  // ones left behind, and Release() has to come last.
  Windows();
  Controls();
  Lists();
  Pictures(argv[1]);
  MenusAndTray();
  Events();
  Pause();
  Keys();
  Names();
  Focus();
  Release();
  if (failures == 0) std::printf("toolkit conformance: all answers as expected\n");
  return failures == 0 ? 0 : 1;
}
