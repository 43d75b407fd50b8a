// A window with one control of every kind, built through the toolkit, for the
// display tests. It prints what it receives on standard output, one line per
// event, and takes commands, one per line, on standard input:
//
//   navigate PATH        load file://localhost + PATH (UTF-8) into the web view
//   row TEXT             append a row to the list
//   title TEXT           set the window title, then print its bytes in hex
//   text N TEXT          set the text of control N, then print its bytes in hex
//   width N              set the client width
//   slide                widen the client area 570 -> 850 in steps of 4, then back,
//                        pausing 8 ms per step while the window is drawn; prints
//                        "slid W" and "drawn N of 71" after each direction
//   picture PATH         load PATH as picture 102 and show it in view 101
//   hide N / show N      hide or show control N
//   resize N X Y W H     move and size control N ("k" keeps a value)
//   focus                print which of button 105 and list 81 holds the focus
//   embedded             print whether the tray icon is embedded
//   selected             print the selected row of the list
//   long N BYTES         make the text of control N (for the list 81: a new
//                        last row) BYTES long with words appended
//   cut N BYTES          keep the first BYTES bytes of the text of control N
//   draw N               draw control N once, off screen, then print the
//                        process's peak memory so far (kB) and the time (ms)
//   wait                 block in WaitEvent for one event and print it
//   quit                 release everything and exit 0
//
// On a right press on the tray icon it opens the popup menu at the pointer,
// as the viewer does; a close request minimises the window; menu item 2 quits.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/encoding.h"
#include "toolkit/toolkit.h"
#include "toolkit/gtk/gtk_internal.h"
#include "window/objects.h"

