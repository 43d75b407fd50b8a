// What assistive technology reads and works in the GTK toolkit's controls,
// through ATK, which GTK hands on to screen readers over AT-SPI. The controls
// that GTK draws itself (the button) answer for themselves; the ones drawn
// here get ATK objects that say what they are:
//   text label  role label, named by its text
//   link        role link, named by its text, with the action "click", which
//               queues what a click queues
//   image view  role image, named as tk::SetControlName names it
//   list        role list, one child per row (role list item, named by the
//               row), the selection and the focused row as states
//   web view    role document frame, named by its window's title, the page's
//               own tree inside it
// A new text, name, title or row is told to the ATK object at once, which
// announces the change to whoever listens.
#include <gtk/gtk-a11y.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "platform/encoding.h"
#include "toolkit/gtk/gtk_internal.h"

namespace gtkimpl {

namespace {

Control* ControlOfWidget(GtkWidget* widget) {
  if (!widget) return nullptr;
  for (auto& [n, c] : S().controls)
    if (c->inner == widget) return c.get();
  return nullptr;
}

// The control whose ATK object this is; null once its widget is gone.
Control* ControlOfAccessible(AtkObject* accessible) {
  return ControlOfWidget(gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible)));
}

// A name as ATK takes it: UTF-8, and no longer than what a control can ever
// show, so that a description of megabytes is not sent whole with every
// change.
std::string AccessibleText(const std::string& cp1251) {
  return Cp1251ToUtf8(std::string_view(cp1251).substr(0, std::min(cp1251.size(), kMaxLaidOutBytes)));
}

void SetRole(AtkObject* accessible, AtkRole role) {
  if (atk_object_get_role(accessible) != role) atk_object_set_role(accessible, role);
}

// Announces the object's visible and showing states as they are now.
void AnnounceStates(AtkObject* accessible) {
  AtkStateSet* states = atk_object_ref_state_set(accessible);
  for (AtkStateType s : {ATK_STATE_VISIBLE, ATK_STATE_SHOWING})
    atk_object_notify_state_change(accessible, s, atk_state_set_contains_state(states, s));
  g_object_unref(states);
}

// Sets the name when it differs; ATK then announces the change.
void SetName(AtkObject* accessible, const std::string& utf8) {
  const char* old = atk_object_get_name(accessible);
  if (old && utf8 == old) return;
  atk_object_set_name(accessible, utf8.c_str());
}

void RemoveStates(AtkStateSet* set, std::initializer_list<AtkStateType> states) {
  for (AtkStateType s : states) atk_state_set_remove_state(set, s);
}

// Whether the widget lies within its window's client area: the list stands
// beyond the window's edge while it is slid in, drawn but not seen.
bool WithinWindow(GtkWidget* widget) {
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (!parent) return false;
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  return a.x < gtk_widget_get_allocated_width(parent) && a.y < gtk_widget_get_allocated_height(parent);
}

}  // namespace

}  // namespace gtkimpl

using namespace gtkimpl;

// ---- the link ----

struct TvshelfLinkAccessible {
  GtkWidgetAccessible parent;
};
struct TvshelfLinkAccessibleClass {
  GtkWidgetAccessibleClass parent_class;
};

struct TvshelfLinkArea {
  GtkDrawingArea parent;
};
struct TvshelfLinkAreaClass {
  GtkDrawingAreaClass parent_class;
};

namespace {

void tvshelf_link_accessible_action_init(AtkActionIface* iface);

}  // namespace

G_DEFINE_TYPE_WITH_CODE(TvshelfLinkAccessible, tvshelf_link_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, tvshelf_link_accessible_action_init))

G_DEFINE_TYPE(TvshelfLinkArea, tvshelf_link_area, GTK_TYPE_DRAWING_AREA)

