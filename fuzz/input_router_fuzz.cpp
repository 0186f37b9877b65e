// Feeds arbitrary bytes to the page's input path: read as the browser host reads a body, then applied by
// the input router to a live screen of every kind of view the page sends input to. It must act or refuse
// with an InputError, never crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/foundation/main_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/switch.h"
#include "platform/ui/table_view.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/web/input_router.h"

namespace {

namespace ui = platform::ui;

// A screen whose views cover taps, a long press and a swipe on one card, text entry, a switch, a
// date picker, a scroll view that can zoom, and a table. It is also its own table data source and
// scroll delegate, so the table's rows and the zoom target come from this object.
class FuzzedScreen : public ui::ViewController, public ui::TableViewDataSource, public ui::ScrollViewDelegate {
 public:
  void loadView() override {
    auto root = ui::make<ui::View>(ui::Rect(0, 0, 844, 390));
    auto button = add<ui::Button>(root, ui::Rect(20, 20, 120, 44));
    button->setTitle("Button");
    // The actions do nothing. The router only needs a target wired to each control and recognizer,
    // so that a touch runs a real action path.
    button->addTarget(shared_from_this(), "pressed:", ui::ControlEvent::touchUpInside, [](ui::Object*) {});
    auto card = add<ui::View>(root, ui::Rect(20, 80, 200, 100));
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    press->addTarget(shared_from_this(), "held:", [](ui::Object*) {});
    card->addGestureRecognizer(press);
    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>();
    swipe->addTarget(shared_from_this(), "swiped:", [](ui::Object*) {});
    card->addGestureRecognizer(swipe);
    add<ui::TextField>(root, ui::Rect(240, 20, 120, 30));
    add<ui::TextView>(root, ui::Rect(240, 60, 120, 60));
    add<ui::Switch>(root, ui::Rect(380, 20, 51, 31));
    // Only the frames are set for the text field, text view, switch and date picker. Each sits
    // apart from the others, so a point in the input reaches one view.
    add<ui::DatePicker>(root, ui::Rect(380, 60, 200, 40));
    auto scroll = add<ui::ScrollView>(root, ui::Rect(20, 200, 200, 150));
    // The content of 600 by 600 is larger than the 200 by 150 frame, so drags have room to scroll.
    // The maximum zoom of 4, together with viewForZooming, gives pinches a view to scale.
    scroll->setContentSize(ui::Size(600, 600));
    scroll->setMaximumZoomScale(4);
    scroll->setScrollDelegate(this);
    // viewForZooming hands out a raw pointer, and this member holds the view it points to.
    zoomed_ = add<ui::View>(scroll, ui::Rect(0, 0, 600, 600));
    auto table = add<ui::TableView>(root, ui::Rect(600, 20, 200, 300));
    // The "Row" factory is registered before the data source is set, so any cell request the table
    // makes finds the identifier.
    table->registerCell("Row", [] { return std::make_shared<ui::TableViewCell>(); });
    table->setDataSource(this);
    setView(root);
  }

  // Makes a view of type T with the given frame, adds it under the parent and returns it typed, so
  // the caller can go on configuring it.
  template <class T>
  std::shared_ptr<T> add(const std::shared_ptr<ui::View>& parent, ui::Rect frame) {
    auto view = ui::make<T>(frame);
    parent->addSubview(view);
    return view;
  }

  // Gives twenty rows for any section, each dequeued from the "Row" factory.
  int numberOfRows(ui::TableView&, int) override { return 20; }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& view, ui::IndexPath path) override {
    return view.dequeueReusableCell("Row", path);
  }
  ui::View* viewForZooming(ui::ScrollView&) override { return zoomed_.get(); }

 private:
  std::shared_ptr<ui::View> zoomed_;
};

platform::web::InputRouter& routerOnAScreen() {
  // The lambda runs once per process. The main queue is switched to its virtual clock and the
  // application reset before the screen is shown, so every input after that acts on the same live
  // screen.
  static const bool shown = [] {
    platform::MainQueue::shared().useVirtualClock();
    ui::Application::shared().reset();
    ui::TestDriver().show(std::make_shared<FuzzedScreen>());
    return true;
  }();
  // The router is built after the screen and lives for the whole run, shared by all inputs.
  static platform::web::InputRouter router;
  (void)shown;
  return router;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& router = routerOnAScreen();
  // Parsing or applying may throw InputError, and only that type is caught. Any other exception
  // escapes and the fuzzer reports it.
  try {
    const auto event =
        platform::web::parseInputJson(std::string_view(reinterpret_cast<const char*>(data), size));
    router.apply(event);
    // Drains the work the event queued on the main queue, so its effects run within this input and
    // do not leak into the next one.
    platform::MainQueue::shared().runUntilIdle();
  } catch (const platform::web::InputError&) {
    // A refused event: the host answers 400.
  }
  return 0;
}
