// The GTK toolkit's simple control kinds (text, container, link, button,
// image view), the pictures they show, the layouts of their texts, and the
// record of every control under its number.
#include <algorithm>

#include "platform/encoding.h"
#include "platform/picture.h"
#include "toolkit/gtk/gtk_internal.h"

namespace gtkimpl {

void SetSource(cairo_t* cr, tk::Colour c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

PangoLayout* MakeLayout(GtkWidget* widget, std::string_view cp1251) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
  if (S().font) pango_layout_set_font_description(layout, S().font);
  // A word broken across lines shows only its own letters: no hyphen is added.
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  const std::string utf8 = Cp1251ToUtf8(cp1251);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

namespace {

// The first prefix tried: more than any label or link of the window shows.
constexpr std::size_t kFirstLaidOutBytes = 1024;
// Shaping may join a glyph with the next one; a prefix must reach this far
// past the edge so that what is seen is shaped as with the whole text.
constexpr int kEdgeSlack = 32;

// Lays out growing prefixes of `text` (each `prepare`d) until `enough` says
// the prefix covers what can be seen, the text ends, or the cap is reached.
template <typename Prepare, typename Enough>
PangoLayout* PrefixLayout(GtkWidget* widget, const std::string& text, Prepare prepare, Enough enough) {
  std::size_t take = std::min(text.size(), kFirstLaidOutBytes);
  for (;;) {
    PangoLayout* layout = MakeLayout(widget, std::string_view(text).substr(0, take));
    prepare(layout);
    if (take == text.size() || take >= kMaxLaidOutBytes || enough(layout)) return layout;
    g_object_unref(layout);
    take = std::min({text.size(), take * 4, kMaxLaidOutBytes});
  }
}

}  // namespace

PangoLayout* LineLayout(GtkWidget* widget, const std::string& cp1251, int width) {
  return PrefixLayout(
      widget, cp1251, [](PangoLayout* layout) { pango_layout_set_single_paragraph_mode(layout, TRUE); },
      [width](PangoLayout* layout) {
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        return w > width + kEdgeSlack;
      });
}

PangoLayout* WrappedLayout(GtkWidget* widget, const std::string& cp1251, int width, int height,
                           PangoAlignment alignment) {
  return PrefixLayout(
      widget, cp1251,
      [&](PangoLayout* layout) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, alignment);
      },
      [height](PangoLayout* layout) {
        // The prefix's last line, which may break differently once more text
        // follows, starts below what is seen: every line seen is complete.
        if (pango_layout_get_line_count(layout) < 2) return false;
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        while (pango_layout_iter_next_line(iter)) {
        }
        int top = 0, bottom = 0;
        pango_layout_iter_get_line_yrange(iter, &top, &bottom);
        pango_layout_iter_free(iter);
        return top / PANGO_SCALE > height;
      });
}