namespace {

constexpr const char* kClick = "click";

// A link with no text shows nothing and cannot be told from the background:
// it is neither visible nor showing to assistive technology either. A link to
// what was seen is visited.
AtkStateSet* LinkStates(AtkObject* accessible) {
  AtkStateSet* set = ATK_OBJECT_CLASS(tvshelf_link_accessible_parent_class)->ref_state_set(accessible);
  Control* c = ControlOfAccessible(accessible);
  if (c && tkcore::Text(c->number).empty()) RemoveStates(set, {ATK_STATE_VISIBLE, ATK_STATE_SHOWING});
  if (c && tkcore::Visited(c->number)) atk_state_set_add_state(set, ATK_STATE_VISITED);
  return set;
}

void LinkInitialize(AtkObject* accessible, gpointer data) {
  ATK_OBJECT_CLASS(tvshelf_link_accessible_parent_class)->initialize(accessible, data);
  atk_object_set_role(accessible, ATK_ROLE_LINK);
}

// "click": the event a left click on the link queues, while the link is
// shown (a click cannot reach a hidden one).
gboolean LinkDoAction(AtkAction* action, gint i) {
  Control* c = ControlOfAccessible(ATK_OBJECT(action));
  if (i != 0 || !c || c->kind != Kind::Link || !gtk_widget_get_visible(c->inner)) return FALSE;
  tkcore::Queue(tk::GadgetEvent, c->number, 0);
  return TRUE;
}

gint LinkActionCount(AtkAction*) { return 1; }

const gchar* LinkActionName(AtkAction*, gint i) { return i == 0 ? kClick : nullptr; }

void tvshelf_link_accessible_action_init(AtkActionIface* iface) {
  iface->do_action = LinkDoAction;
  iface->get_n_actions = LinkActionCount;
  iface->get_name = LinkActionName;
  iface->get_localized_name = LinkActionName;
}

}  // namespace

static void tvshelf_link_accessible_init(TvshelfLinkAccessible*) {}

static void tvshelf_link_accessible_class_init(TvshelfLinkAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->initialize = LinkInitialize;
  atk->ref_state_set = LinkStates;
}

static void tvshelf_link_area_init(TvshelfLinkArea*) {}

static void tvshelf_link_area_class_init(TvshelfLinkAreaClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), tvshelf_link_accessible_get_type());
}

// ---- the list ----

struct TvshelfListAccessible {
  GtkWidgetAccessible parent;
  GPtrArray* items;  // TvshelfListItem per row asked for so far, or null
};
struct TvshelfListAccessibleClass {
  GtkWidgetAccessibleClass parent_class;
};

struct TvshelfListItem {
  AtkObject parent;
  int row;
  AtkObject* list;  // the list's ATK object, cleared when it goes
};
struct TvshelfListItemClass {
  AtkObjectClass parent_class;
};

struct TvshelfListArea {
  GtkDrawingArea parent;
};
struct TvshelfListAreaClass {
  GtkDrawingAreaClass parent_class;
};

namespace {

void tvshelf_list_accessible_selection_init(AtkSelectionIface* iface);

}  // namespace

G_DEFINE_TYPE_WITH_CODE(TvshelfListAccessible, tvshelf_list_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_SELECTION, tvshelf_list_accessible_selection_init))

G_DEFINE_TYPE(TvshelfListItem, tvshelf_list_item, ATK_TYPE_OBJECT)

G_DEFINE_TYPE(TvshelfListArea, tvshelf_list_area, GTK_TYPE_DRAWING_AREA)

