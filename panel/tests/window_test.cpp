#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "panel/core/my_vantrel.h"
#include "panel/tests/panel_fixture.h"
#include "panel/ui/panel_window.h"

namespace panel_test {
namespace {

using namespace panel;

class PanelWindowTest : public panel_test::PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    AttachUnit({{915e6, 0.5}});
    WriteCalibration();
  }
  void TearDown() override {
    FinishPanel();
    PanelFixture::TearDown();
  }

  void Start() {
    int argc = 1;
    char name[] = "panel_window_tests";
    char* args[] = {name, nullptr};
    char** argv = args;
    ASSERT_EQ(StartPanel(&argc, &argv), 0);
    HoldThePanelsTimer();
    Pump();
  }

  // The test ticks the timer itself (TimerFunc). The panel's own 25 ms
  // timer, dispatched whenever a Pump runs that long on a loaded machine,
  // would start the next sweep before the controls the test presses next,
  // and that sweep would show the settings from before them.
  static void HoldThePanelsTimer() {
    GSource* timer = g_main_context_find_source_by_funcs_user_data(nullptr, &g_timeout_funcs, nullptr);
    ASSERT_NE(timer, nullptr);
    g_source_set_ready_time(timer, -1);  // never due; FinishPanel still removes it
  }

  static void Pump() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }

  // Waits (bounded) for the running sweep to finish, then lets the timer
  // join and draw it.
  static void DrawNextSweep() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!g_bDirty && std::chrono::steady_clock::now() < deadline) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(g_bDirty) << "no sweep finished";
    TimerFunc(nullptr);
    Pump();
  }

  // Two ticks of waiting start the next sweep.
  static void StartNextSweep() {
    TimerFunc(nullptr);
    TimerFunc(nullptr);
  }

  static std::string Text(GtkTextBuffer* buffer) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string s = text;
    g_free(text);
    return s;
  }

  // Black pixels of the plot off the graticule lines.
  static int TracePixels() {
    GdkImage* image = gdk_drawable_get_image(pixmap, 0, 0, 501, 391);
    int count = 0;
    for (int y = 0; y <= 390; ++y) {
      for (int x = 0; x <= 500; ++x) {
        if (x % 50 != 0 && y % 39 != 0 && gdk_image_get_pixel(image, x, y) == 0) ++count;
      }
    }
    g_object_unref(image);
    return count;
  }
};

TEST_F(PanelWindowTest, TimerTickDrawsTheSweptTrace) {
  Start();
  ASSERT_NE(win, nullptr);
  ASSERT_NE(pixmap, nullptr);
  DrawNextSweep();
  EXPECT_TRUE(g_bHasTrace);
  EXPECT_GT(TracePixels(), 100);
  g_bHasTrace = false;
  DrawAgain();
  EXPECT_EQ(TracePixels(), 0);  // without a trace, the graticule alone
  g_bHasTrace = true;
  // The first sweep applied the controls: 915 MHz, 20 MHz, 0 dBm.
  EXPECT_EQ(pMyVantrel->centerFreq, 915e6);
  EXPECT_EQ(pMyVantrel->span, 20e6);
  const std::string status = Text(dbuf);
  EXPECT_EQ(status.rfind("pk ", 0), 0u) << status;
  const int peak = std::stoi(status.substr(3));
  EXPECT_NEAR(peak, pMyVantrel->sweepLength / 2, 1);
  EXPECT_EQ(Text(bbuf), "RBW 50.0 KHz");
}

