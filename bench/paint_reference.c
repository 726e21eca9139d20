/* The window benchmark's reference: a plain GTK window showing one PNG at its own size. With
 * KIVELO_REPORT_FIRST_DRAW set it prints "first-draw <ns since the epoch>" on stderr when its
 * first draw is done, as the installer's window host does. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static GdkPixbuf* picture;
static gboolean reported;

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  (void)widget;
  (void)data;
  gdk_cairo_set_source_pixbuf(cr, picture, 0, 0);
  cairo_paint(cr);
  if (!reported && getenv("KIVELO_REPORT_FIRST_DRAW") != NULL) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    fprintf(stderr, "first-draw %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    reported = TRUE;
  }
  return TRUE;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kivelo-paint-reference PNG\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GError* error = NULL;
  picture = gdk_pixbuf_new_from_file(argv[1], &error);
  if (picture == NULL) {
    fprintf(stderr, "kivelo-paint-reference: %s\n", error->message);
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "kivelo-paint-reference");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), gdk_pixbuf_get_width(picture),
                              gdk_pixbuf_get_height(picture));
  gtk_widget_set_app_paintable(window, TRUE);
  g_signal_connect(window, "draw", G_CALLBACK(on_draw), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show(window);
  gtk_main();
  g_object_unref(picture);
  return 0;
}