namespace {

TvshelfListAccessible* AsList(AtkObject* accessible) {
  return G_TYPE_CHECK_INSTANCE_CAST(accessible, tvshelf_list_accessible_get_type(), TvshelfListAccessible);
}

TvshelfListItem* AsItem(AtkObject* accessible) {
  return G_TYPE_CHECK_INSTANCE_CAST(accessible, tvshelf_list_item_get_type(), TvshelfListItem);
}

// The list control behind a list's ATK object; null once it is gone.
Control* ListOf(AtkObject* list) {
  Control* c = list ? ControlOfAccessible(list) : nullptr;
  return c && c->kind == Kind::List && c->list ? c : nullptr;
}

int RowCount(Control* c) { return c ? static_cast<int>(tkcore::Rows(c->number).size()) : 0; }

// The row the keyboard is on: the selected one, else where the arrow keys
// start.
int CursorRow(const Control* c) { return c->list->selected >= 0 ? c->list->selected : c->list->focus_row; }

gint ListChildCount(AtkObject* list) { return RowCount(ListOf(list)); }

AtkObject* ListChild(AtkObject* list, gint row) {
  Control* c = ListOf(list);
  if (row < 0 || row >= RowCount(c)) return nullptr;
  GPtrArray* items = AsList(list)->items;
  if (items->len <= static_cast<guint>(row)) g_ptr_array_set_size(items, row + 1);
  gpointer& slot = items->pdata[row];
  if (!slot) {
    AtkObject* item = ATK_OBJECT(g_object_new(tvshelf_list_item_get_type(), nullptr));
    AsItem(item)->row = row;
    AsItem(item)->list = list;
    atk_object_set_name(item, AccessibleText(tkcore::RowText(c->number, row)).c_str());
    slot = item;
  }
  return ATK_OBJECT(g_object_ref(slot));
}

// Showing only while it lies within the window: slid in, it is not seen.
// It is expandable, expanded while it shows and collapsed while slid in.
AtkStateSet* ListStates(AtkObject* list) {
  AtkStateSet* set = ATK_OBJECT_CLASS(tvshelf_list_accessible_parent_class)->ref_state_set(list);
  if (Control* c = ListOf(list)) {
    const bool within = WithinWindow(c->outer);
    if (!within) atk_state_set_remove_state(set, ATK_STATE_SHOWING);
    atk_state_set_add_state(set, ATK_STATE_EXPANDABLE);
    atk_state_set_add_state(set, within ? ATK_STATE_EXPANDED : ATK_STATE_COLLAPSED);
  }
  return set;
}

void ListInitialize(AtkObject* list, gpointer data) {
  ATK_OBJECT_CLASS(tvshelf_list_accessible_parent_class)->initialize(list, data);
  atk_object_set_role(list, ATK_ROLE_LIST);
}

void ListFinalize(GObject* object) {
  GPtrArray* items = AsList(ATK_OBJECT(object))->items;
  for (guint i = 0; i < items->len; ++i)
    if (items->pdata[i]) AsItem(ATK_OBJECT(items->pdata[i]))->list = nullptr;
  g_ptr_array_unref(items);
  G_OBJECT_CLASS(tvshelf_list_accessible_parent_class)->finalize(object);
}

gboolean ListSelect(AtkSelection* selection, gint row) {
  Control* c = ListOf(ATK_OBJECT(selection));
  if (!c || row < 0 || row >= RowCount(c)) return FALSE;
  SelectListRow(c, row);
  return TRUE;
}

// A selected row stays selected until another is: the list has no way to
// clear its selection, so neither has its ATK object.
gboolean ListCannotClear(AtkSelection*) { return FALSE; }
gboolean ListCannotRemove(AtkSelection*, gint) { return FALSE; }

AtkObject* ListSelected(AtkSelection* selection, gint i) {
  Control* c = ListOf(ATK_OBJECT(selection));
  if (!c || i != 0 || c->list->selected < 0) return nullptr;
  return ListChild(ATK_OBJECT(selection), c->list->selected);
}

gint ListSelectedCount(AtkSelection* selection) {
  Control* c = ListOf(ATK_OBJECT(selection));
  return c && c->list->selected >= 0 ? 1 : 0;
}

gboolean ListRowSelected(AtkSelection* selection, gint row) {
  Control* c = ListOf(ATK_OBJECT(selection));
  return c && row >= 0 && c->list->selected == row;
}

void tvshelf_list_accessible_selection_init(AtkSelectionIface* iface) {
  iface->add_selection = ListSelect;
  iface->clear_selection = ListCannotClear;
  iface->ref_selection = ListSelected;
  iface->get_selection_count = ListSelectedCount;
  iface->is_child_selected = ListRowSelected;
  iface->remove_selection = ListCannotRemove;
}

AtkObject* ItemParent(AtkObject* item) { return AsItem(item)->list; }

gint ItemIndex(AtkObject* item) { return AsItem(item)->row; }

// Visible and showing with its list; selected with its row; focused while
// the list has the focus and the keyboard is on its row.
AtkStateSet* ItemStates(AtkObject* item) {
  AtkStateSet* set = atk_state_set_new();
  const TvshelfListItem* self = AsItem(item);
  Control* c = ListOf(self->list);
  if (!c) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  atk_state_set_add_state(set, ATK_STATE_ENABLED);
  atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
  atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  AtkStateSet* list_states = atk_object_ref_state_set(self->list);
  for (AtkStateType s : {ATK_STATE_VISIBLE, ATK_STATE_SHOWING})
    if (atk_state_set_contains_state(list_states, s)) atk_state_set_add_state(set, s);
  g_object_unref(list_states);
  if (c->list->selected == self->row) atk_state_set_add_state(set, ATK_STATE_SELECTED);
  if (gtk_widget_has_focus(c->inner) && CursorRow(c) == self->row) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  return set;
}

}  // namespace

