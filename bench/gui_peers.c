// Peers of the viewer's display benchmarks (bench/run-gui.sh), printing the
// same monotonic timestamps on stderr as a viewer built with
// -DTVSHELF_TIMESTAMPS=ON:
//   gui_peers click SMALL.jpg LARGE.jpg  a window like the viewer's with two
//       links at its episode-link places; a click decodes the picture with
//       gdk_pixbuf_new_from_file, shows it in a GtkImage where the viewer shows
//       its still and sets a description label ("event", "handled", and
//       "painted" after each frame of the window)
//   gui_peers resize PAUSE_MS            the viewer's slide without its code:
//       71 steps of 4 pixels from 570 to 850, each gtk_window_resize followed
//       by the same event processing and a pause of PAUSE_MS ("begin", "end")
//   gui_peers slide                      the same slide in plain GTK, opening
//       and then closing, with the 8 ms pauses, on a window like the viewer's
//       (a dark background and a list-like box beyond the right edge), so that
//       an outside observer can count what is drawn: once mapped it handles
//       events until a line arrives on standard input, then opens ("begin" 1,
//       "end" 1), settles 700 ms, closes ("begin" 0, "end" 0), settles 300 ms
//       and exits
//   gui_peers sleep                      71 pauses of 8 ms and nothing else
#include <gtk/gtk.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void Stamp(const char* moment, int detail) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  fprintf(stderr, "peer-timestamp %lld.%06ld %s %d\n", (long long)now.tv_sec, now.tv_nsec / 1000, moment, detail);
}

static void Pause(int ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

static void ProcessPending(int rounds) {
  for (int i = 0; i < rounds && g_main_context_pending(NULL); ++i) g_main_context_iteration(NULL, FALSE);
}

static void AfterPaint(GdkFrameClock* clock, gpointer data) {
  (void)clock, (void)data;
  Stamp("painted", 0);
}

static GtkWidget *window, *layout, *image, *description;
static const char* pictures[2];

static gboolean Clicked(GtkWidget* box, GdkEventButton* event, gpointer data) {
  (void)box;
  if (event->button != 1) return FALSE;
  const int n = GPOINTER_TO_INT(data);
  Stamp("event", n);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(pictures[n], NULL);
  gtk_image_set_from_pixbuf(GTK_IMAGE(image), pixbuf);
  if (pixbuf) g_object_unref(pixbuf);
  gtk_label_set_text(GTK_LABEL(description), n == 0 ? "Описание первой серии" : "Описание второй серии");
  Stamp("handled", n);
  return TRUE;
}

static GtkWidget* NewWindow(void) {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_resizable(GTK_WINDOW(w), FALSE);
  layout = gtk_layout_new(NULL, NULL);
  gtk_widget_set_size_request(layout, 570, 580);
  gtk_container_add(GTK_CONTAINER(w), layout);
  return w;
}

static void Link(int n, const char* text) {
  GtkWidget* box = gtk_event_box_new();
  GtkWidget* label = gtk_label_new(text);
  gtk_widget_set_size_request(box, 170, 15);
  gtk_container_add(GTK_CONTAINER(box), label);
  g_signal_connect(box, "button-press-event", G_CALLBACK(Clicked), GINT_TO_POINTER(n));
  gtk_layout_put(GTK_LAYOUT(layout), box, 10, 310 + 16 * n);
}

// Handles events for about the given milliseconds.
static void Settle(int ms) {
  for (int i = 0; i < ms / 5; ++i) {
    ProcessPending(100);
    Pause(5);
  }
}

static void ShowAndWait(void) {
  gtk_widget_show_all(window);
  while (!gtk_widget_get_mapped(window)) g_main_context_iteration(NULL, TRUE);
  g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(AfterPaint), NULL);
}

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "sleep") == 0) {
    Stamp("begin", 0);
    for (int i = 0; i < 71; ++i) Pause(8);
    Stamp("end", 0);
    return 0;
  }
  gtk_init(&argc, &argv);
  if (argc >= 4 && strcmp(argv[1], "click") == 0) {
    pictures[0] = argv[2];
    pictures[1] = argv[3];
    window = NewWindow();
    Link(0, "1. Small");
    Link(1, "2. Large");
    image = gtk_image_new();
    gtk_layout_put(GTK_LAYOUT(layout), image, 344, 310);
    description = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(description), TRUE);
    gtk_widget_set_size_request(description, 550, 80);
    gtk_layout_put(GTK_LAYOUT(layout), description, 10, 480);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    ShowAndWait();
    gtk_main();
    return 0;
  }
  if (argc >= 3 && strcmp(argv[1], "resize") == 0) {
    const int pause = atoi(argv[2]);
    window = NewWindow();
    ShowAndWait();
    Settle(500);  // after mapping
    Stamp("begin", 0);
    for (int i = 0; i < 71; ++i) {
      const int width = 570 + 4 * i;
      gtk_widget_set_size_request(layout, width, 580);
      gtk_window_resize(GTK_WINDOW(window), width, 580);
      for (int f = 0; f < 10; ++f) ProcessPending(100);
      Pause(pause);
    }
    Stamp("end", 0);
    return 0;
  }
  if (argc >= 2 && strcmp(argv[1], "slide") == 0) {
    window = NewWindow();
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "layout { background: rgb(10,10,10); } "
                                         "#list { background: rgb(21,21,21); }", -1, NULL);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    GtkWidget* list = gtk_event_box_new();
    gtk_widget_set_name(list, "list");
    gtk_widget_set_size_request(list, 270, 560);
    gtk_layout_put(GTK_LAYOUT(layout), list, 575, 10);
    ShowAndWait();
    // Handles events until told to go on.
    struct pollfd input = {0, POLLIN, 0};
    while (poll(&input, 1, 0) == 0) Settle(5);
    for (int open = 1; open >= 0; --open) {
      Stamp("begin", open);
      for (int i = 0; i < 71; ++i) {
        const int width = open ? 570 + 4 * i : 850 - 4 * i;
        gtk_widget_set_size_request(layout, width, 580);
        gtk_window_resize(GTK_WINDOW(window), width, 580);
        for (int f = 0; f < 10; ++f) ProcessPending(100);
        Pause(8);
      }
      Stamp("end", open);
      Settle(open ? 700 : 300);
    }
    return 0;
  }
  fputs("usage: gui_peers click SMALL LARGE | resize PAUSE_MS | slide | sleep\n", stderr);
  return 2;
}
