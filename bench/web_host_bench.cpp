// How fast the browser host answers a tap with the new screen, with no other page open and with 64 pages
// waiting for the next screen (each asking again as soon as it is answered, as the page does). Reports the
// median and the 95th percentile of each, side by side. Loopback only; it ends by itself. Figures only;
// nothing is asserted.
//
// Floor: the same tap with no page waiting, the host's own answer on an idle loopback, which the crowded
// figure is read against; the screen's own cost has its floor in plot_table_bench.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/main_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/switch.h"
#include "platform/ui/view_controller.h"
#include "platform/web/web_host.h"

namespace {

namespace ui = platform::ui;
using Clock = std::chrono::steady_clock;

constexpr int kTaps = 300;
const std::string kTapOnTheSwitch = R"({"type": "tap", "point": [45, 35]})";

// A screen of a plot table's size: a switch the taps flip, and rows of labels.
class BenchScreen : public ui::ViewController {
 public:
  void loadView() override {
    auto root = ui::make<ui::View>(ui::Rect(0, 0, 844, 390));
    root->setBackgroundColor(ui::Color::white());
    root->addSubview(ui::make<ui::Switch>(ui::Rect(20, 20, 51, 31)));
    for (int row = 0; row < 30; ++row) {
      auto label = ui::make<ui::Label>(ui::Rect(100 + 250 * (row % 3), 10 + 37 * (row / 3), 240, 30));
      label->setText("Plot " + std::to_string(row + 1) + " · treatment " + std::to_string(row % 6 + 1));
      root->addSubview(label);
    }
    setView(root);
  }
};

// The version number of a screen answer ({"instance":"…","version":N,…}).
std::string versionIn(const std::string& body) {
  const auto at = body.find(R"("version":)");
  if (at == std::string::npos) return {};
  const auto start = at + 10;
  return body.substr(start, body.find_first_not_of("0123456789", start) - start);
}

// Pages that wait for the next screen, each on a connection of its own, until the host stops.
class WaitingPages {
 public:
  WaitingPages(int port, int count) {
    for (int i = 0; i < count; ++i) {
      pages_.push_back(std::async(std::launch::async, [this, port] {
        httplib::Client page("127.0.0.1", port);
        page.set_read_timeout(std::chrono::seconds(30));
        std::string version = "0";
        while (!ending_) {
          auto answer = page.Get("/api/screen?after=" + version);
          if (!answer || answer->status != 200) return;
          version = versionIn(answer->body);
        }
      }));
    }
  }
  // Call after the host has stopped (which answers every waiting page).
  void join() {
    ending_ = true;
    for (auto& page : pages_) page.wait();
  }

 private:
  std::atomic<bool> ending_ = false;
  std::vector<std::future<void>> pages_;
};

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

void BM_TapAnsweredWithPagesWaiting(benchmark::State& state) {
  const int waiting = static_cast<int>(state.range(0));
  platform::web::WebHost host({"127.0.0.1", 0, {}});
  if (!host.start()) {
    state.SkipWithError("the host does not start");
    return;
  }
  WaitingPages pages(host.port(), waiting);
  while (host.waitingPageCount() < static_cast<std::size_t>(waiting)) std::this_thread::yield();

  httplib::Client client("127.0.0.1", host.port());
  client.set_read_timeout(std::chrono::seconds(30));
  std::vector<double> milliseconds;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto answer = client.Post("/api/input", kTapOnTheSwitch, "application/json");
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    if (!answer || answer->status != 200 || answer->body.find(R"("handled":true)") == std::string::npos) {
      state.SkipWithError("a tap was not answered");
      break;
    }
    state.SetIterationTime(elapsed.count());
    milliseconds.push_back(elapsed.count() * 1000);
  }
  host.stop();
  pages.join();
  if (milliseconds.empty()) return;
  state.counters["p50_ms"] = percentile(milliseconds, 0.50);
  state.counters["p95_ms"] = percentile(milliseconds, 0.95);
  state.counters["waiting"] = waiting;
}
BENCHMARK(BM_TapAnsweredWithPagesWaiting)
    ->ArgName("waiting")
    ->Arg(0)
    ->Arg(64)
    ->Iterations(kTaps)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The main queue runs on a thread of its own, on the real clock, with the bench screen shown.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto& queue = platform::MainQueue::shared();
  std::promise<void> shown;
  std::thread mainThread([&queue, &shown] {
    queue.adoptCurrentThreadAsMain();
    ui::Application::shared().setRootViewController(std::make_shared<BenchScreen>());
    shown.set_value();
    queue.run();
  });
  shown.get_future().wait();
  benchmark::RunSpecifiedBenchmarks();
  queue.async([&queue] { queue.stop(); });
  mainThread.join();
  benchmark::Shutdown();
  return 0;
}
