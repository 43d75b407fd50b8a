// The list: text items in list mode, one below the other and continuing in
// further columns to the right, reached by a sideways scroll bar; one row
// selected at most; grid lines drawn over the items after every paint.
//
// Events: a press applies itself to the selection (type 768 when it changed);
// the release then reports the click (0 left, 1 right); a double click reports
// 2 or 3 in place of its second click; a drag from an item reports 14002.
#include <algorithm>

#include "toolkit/gtk/gtk_internal.h"

namespace gtkimpl {

namespace {

constexpr int kScrollBarHeight = 14;
constexpr int kTextMargin = 2;  // between a column's left edge and its text
constexpr tk::Colour kSelectionBack{0, 120, 215};
constexpr tk::Colour kSelectionText{255, 255, 255};

struct Geometry {
  int inset = 0;          // border width
  int width = 0;          // item area
  int height = 0;
  int row_height = 1;
  int rows_per_column = 1;
  int content_width = 0;  // all columns side by side
  bool scroll_bar = false;
};

int RowHeight(GtkWidget* widget) {
  PangoLayout* layout = MakeLayout(widget, "Ag");
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  return std::max(1, h + 3);
}

// The width of a row's text, as far as it matters within a column `limit`
// pixels wide: a longer text gives some width beyond the limit.
int TextWidth(GtkWidget* widget, const std::string& text, int limit) {
  PangoLayout* layout = LineLayout(widget, text, limit);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  return w;
}

Geometry Measure(Control* c, GtkWidget* widget) {
  ListData& l = *c->list;
  Geometry g;
  g.inset = l.border ? 2 : 0;
  g.width = std::max(0, gtk_widget_get_allocated_width(widget) - 2 * g.inset);
  g.height = std::max(0, gtk_widget_get_allocated_height(widget) - 2 * g.inset);
  g.row_height = RowHeight(widget);
  const int count = static_cast<int>(tkcore::Rows(c->number).size());
  const int column_width = std::max(1, l.column_width);
  auto lay_out = [&](int height) {
    g.rows_per_column = std::max(1, height / g.row_height);
    const int columns = (count + g.rows_per_column - 1) / g.rows_per_column;
    g.content_width = columns * column_width;
  };
  lay_out(g.height);
  if (g.content_width > g.width) {
    g.scroll_bar = true;
    g.height = std::max(0, g.height - kScrollBarHeight);
    lay_out(g.height);
  }
  l.scroll_x = std::clamp(l.scroll_x, 0, std::max(0, g.content_width - g.width));
  return g;
}

// The row under a point of the widget, or -1: a row is hit on its text.
int HitRow(Control* c, GtkWidget* widget, const Geometry& g, double x, double y) {
  ListData& l = *c->list;
  const double ax = x - g.inset + l.scroll_x, ay = y - g.inset;
  if (x < g.inset || y < g.inset || x >= g.inset + g.width || ay >= g.height || ax < 0) return -1;
  const int column_width = std::max(1, l.column_width);
  const int column = static_cast<int>(ax) / column_width;
  const int row = static_cast<int>(ay) / g.row_height;
  if (row >= g.rows_per_column) return -1;
  const long index = static_cast<long>(column) * g.rows_per_column + row;
  const std::vector<std::string>& rows = tkcore::Rows(c->number);
  if (index >= static_cast<long>(rows.size())) return -1;
  const double within = ax - column * column_width;
  const int label = TextWidth(widget, rows[static_cast<std::size_t>(index)], column_width) + 2 * kTextMargin;
  return within < std::max(label, 2 * kTextMargin + 4) ? static_cast<int>(index) : -1;
}

void ShowRow(Control* c, const Geometry& g, int row) {
  ListData& l = *c->list;
  const int left = (row / g.rows_per_column) * std::max(1, l.column_width);
  if (left < l.scroll_x || left >= l.scroll_x + g.width) l.scroll_x = left;
  l.scroll_x = std::clamp(l.scroll_x, 0, std::max(0, g.content_width - g.width));
}

void Select(Control* c, GtkWidget* widget, int row) {
  ListData& l = *c->list;
  if (row >= 0) l.focus_row = row;
  if (row == l.selected) return;
  const int from = l.selected;
  l.selected = row;
  tkcore::Queue(tk::GadgetEvent, c->number, tk::ListSelectionChanged);
  AccessibleSelectionMoved(c, from, row);
  gtk_widget_queue_draw(widget);
}

void ThumbSpan(const ListData& l, const Geometry& g, double* x, double* width) {
  const double track = g.width;
  *width = std::max(16.0, track * g.width / std::max(1, g.content_width));
  const int range = std::max(1, g.content_width - g.width);
  *x = g.inset + (track - *width) * l.scroll_x / range;
}

void ScrollTo(Control* c, GtkWidget* widget, int scroll_x) {
  c->list->scroll_x = scroll_x;
  Measure(c, widget);  // clamps
  gtk_widget_queue_draw(widget);
}

// One row's text at (x, y), on the selection's colour where it is selected.
void DrawRow(cairo_t* cr, GtkWidget* widget, const Control* c, const Geometry& g, const std::string& text, int x,
             int y, bool selected) {
  const int column_width = std::max(1, c->list->column_width);
  PangoLayout* layout = LineLayout(widget, text, column_width);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  if (selected) {
    SetSource(cr, kSelectionBack);
    cairo_rectangle(cr, x, y, tw + 2 * kTextMargin, g.row_height - 1);
    cairo_fill(cr);
  }
  cairo_save(cr);
  cairo_rectangle(cr, x, y, column_width, g.row_height);
  cairo_clip(cr);
  SetSource(cr, selected ? kSelectionText : c->front);
  cairo_move_to(cr, x + kTextMargin, y + (g.row_height - 1 - th) / 2);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

// The rows that can be seen, column after column, with the grid lines over
// them: the bottom of every row down to the bottom edge, and the right edge
// of the first column. Clipped to the item area.
void DrawItems(cairo_t* cr, GtkWidget* widget, const Control* c, const Geometry& g) {
  const ListData& l = *c->list;
  cairo_save(cr);
  cairo_rectangle(cr, g.inset, g.inset, g.width, g.height);
  cairo_clip(cr);
  const bool show_selection = gtk_widget_has_focus(widget);
  const int column_width = std::max(1, l.column_width);
  const std::vector<std::string>& rows = tkcore::Rows(c->number);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int column = static_cast<int>(i) / g.rows_per_column, row = static_cast<int>(i) % g.rows_per_column;
    const int x = g.inset + column * column_width - l.scroll_x, y = g.inset + row * g.row_height;
    if (x >= g.inset + g.width || x + column_width <= g.inset) continue;
    DrawRow(cr, widget, c, g, rows[i], x, y, show_selection && static_cast<int>(i) == l.selected);
  }
  SetSource(cr, c->line);
  for (int y = g.inset + g.row_height - 1; y < g.inset + g.height; y += g.row_height)
    cairo_rectangle(cr, g.inset, y, g.width, 1);
  cairo_rectangle(cr, g.inset + column_width - 1 - l.scroll_x, g.inset, 1, g.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

// The sideways scroll bar under the items: its track and its thumb.
void DrawScrollBar(cairo_t* cr, const Control* c, const Geometry& g) {
  SetSource(cr, c->line);
  cairo_rectangle(cr, g.inset, g.inset + g.height, g.width, kScrollBarHeight);
  cairo_fill(cr);
  double tx = 0, tw = 0;
  ThumbSpan(*c->list, g, &tx, &tw);
  cairo_set_source_rgba(cr, c->front.r / 255.0, c->front.g / 255.0, c->front.b / 255.0, 0.6);
  cairo_rectangle(cr, tx + 1, g.inset + g.height + 3, tw - 2, kScrollBarHeight - 6);
  cairo_fill(cr);
}

// A sunken frame two pixels wide around the whole widget.
void DrawSunkenBorder(cairo_t* cr, int all_w, int all_h) {
  auto line = [cr](double x, double y, double w, double h, tk::Colour colour) {
    SetSource(cr, colour);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  };
  line(0, 0, all_w, 1, {160, 160, 160});
  line(0, 0, 1, all_h, {160, 160, 160});
  line(1, 1, all_w - 2, 1, {105, 105, 105});
  line(1, 1, 1, all_h - 2, {105, 105, 105});
  line(0, all_h - 1, all_w, 1, {255, 255, 255});
  line(all_w - 1, 0, 1, all_h, {255, 255, 255});
  line(1, all_h - 2, all_w - 2, 1, {227, 227, 227});
  line(all_w - 2, 1, 1, all_h - 2, {227, 227, 227});
}

gboolean DrawList(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* c = static_cast<Control*>(data);
  const Geometry g = Measure(c, widget);
  SetSource(cr, c->back);
  cairo_paint(cr);
  DrawItems(cr, widget, c, g);
  if (g.scroll_bar) DrawScrollBar(cr, c, g);
  if (c->list->border)
    DrawSunkenBorder(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
  return TRUE;
}

gboolean OnListPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* c = static_cast<Control*>(data);
  ListData& l = *c->list;
  if (event->button != 1 && event->button != 3) return FALSE;
  if (event->type == GDK_2BUTTON_PRESS) {
    tkcore::Queue(tk::GadgetEvent, c->number, event->button == 1 ? tk::ListLeftDoubleClick : tk::ListRightDoubleClick);
    l.swallow_release = true;
    return TRUE;
  }
  if (event->type != GDK_BUTTON_PRESS) return TRUE;
  gtk_widget_grab_focus(widget);
  const Geometry g = Measure(c, widget);
  if (g.scroll_bar && event->y >= g.inset + g.height && event->button == 1) {
    double tx = 0, tw = 0;
    ThumbSpan(l, g, &tx, &tw);
    if (event->x >= tx && event->x < tx + tw) {
      l.thumb_drag = true;
      l.thumb_grab = event->x - tx;
    } else {
      ScrollTo(c, widget, l.scroll_x + (event->x < tx ? -g.width : g.width));
    }
    return TRUE;
  }
  if (event->y >= g.inset + g.height) return TRUE;
  const int row = HitRow(c, widget, g, event->x, event->y);
  Select(c, widget, row);
  l.pressed_button = static_cast<int>(event->button);
  l.press_on_item = row >= 0;
  l.press_x = event->x;
  l.press_y = event->y;
  l.dragging = false;
  l.swallow_release = false;
  return TRUE;
}

gboolean OnListRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* c = static_cast<Control*>(data);
  ListData& l = *c->list;
  if (l.thumb_drag && event->button == 1) {
    l.thumb_drag = false;
    return TRUE;
  }
  if (static_cast<int>(event->button) != l.pressed_button) return FALSE;
  l.pressed_button = 0;
  if (l.swallow_release) {
    l.swallow_release = false;
    return TRUE;
  }
  if (l.dragging) return TRUE;
  tkcore::Queue(tk::GadgetEvent, c->number, event->button == 1 ? tk::ListLeftClick : tk::ListRightClick);
  return TRUE;
}

gboolean OnListMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto* c = static_cast<Control*>(data);
  ListData& l = *c->list;
  if (l.thumb_drag) {
    const Geometry g = Measure(c, widget);
    double tx = 0, tw = 0;
    ThumbSpan(l, g, &tx, &tw);
    const double track = g.width - tw;
    if (track > 0)
      ScrollTo(c, widget,
               static_cast<int>((event->x - l.thumb_grab - g.inset) * (g.content_width - g.width) / track));
    return TRUE;
  }
  if (l.pressed_button == 1 && l.press_on_item && !l.dragging &&
      gtk_drag_check_threshold(widget, static_cast<int>(l.press_x), static_cast<int>(l.press_y),
                               static_cast<int>(event->x), static_cast<int>(event->y))) {
    l.dragging = true;
    tkcore::Queue(tk::GadgetEvent, c->number, tk::ListDragBegins);
  }
  return TRUE;
}

gboolean OnListKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* c = static_cast<Control*>(data);
  ListData& l = *c->list;
  const int count = static_cast<int>(tkcore::Rows(c->number).size());
  if (count == 0) return FALSE;
  const Geometry g = Measure(c, widget);
  const int from = l.selected >= 0 ? l.selected : std::clamp(l.focus_row, 0, count - 1);
  int to = from;
  bool step = true;  // a move by rows from the selection, not to an end
  switch (event->keyval) {
    case GDK_KEY_Up: case GDK_KEY_KP_Up: to = from - 1; break;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: to = from + 1; break;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: to = from - g.rows_per_column; break;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: to = from + g.rows_per_column; break;
    case GDK_KEY_Home: case GDK_KEY_KP_Home: to = 0, step = false; break;
    case GDK_KEY_End: case GDK_KEY_KP_End: to = count - 1, step = false; break;
    default: return FALSE;
  }
  // With nothing selected (the list just reached by Tab), an arrow selects
  // the row with the focus, for there is no row to step from; Home and End
  // go to their row whatever was selected.
  if (l.selected >= 0 || !step) to = std::clamp(to, 0, count - 1);
  else to = from;
  if (to < 0 || to >= count) return TRUE;
  ShowRow(c, g, to);
  Select(c, widget, to);
  gtk_widget_queue_draw(widget);
  return TRUE;
}

gboolean OnListScroll(GtkWidget* widget, GdkEventScroll* event, gpointer data) {
  auto* c = static_cast<Control*>(data);
  const int step = std::max(1, c->list->column_width);
  switch (event->direction) {
    case GDK_SCROLL_UP: case GDK_SCROLL_LEFT: ScrollTo(c, widget, c->list->scroll_x - step); break;
    case GDK_SCROLL_DOWN: case GDK_SCROLL_RIGHT: ScrollTo(c, widget, c->list->scroll_x + step); break;
    default: break;
  }
  return TRUE;
}

gboolean OnListFocus(GtkWidget* widget, GdkEventFocus*, gpointer) {
  gtk_widget_queue_draw(widget);
  return FALSE;
}

}  // namespace

