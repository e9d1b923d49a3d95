#pragma once

// The panel program's main unit: the GTK 2 window with the trace display,
// six buttons and five text views; the 25 ms timer that runs the
// measurement loop; the sweep thread that performs one sweep at a time.
//
// Threading: the GTK main thread (start-up, timer, drawing, buttons) and one
// sweep thread at a time, created by StartPanel or TimerFunc and joined by
// TimerFunc (or FinishPanel). The controls reach the sweep thread through
// atomics; the sweep hands its trace back through the atomic flags, and the
// main thread reads the controller only after the join.

#include <gtk/gtk.h>

#include <atomic>

#include "panel/core/my_vantrel.h"

namespace panel {

extern CMyVantrel* pMyVantrel;
extern std::atomic<double> gCenterFreq;  // Hz
extern std::atomic<double> gSpanFreq;    // Hz
extern std::atomic<double> gRefLevel;    // dBm
extern std::atomic<bool> g_bSettingsChanged;
extern std::atomic<bool> g_bDirty;
extern std::atomic<bool> g_bHasTrace;
extern int g_waittimer;
extern char debugstr[32];
extern GtkWidget* win;
extern GtkWidget* graticule;
extern GdkPixmap* pixmap;
extern GtkTextBuffer *fbuf, *sbuf, *rbuf, *bbuf, *dbuf;

// Start-up up to the window on screen: the controller, the open, the first
// sweep thread, the window, buttons, texts and the timer. 0, or -5 when the
// analyzer could not be opened or its calibration files are missing (no
// window then; one line on standard error says which).
int StartPanel(int* argc, char*** argv);
// Waits for a running sweep, then destroys the window (if still there) and
// the controller.
void FinishPanel();
// StartPanel, the GTK main loop, FinishPanel: the program.
int RunPanel(int argc, char** argv);

gboolean TimerFunc(gpointer data);
void* ThreadFunc(void* arg);
void DrawAgain();
gboolean expose_event(GtkWidget* widget, GdkEventExpose* event);
gboolean configure_event(GtkWidget* widget, GdkEventConfigure* event);
int GetXVal(int i);
int GetYVal(double power);
void freqplus(GtkWidget* widget, GtkWidget* data);
void freqminus(GtkWidget* widget, GtkWidget* data);
void spanplus(GtkWidget* widget, GtkWidget* data);
void spanminus(GtkWidget* widget, GtkWidget* data);
void refplus(GtkWidget* widget, GtkWidget* data);
void refminus(GtkWidget* widget, GtkWidget* data);
double SnapToSpan(double span);
void UpdateStrings();

}  // namespace panel
