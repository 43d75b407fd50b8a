/*
 * Nests default main context iterations inside the caller until its predicate holds or a timeout
 * sets a flag.
 */
#include "toolkit/gtk/wait.h"

#include <glib.h>

namespace gtkimpl {

namespace {

gboolean OnLimit(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, unsigned limit_ms) {
  if (done()) return true;
  bool expired = false;
  const guint source = g_timeout_add_full(G_PRIORITY_HIGH, limit_ms, OnLimit, &expired, nullptr);
  bool finished = false;
  while (!(finished = done()) && !expired) g_main_context_iteration(nullptr, TRUE);
  // A source left pending would later write to the dead local `expired`; one that fired has
  // already removed itself.
  if (!expired) g_source_remove(source);
  return finished;
}

}  // namespace gtkimpl