TEST_F(PanelWindowTest, ButtonsStepTheControlsAndTheNextSweepAppliesThem) {
  Start();
  DrawNextSweep();
  freqplus(nullptr, win);
  EXPECT_EQ(gCenterFreq, 925e6);
  EXPECT_EQ(Text(fbuf), "925.000 MHz");
  refminus(nullptr, win);
  refminus(nullptr, win);
  EXPECT_EQ(Text(rbuf), "-20.0 dBm");
  spanminus(nullptr, win);
  EXPECT_EQ(Text(sbuf), "10.000 MHz");
  EXPECT_TRUE(g_bSettingsChanged);
  StartNextSweep();
  DrawNextSweep();
  EXPECT_EQ(pMyVantrel->centerFreq, 925e6);
  EXPECT_EQ(pMyVantrel->span, 10e6);
  EXPECT_EQ(pMyVantrel->refLevel, -20.0);
  EXPECT_FALSE(g_bSettingsChanged);
  freqminus(nullptr, win);
  refplus(nullptr, win);
  spanplus(nullptr, win);
  EXPECT_EQ(gCenterFreq, 920e6);
  EXPECT_EQ(gRefLevel, -10.0);
  EXPECT_EQ(gSpanFreq, 20e6);
}

// The controls driven to each edge of the analyzer's range, a sweep at
// each: they stop there, and every sweep completes (under the address
// sanitizer: within its arrays).
TEST_F(PanelWindowTest, ControlsStopAtTheAnalyzersLimitsAndEverySweepThere) {
  Start();
  DrawNextSweep();
  auto press = [](void (*control)(GtkWidget*, GtkWidget*), int times = 1) {
    for (int i = 0; i < times; ++i) control(nullptr, win);
  };
  auto sweep = [&](const char* where) {
    SCOPED_TRACE(where);
    StartNextSweep();
    DrawNextSweep();
    const std::string status = Text(dbuf);
    EXPECT_EQ(status.rfind("pk ", 0), 0u) << status;
    EXPECT_EQ(status.find("nan"), std::string::npos) << status;
    EXPECT_EQ(pMyVantrel->centerFreq, gCenterFreq);
    EXPECT_EQ(pMyVantrel->span, gSpanFreq);
    EXPECT_EQ(pMyVantrel->refLevel, gRefLevel);
  };
  // The sequence that once swept from -2085 to -85 MHz and wrote past the
  // low-band arrays: the widest span moves the centre up instead.
  press(spanplus, 7);
  EXPECT_EQ(gSpanFreq, 4e9);
  EXPECT_EQ(gCenterFreq, 2e9 + 1.0);  // the sweep starts at 1 Hz
  press(freqminus);
  EXPECT_EQ(gCenterFreq, 2e9 + 1.0);
  press(spanminus);
  EXPECT_EQ(gSpanFreq, 2e9);
  sweep("2 GHz from 1 GHz");
  press(spanplus, 3);
  EXPECT_EQ(gSpanFreq, 4e9);
  sweep("4 GHz from 1 Hz");
  press(freqplus, 3);
  EXPECT_EQ(gCenterFreq, 2.4e9);
  press(refplus, 5);
  EXPECT_EQ(gRefLevel, 20.0);
  sweep("4 GHz up to 4.4 GHz, +20 dBm");
  // Narrower along each edge (a 2.5 times narrower span takes two FREQ
  // steps to reach it).
  while (gSpanFreq > 1000.0) {
    press(spanminus);
    press(freqplus, 2);
    EXPECT_EQ(gCenterFreq, 4.4e9 - 0.5 * gSpanFreq);
  }
  press(spanminus, 3);
  EXPECT_EQ(gSpanFreq, 1000.0);
  press(refminus, 20);
  EXPECT_EQ(gRefLevel, -100.0);
  EXPECT_EQ(Text(rbuf), "-100.0 dBm");
  sweep("1 kHz at 4.4 GHz, -100 dBm");
  press(spanplus, 40);
  EXPECT_EQ(gCenterFreq, 2.4e9);
  press(freqminus);
  EXPECT_EQ(gCenterFreq, 2e9 + 1.0);
  while (gSpanFreq > 500e3) {
    press(spanminus);
    press(freqminus, 2);
    EXPECT_EQ(gCenterFreq, 0.5 * gSpanFreq + 1.0);
  }
  sweep("500 kHz from 1 Hz");
  while (gSpanFreq > 1000.0) {
    press(spanminus);
    press(freqminus, 2);
  }
  EXPECT_EQ(gCenterFreq, 501.0);
  sweep("1 kHz from 1 Hz");
}

