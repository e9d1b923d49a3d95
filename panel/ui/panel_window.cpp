/*
 * Measures and draws in a loop shared between the GTK main thread and a short-lived sweep thread.
 * The timer counts down, starts a thread, waits for g_bDirty, then joins the thread, redraws the
 * pixmap and texts and counts down again. Buttons store the requested settings in atomics and
 * refresh the texts; the next sweep thread applies them to the controller. While a sweep thread
 * exists the controller belongs to it, so the trace is read only after the join.
 */
#include "panel/ui/panel_window.h"

#include <pthread.h>
#include <sched.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "panel/core/sleep.h"
#include "panel/core/usb_interface.h"
#include "panel/ui/control_limits.h"
#include "panel/ui/start_failure.h"

namespace panel {

CMyVantrel* pMyVantrel = nullptr;
std::atomic<double> gCenterFreq{915e6};
std::atomic<double> gSpanFreq{20e6};
std::atomic<double> gRefLevel{0.0};
// Starts true so that the first sweep applies the default settings above.
std::atomic<bool> g_bSettingsChanged{true};
std::atomic<bool> g_bDirty{false};
std::atomic<bool> g_bHasTrace{false};
// Timer ticks left until the next sweep starts; used by the main thread only. Zero means a sweep
// is running or its result waits to be shown.
int g_waittimer = 0;
char debugstr[32] = "";
GtkWidget* win = nullptr;
GtkWidget* graticule = nullptr;
GdkPixmap* pixmap = nullptr;
GtkTextBuffer *fbuf = nullptr, *sbuf = nullptr, *rbuf = nullptr, *bbuf = nullptr, *dbuf = nullptr;

namespace {

constexpr int kPlotWidth = 500;
constexpr int kPlotHeight = 390;
constexpr int kDivisions = 10;
// 390 pixels over 100 dB, so one of the ten divisions is 39 pixels or 10 dB.
constexpr double kPixelsPerDb = 3.9;
constexpr int kSweepPriority = 51;
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 410;
constexpr int kBorder = 8;
constexpr int kTextColumn = 520;  // x of the buttons and texts

pthread_t sweepThread;
pthread_attr_t tattr;
// Set while a sweep thread exists that was not joined yet (main thread only).
bool sweepRunning = false;
// The sweep thread's status text, copied into debugstr after the join: the
// texts may be redrawn by a button while a sweep runs.
char sweepText[32] = "";
// The RBW index the controls show, published by the sweep thread.
std::atomic<int> shownRbwIndex{0};
GtkWidget* layout = nullptr;
guint timerSource = 0;

void StartSweepThread() {
  if (pthread_create(&sweepThread, &tattr, ThreadFunc, nullptr) == 0) {
    sweepRunning = true;
  } else {
    // Try again on the next countdown rather than stop sweeping.
    g_waittimer = 2;
  }
}

// The flag makes a second call harmless: joining the same thread twice is undefined.
void JoinSweepThread() {
  if (!sweepRunning) return;
  pthread_join(sweepThread, nullptr);
  sweepRunning = false;
}

void IgnoreLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void SetText(GtkTextBuffer* buffer, const char* text) { gtk_text_buffer_set_text(buffer, text, -1); }

void OnDestroy(GtkWidget*, gpointer) {
  // Tells DrawAgain and FinishPanel that the window is gone, so neither touches it again.
  win = nullptr;
  gtk_main_quit();
}

// Needs win and layout to exist already: win becomes the `data` argument of the handler, which
// queues its redraw.
void AddButton(const char* label, void (*handler)(GtkWidget*, GtkWidget*), int x, int y) {
  GtkWidget* button = gtk_button_new_with_label(label);
  g_signal_connect(button, "clicked", G_CALLBACK(handler), win);
  gtk_layout_put(GTK_LAYOUT(layout), button, x, y);
}

}  // namespace

// Maps a trace index to a plot column by integer division: with 1000 points, index 999 gives
// 499500 / 1000 = 499. The product must fit an int, which holds for indexes up to 4294967.
int GetXVal(int i) {
  const int length = pMyVantrel->sweepLength;
  return length > 0 ? (i * kPlotWidth) / length : 0;
}

int GetYVal(double power) {
  // No logarithm for nothing: such a point lies on the bottom line.
  if (!(power > 0.0)) return kPlotHeight;
  // 0.001 mW is -30 dBm; at a 0 dBm reference that is -30 * -3.9 = 117 pixels below the top. The
  // controller's own refLevel is used, not gRefLevel, so a trace is scaled by the level it was
  // swept with even if a button was pressed since. Limits are applied before the cast, so an
  // infinite power also ends up on the top line.
  const double y = std::trunc((10.0 * std::log10(power) - pMyVantrel->refLevel) * -kPixelsPerDb);
  if (y > kPlotHeight) return kPlotHeight;
  if (y < 0) return 0;
  return static_cast<int>(y);
}

// Reads the controller's trace, so no sweep may be running. It paints into the pixmap only; the
// queued redraw makes expose_event copy that to the screen.
void DrawAgain() {
  if (pixmap == nullptr || win == nullptr) return;
  GtkStyle* style = gtk_widget_get_style(win);
  // The two extra pixels cover the last grid lines, which lie at x = 500 and y = 390.
  gdk_draw_rectangle(pixmap, style->white_gc, TRUE, 0, 0, kPlotWidth + 2, kPlotHeight + 2);
  for (int i = 0; i <= kDivisions; ++i) {
    gdk_draw_line(pixmap, style->black_gc, 0, 39 * i, kPlotWidth, 39 * i);
    gdk_draw_line(pixmap, style->black_gc, 50 * i, 0, 50 * i, kPlotHeight);
  }
  if (g_bHasTrace) {
    const double* trace = pMyVantrel->maxTrace.get();
    int x0 = GetXVal(0);
    int y0 = GetYVal(trace[0]);
    for (int i = 1; i < pMyVantrel->sweepLength; ++i) {
      const int x = GetXVal(i);
      const int y = GetYVal(trace[i]);
      gdk_draw_line(pixmap, style->black_gc, x0, y0, x, y);
      x0 = x;
      y0 = y;
    }
  }
  gtk_widget_queue_draw(graticule);
}

// Replaces the pixmap with a blank one of the new size; grid and trace return with the next
// DrawAgain.
gboolean configure_event(GtkWidget* widget, GdkEventConfigure*) {
  if (pixmap != nullptr) g_object_unref(pixmap);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  pixmap = gdk_pixmap_new(gtk_widget_get_window(widget), allocation.width, allocation.height, -1);
  gdk_draw_rectangle(pixmap, gtk_widget_get_style(widget)->white_gc, TRUE, 0, 0, allocation.width,
                     allocation.height);
  return TRUE;
}

// Copies just the exposed rectangle, so uncovering the window needs no access to the controller,
// even during a sweep.
gboolean expose_event(GtkWidget* widget, GdkEventExpose* event) {
  gdk_draw_drawable(gtk_widget_get_window(widget),
                    gtk_widget_get_style(widget)->fg_gc[gtk_widget_get_state(widget)], pixmap,
                    event->area.x, event->area.y, event->area.x, event->area.y, event->area.width,
                    event->area.height);
  return FALSE;
}

void* ThreadFunc(void*) {
  sched_param param{};
  param.sched_priority = kSweepPriority;
  pthread_attr_setschedparam(&tattr, &param);
  pthread_setschedparam(pthread_self(), SCHED_RR, &param);  // refused without privilege: fine
  Sleep(10u);
  // The flag is cleared before the values are read: if a button raises it during the set-up, it
  // stays raised and the next sweep sets up again.
  if (g_bSettingsChanged.exchange(false)) {
    pMyVantrel->refLevel = gRefLevel;
    pMyVantrel->SetCenterAndSpan(gCenterFreq, gSpanFreq);
    pMyVantrel->SetupForSweep();
  }
  Sleep(10u);
  const int status = pMyVantrel->DoSweep();
  Sleep(10u);
  const double* trace = pMyVantrel->maxTrace.get();
  // Finds the strongest point; on a tie the lowest index wins.
  int k = 0;
  for (int i = 1; i < pMyVantrel->sweepLength; ++i) {
    if (trace[i] > trace[k]) k = i;
  }
  if (status != 0) {
    std::snprintf(sweepText, sizeof sweepText, "error %d", status);
  } else {
    std::snprintf(sweepText, sizeof sweepText, "pk %d, %.1f dBm", k, mW2dBm(trace[k]));
  }
  shownRbwIndex = pMyVantrel->rbwIndex;
  g_bHasTrace = true;
  // Set last, after the text, RBW index and trace are complete, because the timer takes it as the
  // sign to join and read them. A failed sweep sets it too, so the loop goes on.
  g_bDirty = true;
  return nullptr;
}

// Each tick does one step. From a countdown of 2, the first tick leaves 1 and the second starts
// the sweep, about 50 ms after the last redraw. Returning TRUE keeps the timer alive.
gboolean TimerFunc(gpointer) {
  if (g_waittimer > 0) {
    if (--g_waittimer == 0) StartSweepThread();
    return TRUE;
  }
  if (g_bDirty) {
    JoinSweepThread();
    std::memcpy(debugstr, sweepText, sizeof debugstr);
    Sleep(10u);
    DrawAgain();
    Sleep(10u);
    UpdateStrings();
    Sleep(10u);
    // No sweep thread exists here, so clearing the flag cannot wipe out a newer result.
    g_bDirty = false;
    g_waittimer = 2;
  }
  return TRUE;
}

// Keeps doubling and halving on 1-2-5 steps: 20 MHz doubled is 40, snapped to 50; 50 MHz halved is
// 25, snapped to 20. Other values pass unchanged, such as 100 MHz from doubling 50.
double SnapToSpan(double s) {
  static constexpr double kSnaps[][2] = {
      {2.5e9, 2e9}, {2.5e8, 2e8}, {2.5e7, 2e7}, {2.5e6, 2e6}, {250000, 200000}, {25000, 20000},
      {2500, 2000}, {250, 200},   {400, 500},   {4000, 5000}, {40000, 50000},   {400000, 500000},
      {4e6, 5e6},   {4e7, 5e7},   {4e8, 5e8}};
  // Raised here for both span buttons, which do not raise it themselves.
  g_bSettingsChanged = true;
  for (const auto& snap : kSnaps) {
    // Exact comparison works because these spans are whole numbers of Hz that a double holds
    // exactly.
    if (s == snap[0]) return snap[1];
  }
  return s;
}

// May run during a sweep, so it reads the atomics and debugstr, never the controller. Centre, span
// and level are the requested values; the RBW follows once a sweep has applied them.
void UpdateStrings() {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f MHz", gCenterFreq * 1e-6);
  SetText(fbuf, text);
  const double span = gSpanFreq;
  if (span < 1e6) {
    std::snprintf(text, sizeof text, "%.3f KHz", span * 0.001);
  } else {
    std::snprintf(text, sizeof text, "%.3f MHz", span * 1e-6);
  }
  SetText(sbuf, text);
  std::snprintf(text, sizeof text, "%.1f dBm", gRefLevel.load());
  SetText(rbuf, text);
  const double r = GetRBWFromIndex(shownRbwIndex);
  if (r < 1000) {
    std::snprintf(text, sizeof text, "RBW %.1f Hz", r);
  } else {
    std::snprintf(text, sizeof text, "RBW %.1f KHz", r * 0.001);
  }
  SetText(bbuf, text);
  SetText(dbuf, debugstr);
}

namespace {

void ControlChanged(GtkWidget* data) {
  UpdateStrings();
  gtk_widget_queue_draw(data);
}

}  // namespace

void freqplus(GtkWidget*, GtkWidget* data) {
  gCenterFreq = CentreInRange(gCenterFreq + 0.5 * gSpanFreq, gSpanFreq);
  g_bSettingsChanged = true;
  ControlChanged(data);
}

void freqminus(GtkWidget*, GtkWidget* data) {
  gCenterFreq = CentreInRange(gCenterFreq - 0.5 * gSpanFreq, gSpanFreq);
  g_bSettingsChanged = true;
  ControlChanged(data);
}

void spanplus(GtkWidget*, GtkWidget* data) {
  // A wider span may need the centre moved to stay inside the range.
  gSpanFreq = SpanInRange(SnapToSpan(gSpanFreq + gSpanFreq), gSpanFreq);
  // Going from 2 to 4 GHz at a centre of 915 MHz moves the centre to 2000000001 Hz, the lowest
  // that fits.
  gCenterFreq = CentreInRange(gCenterFreq, gSpanFreq);
  ControlChanged(data);
}

// The centre needs no correction: a narrower sweep about the same centre stays inside the range
// the wider one fitted.
void spanminus(GtkWidget*, GtkWidget* data) {
  gSpanFreq = SpanInRange(SnapToSpan(gSpanFreq * 0.5), gSpanFreq);
  ControlChanged(data);
}

void refplus(GtkWidget*, GtkWidget* data) {
  gRefLevel = RefLevelInRange(gRefLevel + 10.0);
  g_bSettingsChanged = true;
  ControlChanged(data);
}

void refminus(GtkWidget*, GtkWidget* data) {
  gRefLevel = RefLevelInRange(gRefLevel - 10.0);
  g_bSettingsChanged = true;
  ControlChanged(data);
}

// Opens the analyzer before GTK starts, so a failed open needs no display. That path frees what
// was set up and leaves pMyVantrel null, which makes a later FinishPanel do nothing.
int StartPanel(int* argc, char*** argv) {
  pthread_attr_init(&tattr);
  pthread_attr_setschedpolicy(&tattr, SCHED_FIFO);
  pMyVantrel = new CMyVantrel;
  const int opened = pMyVantrel->Initialize();
  if (opened != 0) {
    std::fprintf(stderr, "%s\n", StartFailureText(opened, pMyVantrel->serialNumber).c_str());
    delete pMyVantrel;
    pMyVantrel = nullptr;
    pthread_attr_destroy(&tattr);
    return kOpenFailed;
  }
  // Read before the first sweep thread takes over the controller; the text shows until that
  // sweep's status replaces it.
  std::snprintf(debugstr, sizeof debugstr, "Temp %.2f", pMyVantrel->ReadTemperature());
  pMyVantrel->SetupForSweep();
  shownRbwIndex = pMyVantrel->rbwIndex;
  StartSweepThread();

  // GTK's warnings while it starts (themes, input methods) are not the user's concern.
  const guint handler = g_log_set_handler("Gtk", G_LOG_LEVEL_WARNING, IgnoreLog, nullptr);
  gtk_init(argc, argv);
  g_log_remove_handler("Gtk", handler);

  win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_set_border_width(GTK_CONTAINER(win), kBorder);
  gtk_window_set_title(GTK_WINDOW(win), "Vantrel");
  gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
  gtk_widget_realize(win);
  g_signal_connect(win, "destroy", G_CALLBACK(OnDestroy), nullptr);

  layout = gtk_layout_new(nullptr, nullptr);
  gtk_layout_set_size(GTK_LAYOUT(layout), kWindowWidth, 41);
  gtk_container_add(GTK_CONTAINER(win), layout);

  graticule = gtk_drawing_area_new();
  gtk_widget_set_size_request(graticule, 510, 400);
  // Before it joins the realized window, which realizes it: a realized
  // widget's events can no longer be set.
  gtk_widget_set_events(graticule, GDK_EXPOSURE_MASK);
  g_signal_connect(graticule, "expose_event", G_CALLBACK(expose_event), nullptr);
  g_signal_connect(graticule, "configure_event", G_CALLBACK(configure_event), nullptr);
  gtk_layout_put(GTK_LAYOUT(layout), graticule, 2, 2);
  gtk_widget_set_size_request(win, kWindowWidth, kWindowHeight);

  AddButton("FREQ+", freqplus, 520, 10);
  AddButton("FREQ-", freqminus, 572, 10);
  AddButton("SPAN+", spanplus, 520, 110);
  AddButton("SPAN-", spanminus, 572, 110);
  AddButton("REF+", refplus, 520, 210);
  AddButton("REF-", refminus, 572, 210);

  GtkTextBuffer** buffers[] = {&fbuf, &sbuf, &rbuf, &bbuf, &dbuf};
  for (GtkTextBuffer** buffer : buffers) *buffer = gtk_text_buffer_new(nullptr);
  UpdateStrings();
  // Same order as buffers: the first three texts sit below their button pairs, RBW and status
  // beneath.
  const int rows[] = {60, 160, 260, 310, 360};
  for (int i = 0; i < 5; ++i) {
    GtkWidget* view = gtk_text_view_new_with_buffer(*buffers[i]);
    // The column right of the plot is all a text has: one too long for it
    // ("pk 16383, -100.0 dBm") wraps rather than running off the window.
    gtk_widget_set_size_request(view, kWindowWidth - 2 * kBorder - kTextColumn, -1);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
    gtk_layout_put(GTK_LAYOUT(layout), view, kTextColumn, rows[i]);
  }

  timerSource = g_timeout_add(25, TimerFunc, nullptr);
  gtk_widget_show_all(win);
  return 0;
}

void FinishPanel() {
  if (pMyVantrel == nullptr) return;  // never started, or finished already
  // The sweep thread uses the controller: it finishes first.
  JoinSweepThread();
  // Removed before the controller is deleted, since a later tick could start a sweep on it.
  if (timerSource != 0) g_source_remove(timerSource);
  timerSource = 0;
  if (win != nullptr) {
    GtkWidget* window = win;
    // Otherwise destroying the window here would call gtk_main_quit after the main loop has ended.
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(OnDestroy), nullptr);
    win = nullptr;
    gtk_widget_destroy(window);
  }
  if (pixmap != nullptr) g_object_unref(pixmap);
  pixmap = nullptr;
  graticule = nullptr;
  delete pMyVantrel;
  pMyVantrel = nullptr;
  pthread_attr_destroy(&tattr);
}

int RunPanel(int argc, char** argv) {
  const int started = StartPanel(&argc, &argv);
  if (started != 0) return started;
  gtk_main();
  FinishPanel();
  return 0;
}

}  // namespace panel