void SelectListRow(Control* c, int row) {
  const Geometry g = Measure(c, c->inner);
  ShowRow(c, g, row);
  Select(c, c->inner, row);
}

GtkWidget* NewListWidget(Control* c) {
  GtkWidget* widget = NewListArea();
  gtk_widget_set_can_focus(widget, TRUE);
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                    GDK_KEY_PRESS_MASK | GDK_SCROLL_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(widget, "draw", G_CALLBACK(DrawList), c);
  g_signal_connect(widget, "button-press-event", G_CALLBACK(OnListPress), c);
  g_signal_connect(widget, "button-release-event", G_CALLBACK(OnListRelease), c);
  g_signal_connect(widget, "motion-notify-event", G_CALLBACK(OnListMotion), c);
  g_signal_connect(widget, "key-press-event", G_CALLBACK(OnListKey), c);
  g_signal_connect(widget, "scroll-event", G_CALLBACK(OnListScroll), c);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(OnListFocus), c);
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(OnListFocus), c);
  return widget;
}

}  // namespace gtkimpl

using namespace gtkimpl;

namespace tkbackend {

void MakeList(int control, int x, int y, int width, int height, const std::string&, int column_width) {
  auto c = NewControl(control, Kind::List, x, y, width, height);
  c->front = tk::Colour{0, 0, 0};
  c->back = tk::Colour{255, 255, 255};
  c->line = tk::Colour{240, 240, 240};
  c->list = std::make_unique<ListData>();
  c->list->column_width = column_width;
  c->outer = c->inner = NewListWidget(c.get());
  AddControl(std::move(c));
}

// The rows are drawn from the core's books (tkcore::Rows), which hold it.
bool DrawListRow(int list, int, const std::string&) {
  Control* c = FindControl(list);
  if (!c || c->kind != Kind::List) return false;
  AccessibleRowAppended(c);
  gtk_widget_queue_draw(c->outer);
  return true;
}

}  // namespace tkbackend

namespace tk {

int SelectedListRow(ControlId control) {
  Control* c = FindControl(control);
  return c && c->kind == Kind::List ? c->list->selected : -1;
}

void ClearListBorder(ControlId control) {
  Control* c = FindControl(control);
  if (!c || c->kind != Kind::List) return;
  c->list->border = false;
  gtk_widget_queue_draw(c->outer);
}

}  // namespace tk