// Every text stays inside the window the Part sizes: the longest status a
// sweep can print wraps within the column right of the plot.
TEST_F(PanelWindowTest, TextsStayInsideTheWindow) {
  Start();
  DrawNextSweep();
  std::snprintf(debugstr, sizeof debugstr, "pk %d, %.1f dBm", 16383, -100.0);
  UpdateStrings();
  Pump();
  GtkWidget* layout = gtk_bin_get_child(GTK_BIN(win));
  GtkAllocation area;
  gtk_widget_get_allocation(layout, &area);
  int views = 0;
  GList* children = gtk_container_get_children(GTK_CONTAINER(layout));
  for (GList* child = children; child != nullptr; child = child->next) {
    auto* widget = GTK_WIDGET(child->data);
    if (!GTK_IS_TEXT_VIEW(widget)) continue;
    ++views;
    GtkAllocation view;
    gtk_widget_get_allocation(widget, &view);
    EXPECT_LE(view.x + view.width, area.width) << view.x << " + " << view.width;
    EXPECT_LE(view.y + view.height, area.height) << view.y << " + " << view.height;
  }
  g_list_free(children);
  EXPECT_EQ(views, 5);
}

class PanelStartFailureTest : public panel_test::PanelFixture {
 protected:
  // StartPanel's result and what it printed on standard error.
  static std::pair<int, std::string> Start() {
    int argc = 1;
    char name[] = "panel_window_tests";
    char* args[] = {name, nullptr};
    char** argv = args;
    testing::internal::CaptureStderr();
    const int result = StartPanel(&argc, &argv);
    return {result, testing::internal::GetCapturedStderr()};
  }
};

// The exit status stays -5; one line tells a missing analyzer from missing
// calibration files, and names the file.
TEST_F(PanelStartFailureTest, SaysWhyItCannotStart) {
  const auto [noUnit, noUnitText] = Start();
  EXPECT_EQ(noUnit, -5);
  EXPECT_EQ(noUnitText.find('\n'), noUnitText.size() - 1) << noUnitText;
  EXPECT_NE(noUnitText.find("no analyzer found"), std::string::npos) << noUnitText;

  AttachUnit();
  WriteTemperatureFile();
  const auto [noQvx, noQvxText] = Start();
  EXPECT_EQ(noQvx, -5);
  EXPECT_NE(noQvxText.find("12345678.qvx is missing"), std::string::npos) << noQvxText;

  std::remove("D12345678.bin");
  WriteQvx();
  const auto [noBlock, noBlockText] = Start();
  EXPECT_EQ(noBlock, -5);
  EXPECT_NE(noBlockText.find("D12345678.bin is missing"), std::string::npos) << noBlockText;
  EXPECT_EQ(win, nullptr);
}

TEST(PanelSnapToSpanTest, DoublingAndHalvingWalkOneTwoFive) {
  double span = 20e6;
  for (double expected : {10e6, 5e6, 2e6, 1e6, 500e3, 200e3, 100e3}) {
    span = SnapToSpan(span * 0.5);
    EXPECT_EQ(span, expected);
  }
  span = 20e6;
  for (double expected : {50e6, 100e6, 200e6, 500e6, 1e9, 2e9, 4e9}) {
    span = SnapToSpan(span * 2.0);
    EXPECT_EQ(span, expected);
  }
}

TEST(PanelPlotGeometryTest, PowersAndPointsToPixels) {
  CMyVantrel controller;
  pMyVantrel = &controller;
  controller.refLevel = 0.0;
  const std::pair<double, int> levels[] = {{1.0, 0}, {1e-5, 195}, {1e-10, 390}, {1e-12, 390}, {10.0, 0}, {0.0, 390}, {-1.0, 390}};
  for (const auto& [power, y] : levels) EXPECT_EQ(GetYVal(power), y) << power;
  controller.sweepLength = 101;
  EXPECT_EQ(GetXVal(1), 4);
  EXPECT_EQ(GetXVal(100), 495);
  pMyVantrel = nullptr;
}

}  // namespace
}  // namespace panel_test