static void tvshelf_list_accessible_init(TvshelfListAccessible* self) {
  self->items = g_ptr_array_new_with_free_func(g_object_unref);
}

static void tvshelf_list_accessible_class_init(TvshelfListAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = ListFinalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->initialize = ListInitialize;
  atk->get_n_children = ListChildCount;
  atk->ref_child = ListChild;
  atk->ref_state_set = ListStates;
}

static void tvshelf_list_item_init(TvshelfListItem* self) {
  self->row = -1;
  ATK_OBJECT(self)->role = ATK_ROLE_LIST_ITEM;
}

static void tvshelf_list_item_class_init(TvshelfListItemClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_parent = ItemParent;
  atk->get_index_in_parent = ItemIndex;
  atk->ref_state_set = ItemStates;
}

static void tvshelf_list_area_init(TvshelfListArea*) {}

static void tvshelf_list_area_class_init(TvshelfListAreaClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), tvshelf_list_accessible_get_type());
}

// ---- the web view ----

// WebKit's own ATK object for the view is the socket that holds the page's
// tree, read from the page's process; the bridge to AT-SPI answers its
// states from there. It is made only when assistive technology first asks
// for it (making it has the page build that tree), and is then given its
// role and name.
struct TvshelfWebView {
  WebKitWebView parent;
};
struct TvshelfWebViewClass {
  WebKitWebViewClass parent_class;
};

G_DEFINE_TYPE(TvshelfWebView, tvshelf_web_view, WEBKIT_TYPE_WEB_VIEW)

namespace {

AtkObject* WebViewAccessible(GtkWidget* widget) {
  AtkObject* accessible = GTK_WIDGET_CLASS(tvshelf_web_view_parent_class)->get_accessible(widget);
  if (!accessible) return nullptr;
  if (Control* c = ControlOfWidget(widget)) {
    c->accessible_made = true;
    SetRole(accessible, ATK_ROLE_DOCUMENT_FRAME);
    SetName(accessible, AccessibleText(tkcore::AccessibleName(c->number)));
  }
  return accessible;
}

}  // namespace

static void tvshelf_web_view_init(TvshelfWebView*) {}

static void tvshelf_web_view_class_init(TvshelfWebViewClass* klass) {
  GTK_WIDGET_CLASS(klass)->get_accessible = WebViewAccessible;
}

// ---- what the control files call ----