namespace {

// ---- text ----

gboolean DrawText(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* c = static_cast<Control*>(data);
  SetSource(cr, c->back);
  cairo_paint(cr);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  PangoLayout* layout =
      WrappedLayout(widget, tkcore::Text(c->number), width, height, c->centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  SetSource(cr, c->front);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return TRUE;
}

// ---- link ----

gboolean DrawLink(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* c = static_cast<Control*>(data);
  SetSource(cr, c->back);
  cairo_paint(cr);
  const std::string text = tkcore::Text(c->number);
  if (text.empty()) return TRUE;
  PangoLayout* layout = LineLayout(widget, text, gtk_widget_get_allocated_width(widget));
  const tk::Colour colour = c->hover ? c->hover_colour : c->front;
  SetSource(cr, colour);
  pango_cairo_show_layout(cr, layout);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  if (c->underlined) {
    cairo_rectangle(cr, 0, logical.y + logical.height, logical.width, 1);
    cairo_fill(cr);
  }
  // The focus mark, a dotted frame around the text, only once the keyboard
  // has moved the focus (a click leaves none).
  if (gtk_widget_has_visible_focus(widget)) {
    const double dash = 1;
    cairo_set_line_width(cr, 1);
    cairo_set_dash(cr, &dash, 1, 0);
    cairo_rectangle(cr, 0.5, 0.5, std::min(logical.width + 1, gtk_widget_get_allocated_width(widget) - 1),
                    gtk_widget_get_allocated_height(widget) - 1);
    cairo_stroke(cr);
  }
  g_object_unref(layout);
  return TRUE;
}

gboolean OnLinkCrossing(GtkWidget* widget, GdkEventCrossing* event, gpointer data) {
  auto* c = static_cast<Control*>(data);
  const bool inside = event->type == GDK_ENTER_NOTIFY;
  if (c->hover != inside) {
    c->hover = inside;
    gtk_widget_queue_draw(widget);
  }
  return FALSE;
}

gboolean OnLinkRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  OnWindowRelease(widget, event, GINT_TO_POINTER(tkcore::WindowOf(static_cast<Control*>(data)->number)));
  return TRUE;
}

gboolean OnLinkPress(GtkWidget*, GdkEventButton*, gpointer) { return TRUE; }

void OnLinkRealize(GtkWidget* widget, gpointer) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkCursor* cursor = gdk_cursor_new_from_name(display, "pointer");
  if (!cursor) cursor = gdk_cursor_new_for_display(display, GDK_HAND2);
  gdk_window_set_cursor(gtk_widget_get_window(widget), cursor);
  if (cursor) g_object_unref(cursor);
}

// ---- button ----

// The holder clips its button to the control's rectangle; with no area at all
// it shows nothing, though the button still takes the focus.
gboolean DrawHolder(GtkWidget*, cairo_t*, gpointer data) { return static_cast<Control*>(data)->zero_size; }

// ... and takes no pointer input either (GTK gives it at least one pixel), so
// it cannot be clicked.
void UpdateHolderInput(Control* c) {
  cairo_region_t* nothing = c->zero_size ? cairo_region_create() : nullptr;
  gtk_widget_input_shape_combine_region(c->outer, nothing);
  if (nothing) cairo_region_destroy(nothing);
}

// ---- image view ----

gboolean DrawImage(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* c = static_cast<Control*>(data);
  if (c->picture) {
    cairo_set_source_surface(cr, c->picture.s, 0, 0);
    cairo_paint(cr);
  }
  return TRUE;
}

Surface ToSurface(const ::Picture& picture) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return Surface{};
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const std::uint8_t* src = picture.rgba.data();
  for (int y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < picture.width; ++x, src += 4) {
      const std::uint32_t a = src[3];
      auto pre = [a](std::uint32_t v) { return (v * a + 127) / 255; };
      row[x] = (a << 24) | (pre(src[0]) << 16) | (pre(src[1]) << 8) | pre(src[2]);
    }
  }
  cairo_surface_mark_dirty(s);
  return Surface{s};
}

void SizeImageView(Control* c) {
  if (!c->picture) return;
  c->width = cairo_image_surface_get_width(c->picture.s);
  c->height = cairo_image_surface_get_height(c->picture.s);
  gtk_widget_set_size_request(c->outer, c->width, c->height);
}

}  // namespace

std::unique_ptr<Control> NewControl(int number, Kind kind, int x, int y, int width, int height) {
  auto c = std::make_unique<Control>();
  c->number = number;
  c->kind = kind;
  c->x = x;
  c->y = y;
  c->width = std::max(0, width);
  c->height = std::max(0, height);
  return c;
}

Control* AddControl(std::unique_ptr<Control> control) {
  GtkWidget* parent = ParentLayout(control->number);
  Control* c = control.get();
  S().controls[c->number] = std::move(control);
  if (!parent) {
    // No window to hold it: keep the record, own the widget ourselves.
    g_object_ref_sink(c->outer);
    return c;
  }
  gtk_widget_set_size_request(c->outer, c->width, c->height);
  gtk_layout_put(GTK_LAYOUT(parent), c->outer, c->x, c->y);
  g_signal_connect_after(c->outer, "map", G_CALLBACK(OnControlMapped), nullptr);
  gtk_widget_show_all(c->outer);
  // Tab moves only between the window's own controls that take the focus (a
  // web view inside a container takes it by the mouse only).
  if (tkcore::ContainerOf(c->number) < 0 && (gtk_widget_get_can_focus(c->inner) || c->kind == Kind::Link))
    if (Window* w = FindWindow(tkcore::WindowOf(c->number))) {
      w->focus_chain.push_back(c->outer);
      UpdateFocusChain(w);
    }
  return c;
}

}  // namespace gtkimpl