namespace {

// The viewer's own window number, colours and layout, so the probe's window
// is laid out as the viewer's is.
constexpr tk::WindowId kWindow = MainWindow;
constexpr tk::Colour kBack = BackgroundColour, kText = TextColour, kHover = HoverColour;
constexpr tk::Colour kListBack = ListBackColour, kListLine = ListLineColour;

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

void PrintEvent(const tk::Event& e) {
  Say("event " + std::to_string(e.code) + " " + std::to_string(e.object) + " " + std::to_string(e.type));
}

void Colours(tk::ControlId control, tk::Colour back, tk::Colour front) {
  tk::SetControlColour(control, tk::ColourRole::Back, back);
  tk::SetControlColour(control, tk::ColourRole::Front, front);
}

void Build(const std::string& picture) {
  tk::OpenWindow(kWindow, ClosedWidth, WindowHeight, "");
  tk::SetWindowColour(kWindow, kBack);
  constexpr LayoutRect title = TitleTextRect;
  tk::CreateText(TitleText, title.x, title.y, title.width, title.height, Cp1251("Заголовок пробы"), true);
  Colours(TitleText, kBack, kText);
  constexpr LayoutRect frame = CatalogueFrame, web = CatalogueWebView;
  tk::CreateContainer(ViewFrame, frame.x, frame.y, frame.width, frame.height);
  tk::CreateWebView(WebView, web.x, web.y, web.width, web.height, "");
  tk::CloseContainer();
  constexpr LayoutRect toggle = ListToggleRect, fourth = EpisodeLinkRect(3), sixth = EpisodeLinkRect(5);
  constexpr LayoutRect focus = FocusButtonRect;
  tk::CreateLink(ListToggleLink, toggle.x, toggle.y, toggle.width, toggle.height, Cp1251("Список фильмов"), kHover,
                 false);
  Colours(ListToggleLink, kBack, kText);
  tk::CreateLink(tk::ControlId{3}, fourth.x, fourth.y, fourth.width, fourth.height, Cp1251("04 Серия"), kHover, false);
  tk::CreateLink(tk::ControlId{5}, sixth.x, sixth.y, sixth.width, sixth.height, "", kHover, false);
  tk::CreateButton(FocusButton, focus.x, focus.y, focus.width, focus.height, Cp1251("Убираем дурацкий фокус"));
  Colours(tk::ControlId{3}, kBack, kText);
  Colours(tk::ControlId{5}, kBack, kText);
  const bool loaded = !picture.empty() && tk::LoadPicture(StillImage, Utf8ToCp1251(picture));
  constexpr LayoutRect still = StillViewRect, play = PlayLinkRect, description = DescriptionRect;
  tk::CreateImageView(StillView, still.x, still.y, still.width, still.height, loaded ? StillImage : tk::NoPicture);
  tk::CreateLink(PlayLink, play.x, play.y, play.width, play.height, Cp1251("07 Серия"), kHover, true);
  Colours(PlayLink, kBack, kText);
  tk::CreateText(DescriptionText, description.x, description.y, description.width, description.height,
                 Cp1251("Описание: несколько слов, которые переносятся по словам."), false);
  Colours(DescriptionText, kBack, kText);
  constexpr LayoutRect list = SeriesListRect;
  tk::CreateList(SeriesList, list.x, list.y, 0, 0, "--------", 350);
  Colours(SeriesList, kListBack, kText);
  tk::SetControlColour(SeriesList, tk::ColourRole::Line, kListLine);
  tk::ClearListBorder(SeriesList);
  tk::ResizeControl(SeriesList, tk::Keep, tk::Keep, list.width, list.height);
  tk::AddTrayIcon(TrayIcon, kWindow);
  tk::CreatePopupMenu(TrayMenu);
  tk::AppendMenuItem(InfoItem, Cp1251("Инфо."));
  tk::AppendMenuSeparator();
  tk::AppendMenuItem(ExitItem, Cp1251("Выход"));
  tk::FocusControl(FocusButton);
  tk::SetAlwaysOnTop(kWindow, true);
  tk::ShowWindow(kWindow, true);
}

// Words of varied length up to `bytes` in all, the same on every run.
std::string Words(std::string text, std::size_t bytes) {
  static const std::string letters = Cp1251("абвгдежзиклмнопрстуфхцчшщэюя");
  unsigned seed = 12345;
  while (text.size() < bytes) {
    seed = seed * 1103515245 + 12345;
    const std::size_t length = 1 + (seed >> 16) % 11;
    for (std::size_t i = 0; i < length && text.size() < bytes; ++i) text += letters[(seed >> (i % 16)) % letters.size()];
    if (text.size() < bytes) text += ' ';
  }
  return text;
}

// The peak resident memory of this process so far, in kB.
long PeakKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

int Keep(const std::string& word) { return word == "k" ? tk::Keep : std::stoi(word); }

// Widens the client area from closed to open in steps of 4 pixels, then
// narrows it back, taking events between steps; says how many steps each way
// were drawn.
void Slide() {
  for (int pass = 0; pass < 2; ++pass) {
    int drawn = 0;
    for (int step = 0; step <= 70; ++step) {
      tk::SetClientWidth(kWindow, pass == 0 ? ClosedWidth + 4 * step : OpenWidth - 4 * step);
      tk::Event dropped;
      for (int i = 0; i < 10; ++i) tk::FetchEvent(&dropped);
      drawn += tk::PauseWhileDrawing(kWindow, 8);
    }
    Say(pass == 0 ? "slid 850" : "slid 570");
    Say("drawn " + std::to_string(drawn) + " of 71");
  }
}

// The control with the keyboard focus: "105" (the focus button), "81" (the
// list), else the focused widget's type, or "nothing".
std::string FocusedControl() {
  auto* w = gtkimpl::FindWindow(kWindow);
  GtkWidget* focus = w ? gtk_window_get_focus(GTK_WINDOW(w->window)) : nullptr;
  if (!focus) return "nothing";
  for (const auto& [n, c] : gtkimpl::S().controls)
    if (c->kind != gtkimpl::Kind::WebView && c->inner == focus && gtk_widget_has_focus(focus)) return std::to_string(n);
  return G_OBJECT_TYPE_NAME(focus);
}

// Draws control n once, off screen, and says the peak memory so far and the
// time it took.
void Draw(int n) {
  long ms = -1;
  if (auto* c = gtkimpl::FindControl(n)) {
    GtkWidget* w = c->outer;
    const gint64 start = g_get_monotonic_time();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gtk_widget_get_allocated_width(w),
                                                          gtk_widget_get_allocated_height(w));
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(w, cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    ms = (g_get_monotonic_time() - start) / 1000;
  }
  Say("drawn " + std::to_string(n) + " " + std::to_string(PeakKb()) + " " + std::to_string(ms));
}

// "long N BYTES": lengthens the text of control N (the list: a new row) to
// BYTES with words; "cut N BYTES": keeps its first BYTES bytes.
void LengthenOrCut(bool lengthen, const std::string& rest) {
  std::istringstream args(rest);
  int n = 0;
  std::size_t bytes = 0;
  args >> n >> bytes;
  if (lengthen && n == 81)
    tk::AppendListRow(SeriesList, Words(Cp1251("Длинный ряд "), bytes));
  else if (lengthen)
    tk::SetControlText(tk::ControlId{n}, Words(tk::ControlText(tk::ControlId{n}) + " ", bytes));
  else
    tk::SetControlText(tk::ControlId{n}, tk::ControlText(tk::ControlId{n}).substr(0, bytes));
}

// Runs one command; false to end the probe.
bool Command(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  std::string rest;
  std::getline(in >> std::ws, rest);
  if (verb == "navigate") {
    tk::Navigate(WebView, "file://localhost" + rest);
  } else if (verb == "row") {
    tk::AppendListRow(SeriesList, Utf8ToCp1251(rest));
  } else if (verb == "title") {
    tk::SetWindowTitle(kWindow, Utf8ToCp1251(rest));
    Say("title " + Hex(tk::WindowTitle(kWindow)));
  } else if (verb == "text") {
    std::istringstream args(rest);
    int n = 0;
    args >> n;
    std::string text;
    std::getline(args >> std::ws, text);
    tk::SetControlText(tk::ControlId{n}, Utf8ToCp1251(text));
    Say("text " + std::to_string(n) + " " + Hex(tk::ControlText(tk::ControlId{n})));
  } else if (verb == "width") {
    tk::SetClientWidth(kWindow, std::stoi(rest));
    Say("width " + rest);
  } else if (verb == "slide") {
    Slide();
  } else if (verb == "picture") {
    const bool ok = tk::LoadPicture(StillImage, Utf8ToCp1251(rest));
    tk::SetImageViewPicture(StillView, StillImage);
    Say(std::string("picture ") + (ok ? "1" : "0"));
  } else if (verb == "hide" || verb == "show") {
    tk::SetControlVisible(tk::ControlId{std::stoi(rest)}, verb == "show");
  } else if (verb == "resize") {
    std::istringstream args(rest);
    std::string n, x, y, w, h;
    args >> n >> x >> y >> w >> h;
    tk::ResizeControl(tk::ControlId{std::stoi(n)}, Keep(x), Keep(y), Keep(w), Keep(h));
  } else if (verb == "focus") {
    Say("focus " + FocusedControl());
  } else if (verb == "embedded") {
    Say(std::string("embedded ") + (tk::TrayIconEmbedded(TrayIcon) ? "1" : "0"));
  } else if (verb == "selected") {
    Say("selected " + std::to_string(tk::SelectedListRow(SeriesList)) + " " + Hex(tk::ListRowText(SeriesList, tk::SelectedListRow(SeriesList))));
  } else if (verb == "long" || verb == "cut") {
    LengthenOrCut(verb == "long", rest);
  } else if (verb == "draw") {
    Draw(std::stoi(rest));
  } else if (verb == "wait") {
    Say("waiting");
    PrintEvent(tk::WaitEvent());
  } else if (verb == "quit") {
    return false;
  }
  Say("done " + verb);
  return true;
}

// One line from standard input if one is complete, without blocking long.
bool ReadLine(std::string* buffer, std::string* line, int timeout_ms) {
  if (auto nl = buffer->find('\n'); nl != std::string::npos) {
    *line = buffer->substr(0, nl);
    buffer->erase(0, nl + 1);
    return true;
  }
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return false;
  char chunk[4096];
  const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
  if (n <= 0) {
    *line = "quit";
    return true;
  }
  buffer->append(chunk, static_cast<std::size_t>(n));
  return ReadLine(buffer, line, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (!tk::InitToolkit()) {
    std::fprintf(stderr, "toolkit_probe: cannot open display\n");
    return 1;
  }
  Build(argc > 1 ? argv[1] : "");
  Say("ready");
  std::string buffer, line;
  for (;;) {
    tk::Event e;
    while (tk::FetchEvent(&e)) {
      PrintEvent(e);
      if (e.code == tk::GadgetEvent && e.object == SeriesList) Say("selected " + std::to_string(tk::SelectedListRow(SeriesList)));
      if (e.code == tk::CloseEvent) tk::MinimiseWindow(kWindow);
      if (e.code == tk::TrayEvent && e.type == tk::TrayRightPress) {
        int x = 0, y = 0;
        tk::PointerPosition(&x, &y);
        tk::ActivateWindow(kWindow);
        Say("menu open " + std::to_string(x - 1) + " " + std::to_string(y - 1));
        tk::ShowPopupMenu(TrayMenu, kWindow, x - 1, y - 1);
        Say("menu closed");
      }
      if (e.code == tk::MenuEvent && e.object == ExitItem) {
        tk::ReleaseEverything();
        Say("bye");
        return 0;
      }
    }
    if (ReadLine(&buffer, &line, 10) && !Command(line)) break;
  }
  tk::ReleaseEverything();
  Say("bye");
  return 0;
}