namespace gtkimpl {

GtkWidget* NewLinkArea() { return GTK_WIDGET(g_object_new(tvshelf_link_area_get_type(), nullptr)); }

GtkWidget* NewListArea() { return GTK_WIDGET(g_object_new(tvshelf_list_area_get_type(), nullptr)); }

GtkWidget* NewAccessibleWebView(GObject* settings, GObject* website_policies) {
  return GTK_WIDGET(g_object_new(tvshelf_web_view_get_type(), "settings", settings, "website-policies",
                                 website_policies, nullptr));
}

void UpdateAccessible(Control* c) {
  switch (c->kind) {
    case Kind::Text:
    case Kind::Link:
    case Kind::Image: {
      AtkObject* accessible = gtk_widget_get_accessible(c->inner);
      if (c->kind == Kind::Text) SetRole(accessible, ATK_ROLE_LABEL);
      if (c->kind == Kind::Image) SetRole(accessible, ATK_ROLE_IMAGE);
      const char* old = atk_object_get_name(accessible);
      const bool was_empty = !old || !*old;
      const std::string name = AccessibleText(tkcore::AccessibleName(c->number));
      SetName(accessible, name);
      // A link that gains or loses its text appears or disappears; only a
      // link that shows a text takes the focus.
      if (c->kind == Kind::Link) {
        gtk_widget_set_can_focus(c->inner, !tkcore::Text(c->number).empty());
        if (was_empty != name.empty()) AnnounceStates(accessible);
      }
      break;
    }
    case Kind::WebView:
      // Made only on demand; once made, it follows the title.
      if (c->accessible_made) gtk_widget_get_accessible(c->inner);
      break;
    case Kind::Container:
      if (const std::string name = tkcore::Name(c->number); !name.empty())
        SetName(gtk_widget_get_accessible(c->inner), AccessibleText(name));
      break;
    case Kind::Button:
      // GTK names it by its label; a button of no size is never seen and
      // only holds the focus away from the links, so it is not read at all.
      if (c->zero_size) {
        AtkObject* accessible = gtk_widget_get_accessible(c->inner);
        SetRole(accessible, ATK_ROLE_FILLER);
        SetName(accessible, "");
      }
      break;
    case Kind::List:  // its rows are its children
      SetName(gtk_widget_get_accessible(c->inner), AccessibleText(tkcore::AccessibleName(c->number)));
      break;
  }
}

void AnnounceShown(Control* c) {
  if (c->kind == Kind::WebView && !c->accessible_made) return;  // made only on demand
  AtkObject* accessible = gtk_widget_get_accessible(c->inner);
  AnnounceStates(accessible);
  if (c->kind == Kind::List && G_TYPE_CHECK_INSTANCE_TYPE(accessible, tvshelf_list_accessible_get_type())) {
    GPtrArray* items = AsList(accessible)->items;
    for (guint i = 0; i < items->len; ++i)
      if (items->pdata[i]) AnnounceStates(ATK_OBJECT(items->pdata[i]));
  }
}

void AnnounceWindowShown(int window) {
  Window* w = FindWindow(window);
  if (!w) return;
  AnnounceStates(gtk_widget_get_accessible(w->window));
  AnnounceStates(gtk_widget_get_accessible(w->client));
  for (const int n : tkcore::ControlsOf(window)) {
    Control* c = FindControl(n);
    if (!c) continue;
    if (c->kind == Kind::List) c->list->within_window = WithinWindow(c->outer);
    AnnounceShown(c);
  }
}

bool AccessibleListPlaced(Control* c) {
  const bool within = WithinWindow(c->outer);
  if (within == c->list->within_window) return false;
  c->list->within_window = within;
  AtkObject* accessible = gtk_widget_get_accessible(c->inner);
  AnnounceShown(c);
  atk_object_notify_state_change(accessible, ATK_STATE_EXPANDED, within);
  atk_object_notify_state_change(accessible, ATK_STATE_COLLAPSED, !within);
  return true;
}

void AccessibleRowAppended(Control* c) {
  const int row = RowCount(c) - 1;
  AtkObject* list = gtk_widget_get_accessible(c->inner);
  if (row < 0 || !G_TYPE_CHECK_INSTANCE_TYPE(list, tvshelf_list_accessible_get_type())) return;
  AtkObject* item = ListChild(list, row);
  g_signal_emit_by_name(list, "children-changed::add", row, item);
  g_object_unref(item);
}

void AccessibleSelectionMoved(Control* c, int from, int to) {
  AtkObject* list = gtk_widget_get_accessible(c->inner);
  if (!G_TYPE_CHECK_INSTANCE_TYPE(list, tvshelf_list_accessible_get_type())) return;
  const bool focused = gtk_widget_has_focus(c->inner);
  if (AtkObject* old = ListChild(list, from)) {
    atk_object_notify_state_change(old, ATK_STATE_SELECTED, FALSE);
    if (focused) atk_object_notify_state_change(old, ATK_STATE_FOCUSED, FALSE);
    g_object_unref(old);
  }
  if (AtkObject* now = ListChild(list, to)) {
    atk_object_notify_state_change(now, ATK_STATE_SELECTED, TRUE);
    if (focused) {
      atk_object_notify_state_change(now, ATK_STATE_FOCUSED, TRUE);
      g_signal_emit_by_name(list, "active-descendant-changed", now);
    }
    g_object_unref(now);
  }
  g_signal_emit_by_name(list, "selection-changed");
}

}  // namespace gtkimpl