using namespace gtkimpl;

namespace tkbackend {

// The core calls this for a container's controls before the container.
void DropControl(int number) {
  Control* c = FindControl(number);
  if (!c) return;
  if (Window* w = FindWindow(tkcore::WindowOf(number)); w && tkcore::ContainerOf(number) < 0) {
    std::erase(w->focus_chain, c->outer);
    UpdateFocusChain(w);
  }
  const bool owned = !gtk_widget_get_parent(c->outer);  // held by AddControl without a window
  gtk_widget_destroy(c->outer);
  if (owned) g_object_unref(c->outer);
  S().controls.erase(number);
}

void MakeText(int control, int x, int y, int width, int height, const std::string&, bool centred) {
  auto c = NewControl(control, Kind::Text, x, y, width, height);
  c->centred = centred;
  c->outer = c->inner = gtk_drawing_area_new();
  g_signal_connect(c->outer, "draw", G_CALLBACK(DrawText), c.get());
  AddControl(std::move(c));
}

// A container outside any window holds nothing.
bool MakeContainer(int control, int x, int y, int width, int height) {
  auto c = NewControl(control, Kind::Container, x, y, width, height);
  c->outer = c->inner = gtk_layout_new(nullptr, nullptr);
  // Placed in a window's layout, or kept alone when there is none.
  return gtk_widget_get_parent(AddControl(std::move(c))->outer) != nullptr;
}

void ContainerClosed() {}

void MakeLink(int control, int x, int y, int width, int height, const std::string& text, tk::Colour hover,
              bool underlined) {
  auto c = NewControl(control, Kind::Link, x, y, width, height);
  c->hover_colour = hover;
  c->underlined = underlined;
  c->front = tk::Colour{0, 0, 0};
  c->outer = c->inner = NewLinkArea();
  gtk_widget_set_can_focus(c->outer, !text.empty());
  gtk_widget_add_events(c->outer, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                      GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(c->outer, "draw", G_CALLBACK(DrawLink), c.get());
  g_signal_connect(c->outer, "enter-notify-event", G_CALLBACK(OnLinkCrossing), c.get());
  g_signal_connect(c->outer, "leave-notify-event", G_CALLBACK(OnLinkCrossing), c.get());
  g_signal_connect(c->outer, "button-press-event", G_CALLBACK(OnLinkPress), c.get());
  g_signal_connect(c->outer, "button-release-event", G_CALLBACK(OnLinkRelease), c.get());
  g_signal_connect(c->outer, "realize", G_CALLBACK(OnLinkRealize), c.get());
  AddControl(std::move(c));
}

void MakeButton(int control, int x, int y, int width, int height, const std::string& text) {
  auto c = NewControl(control, Kind::Button, x, y, width, height);
  c->zero_size = c->width == 0 || c->height == 0;
  c->outer = gtk_layout_new(nullptr, nullptr);
  c->inner = gtk_button_new_with_label(Cp1251ToUtf8(text).c_str());
  gtk_widget_set_can_focus(c->inner, TRUE);
  gtk_widget_set_size_request(c->inner, c->width, c->height);
  gtk_layout_put(GTK_LAYOUT(c->outer), c->inner, 0, 0);
  g_signal_connect(c->outer, "draw", G_CALLBACK(DrawHolder), c.get());
  UpdateHolderInput(c.get());
  AddControl(std::move(c));
}

void MakeImageView(int control, int x, int y, int width, int height, int picture) {
  auto c = NewControl(control, Kind::Image, x, y, width, height);
  c->outer = c->inner = gtk_drawing_area_new();
  g_signal_connect(c->outer, "draw", G_CALLBACK(DrawImage), c.get());
  if (auto it = S().pictures.find(picture); it != S().pictures.end()) {
    c->picture = it->second.surface;
    c->width = it->second.width;
    c->height = it->second.height;
  }
  AddControl(std::move(c));
}

// Only what is drawn changes: the text is the core's (tkcore::Text), and its
// name for assistive technology follows in NameControl.
void DrawControlText(int control, const std::string& text) {
  Control* c = FindControl(control);
  if (!c || c->kind == Kind::List) return;
  if (c->kind == Kind::Button) gtk_button_set_label(GTK_BUTTON(c->inner), Cp1251ToUtf8(text).c_str());
  gtk_widget_queue_draw(c->outer);
}

void NameControl(int control, const std::string&) {
  if (Control* c = FindControl(control)) UpdateAccessible(c);
}

void ControlNameGiven(int, const std::string&) {}

void MarkVisited(int control, bool visited) {
  if (Control* c = FindControl(control))
    atk_object_notify_state_change(gtk_widget_get_accessible(c->inner), ATK_STATE_VISITED, visited);
}

}  // namespace tkbackend

namespace tk {

void SetImageViewPicture(ControlId control, PictureId picture) {
  Control* c = FindControl(control);
  if (!c || c->kind != Kind::Image) return;
  if (auto it = S().pictures.find(picture); it != S().pictures.end()) {
    c->picture = it->second.surface;
    SizeImageView(c);
  } else {
    c->picture = Surface{};
  }
  gtk_widget_queue_draw(c->outer);
}

void SetControlColour(ControlId control, ColourRole role, Colour colour) {
  Control* c = FindControl(control);
  if (!c) return;
  switch (role) {
    case ColourRole::Front: c->front = colour; break;
    case ColourRole::Back: c->back = colour; break;
    case ColourRole::Line: c->line = colour; break;
  }
  gtk_widget_queue_draw(c->outer);
}

void ResizeControl(ControlId control, int x, int y, int width, int height) {
  Control* c = FindControl(control);
  if (!c) return;
  if (x != Keep) c->x = x;
  if (y != Keep) c->y = y;
  if (width != Keep) c->width = std::max(0, width);
  if (height != Keep) c->height = std::max(0, height);
  if (c->kind == Kind::Button) {
    c->zero_size = c->width == 0 || c->height == 0;
    gtk_widget_set_size_request(c->inner, c->width, c->height);
    UpdateHolderInput(c);
  }
  gtk_widget_set_size_request(c->outer, c->width, c->height);
  if (GtkWidget* parent = gtk_widget_get_parent(c->outer); parent && GTK_IS_LAYOUT(parent))
    gtk_layout_move(GTK_LAYOUT(parent), c->outer, c->x, c->y);
  gtk_widget_queue_draw(c->outer);
}

void SetControlVisible(ControlId control, bool visible) {
  Control* c = FindControl(control);
  if (!c) return;
  gtk_widget_set_visible(c->outer, visible);
  AnnounceShown(c);
}

void FocusControl(ControlId control) {
  Control* c = FindControl(control);
  if (!c || !(c->kind == Kind::Link || c->kind == Kind::Button || c->kind == Kind::List)) return;
  if (!gtk_widget_get_visible(c->outer) || !gtk_widget_get_can_focus(c->inner)) return;
  gtk_widget_grab_focus(c->inner);
}

// ---- pictures ----

bool LoadPicture(PictureId picture, const std::string& path) {
  S().pictures.erase(picture);
  const auto decoded = DecodePicture(path);
  if (!decoded || decoded->width <= 0 || decoded->height <= 0) return false;
  gtkimpl::Picture held;
  held.surface = ToSurface(*decoded);
  if (!held.surface) return false;
  held.width = decoded->width;
  held.height = decoded->height;
  S().pictures[picture] = std::move(held);
  return true;
}

}  // namespace tk
