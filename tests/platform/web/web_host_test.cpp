// The browser host through its HTTP interface, as the page uses it: a real server on a free loopback port,
// a cpp-httplib client in the test's thread, and the main queue (on a virtual clock) on a thread of its own.

#include "platform/web/web_host.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/auth/apple_id.h"
#include "platform/auth/public_client_application.h"
#include "platform/auth/sign_in_host.h"
#include "platform/foundation/console.h"
#include "platform/foundation/device_profile.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/location/location_manager.h"
#include "platform/mail/mail_folders.h"
#include "platform/mail/mime_message.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/media/camera.h"
#include "platform/media/image.h"
#include "platform/ui/activity_view_controller.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application_state.h"
#include "platform/ui/button.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_overlay.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/switch.h"
#include "platform/ui/table_view.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/web/screen_description.h"
#include "support/bounded_wait.h"
#include "support/fresh_container.h"
#include "support/many_scan_jpeg.h"
#include "support/raw_connection.h"
#include "support/scripted_smtp_server.h"

namespace platform::web {
namespace {

using nlohmann::json;
namespace ui = platform::ui;

// One screen with a view of each kind the page draws and sends input to. Its fields record what the
// screen heard.
class DemoScreen : public ui::ViewController,
                   public ui::TextFieldDelegate,
                   public ui::TableViewDataSource,
                   public ui::TableViewDelegate {
 public:
  void loadView() override {
    auto root = ui::make<ui::View>(ui::Rect(0, 0, 844, 390));
    root->setBackgroundColor(ui::Color::white());

    title = add<ui::Label>(root, ui::Rect(20, 10, 300, 30), "title");
    title->setText("Plots");
    title->setFont(ui::Font::boldSystem(22));
    title->setTextColor(ui::Color::rgba(1, 0, 0));

    auto card = add<ui::View>(root, ui::Rect(20, 50, 200, 100), "card");
    card->layer().borderWidth = 2;
    card->layer().borderColor = ui::Color::blue();
    card->layer().cornerRadius = 8;
    card->setAlpha(0.5);
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    press->addTarget(shared_from_this(), "pressed:", [this](ui::Object* sender) {
      pressStates.push_back(static_cast<ui::GestureRecognizer*>(sender)->state());
    });
    card->addGestureRecognizer(press);

    // A hidden button over the card: touches must go through it to the card.
    auto ghost = add<ui::Button>(root, ui::Rect(20, 50, 200, 100), "ghost");
    ghost->setHidden(true);
    ghost->addTarget(shared_from_this(), "ghost:", ui::ControlEvent::touchUpInside,
                     [this](ui::Object*) { ++ghostTaps; });

    auto alertButton = add<ui::Button>(root, ui::Rect(240, 50, 120, 44), "showAlert");
    alertButton->setTitle("Show alert");
    alertButton->addTarget(shared_from_this(), "showAlert:", ui::ControlEvent::touchUpInside,
                           [this](ui::Object*) { showAlert(); });

    digits = add<ui::TextField>(root, ui::Rect(240, 100, 120, 30), "digits");
    digits->setPlaceholder("Digits");
    digits->setKeyboardType(ui::KeyboardType::numberPad);
    digits->setDelegate(this);
    digits->addTarget(shared_from_this(), "done:", ui::ControlEvent::editingDidEndOnExit,
                      [this](ui::Object*) { ++returns; });

    memo = add<ui::TextView>(root, ui::Rect(240, 140, 120, 60), "memo");

    toggle = add<ui::Switch>(root, ui::Rect(380, 50, 51, 31), "toggle");

    picker = add<ui::DatePicker>(root, ui::Rect(380, 100, 200, 40), "picker");
    picker->setMode(ui::DatePicker::Mode::date);

    auto logo = add<ui::ImageView>(root, ui::Rect(600, 10, 40, 40), "logo");
    logo->setImageName("dot");

    table = add<ui::TableView>(root, ui::Rect(600, 60, 200, 220), "table");
    table->registerCell("Row", [] { return std::make_shared<ui::TableViewCell>(); });
    table->setDataSource(this);
    table->setDelegate(this);
    setView(root);
  }

  template <class T>
  std::shared_ptr<T> add(const std::shared_ptr<ui::View>& parent, ui::Rect frame,
                         const std::string& identifier) {
    auto view = ui::make<T>(frame);
    view->setAccessibilityIdentifier(identifier);
    parent->addSubview(view);
    return view;
  }

  void showAlert() {
    auto alert = ui::AlertController::make("Saved", "The plot was saved.");
    alert->addAction(std::make_shared<ui::AlertAction>("OK", ui::AlertAction::Style::cancel,
                                                       [this](ui::AlertAction&) { ++alertsAnswered; }));
    present(alert, true);
  }

  std::optional<bool> shouldChangeCharactersInRange(ui::TextField&, ui::TextRange,
                                                    const std::string& replacement) override {
    return replacement.find_first_not_of("0123456789") == std::string::npos;
  }

  int numberOfRows(ui::TableView&, int) override { return 30; }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& view, ui::IndexPath path) override {
    auto cell = view.dequeueReusableCell("Row", path);
    cell->textLabel().setText("Row " + std::to_string(path.row));
    return cell;
  }
  void didSelectRow(ui::TableView&, ui::IndexPath path) override { selectedRows.push_back(path.row); }
  void touchesBegan() override { touches.push_back("began"); }
  void touchesEnded() override { touches.push_back("ended"); }
  void touchesCancelled() override { touches.push_back("cancelled"); }

  std::shared_ptr<ui::Label> title;
  std::shared_ptr<ui::TextField> digits;
  std::shared_ptr<ui::TextView> memo;
  std::shared_ptr<ui::Switch> toggle;
  std::shared_ptr<ui::DatePicker> picker;
  std::shared_ptr<ui::TableView> table;
  std::vector<ui::GestureRecognizer::State> pressStates;
  // The touches that reached the screen, in order.
  std::vector<std::string> touches;
  std::vector<int> selectedRows;
  int ghostTaps = 0;
  int returns = 0;
  int alertsAnswered = 0;
};

// The view described in a screen whose accessibility identifier matches, with its frame in window
// coordinates (as the page places it); nullopt when there is none.
struct FoundView {
  json view;
  double x, y, width, height;
  std::vector<double> center() const { return {x + width / 2, y + height / 2}; }
};

std::optional<FoundView> findIn(const json& view, const std::string& identifier, double originX,
                                double originY) {
  double x = originX + view["frame"][0].get<double>();
  double y = originY + view["frame"][1].get<double>();
  if (view.value("accessibilityIdentifier", "") == identifier) {
    return FoundView{view, x, y, view["frame"][2].get<double>(), view["frame"][3].get<double>()};
  }
  json bounds = view.value("boundsOrigin", json::array({0, 0}));
  for (const auto& child : view["subviews"]) {
    if (auto found = findIn(child, identifier, x - bounds[0].get<double>(), y - bounds[1].get<double>()))
      return found;
  }
  return std::nullopt;
}

// The cell of a described table whose content shows the text.
std::optional<json> cellShowing(const json& table, const std::string& text) {
  for (const auto& cell : table["subviews"]) {
    for (const auto& content : cell["subviews"]) {
      for (const auto& label : content["subviews"]) {
        if (label.value("text", "") == text) return cell;
      }
    }
  }
  return std::nullopt;
}

// Holds the main queue, as a long task does (the build after an answer, an export), from its start until it
// lets go: at the latest when it goes, so that a failing test never leaves the queue held.
class MainQueueHold {
 public:
  MainQueueHold() {
    auto holding = std::make_shared<std::promise<void>>();
    auto held = holding->get_future();
    platform::MainQueue::shared().async([holding, released = release_.get_future().share()] {
      holding->set_value();
      released.wait();
    });
    held.wait();
  }
  ~MainQueueHold() { letGo(); }
  MainQueueHold(const MainQueueHold&) = delete;
  MainQueueHold& operator=(const MainQueueHold&) = delete;

  void letGo() {
    if (!released_) release_.set_value();
    released_ = true;
  }

 private:
  std::promise<void> release_;
  bool released_ = false;
};

class WebHostTest : public ::testing::Test {
 protected:
  WebHostTest() {
    std::promise<void> ready;
    mainThread_ = std::thread([&ready] {
      platform::MainQueue::shared().useVirtualClock();
      ui::Application::shared().reset();
      ready.set_value();
      platform::MainQueue::shared().run();
    });
    ready.get_future().wait();
    host_ = std::make_unique<WebHost>(WebHostConfiguration{"127.0.0.1", 0, {WEB_TEST_RESOURCES}});
    if (!host_->start()) throw std::runtime_error("the host does not start");
    client_ = clientWithTheKey();
  }

  // The key the address the host prints carries after its "#" ("http://127.0.0.1:PORT/#token=KEY").
  std::string printedKey() const {
    const std::string address = host_->addressToOpen();
    const std::string field = "#token=";
    const auto at = address.find(field);
    if (at == std::string::npos) throw std::runtime_error("the printed address carries no key: " + address);
    return address.substr(at + field.size());
  }

  // This start's own name, as the printed address names the host ("3f9c….localhost").
  std::string siteName() const {
    const std::string address = host_->addressToOpen();
    const std::string start = "http://";
    return address.substr(start.size(), address.find(':', start.size()) - start.size());
  }

  // A client that has taken the key from the printed address, as the person's page has: it shows it on each
  // request.
  std::unique_ptr<httplib::Client> clientWithTheKey() {
    key_ = printedKey();
    return std::make_unique<httplib::Client>(pageClient());
  }

  // Another connection of the page, showing the key.
  httplib::Client pageClient() const {
    httplib::Client client("127.0.0.1", host_->port());
    client.set_default_headers({{"Authorization", "Bearer " + key_}});
    return client;
  }

  // A request written by hand with the key in its head.
  std::string withKey(std::string request) const {
    return request.insert(request.find("\r\n") + 2, "Authorization: Bearer " + key_ + "\r\n");
  }

  // Runs `work` on the main queue and waits for it.
  template <class Work>
  auto onMain(Work work) {
    std::packaged_task<std::invoke_result_t<Work>()> task(std::move(work));
    auto result = task.get_future();
    platform::MainQueue::shared().async([&task] { task(); });
    return result.get();
  }

  // Serves anew with other bounds for requests and connections.
  void serveWith(ConnectionLimits limits) {
    host_->stop();
    host_ = std::make_unique<WebHost>(WebHostConfiguration{"127.0.0.1", 0, {WEB_TEST_RESOURCES}, {}, limits});
    if (!host_->start()) throw std::runtime_error("the host does not start");
    client_ = clientWithTheKey();
  }

  ~WebHostTest() override {
    host_->stop();
    onMain([] { ui::Application::shared().reset(); });
    platform::MainQueue::shared().async([] { platform::MainQueue::shared().stop(); });
    mainThread_.join();
  }

  // Shows the demo screen and lets its appearance finish.
  std::shared_ptr<DemoScreen> showDemo() {
    return onMain([] {
      auto screen = std::make_shared<DemoScreen>();
      ui::TestDriver().show(screen);
      return screen;
    });
  }

  // Lets running transitions (presenting, dismissing) finish on the virtual clock.
  void settle() {
    onMain([] { ui::TestDriver().settle(); });
  }

  json getJson(const std::string& path) {
    auto response = client_->Get(path);
    EXPECT_TRUE(response) << path;
    EXPECT_EQ(response->status, 200) << response->body;
    return json::parse(response->body);
  }

  json screen() { return getJson("/api/screen"); }

  httplib::Result post(const std::string& path, const json& body) {
    return client_->Post(path, body.dump(), "application/json");
  }

  json input(const json& event) {
    auto response = post("/api/input", event);
    EXPECT_TRUE(response);
    EXPECT_EQ(response->status, 200) << response->body;
    return json::parse(response->body);
  }

  FoundView find(const json& reply, const std::string& identifier) {
    auto found = findIn(reply["screen"]["window"], identifier, 0, 0);
    if (!found) throw std::runtime_error("nothing on screen is " + identifier);
    return *found;
  }

  bool isOnScreen(const std::string& identifier) {
    return findIn(screen()["screen"]["window"], identifier, 0, 0).has_value();
  }

  json tapOn(const std::string& identifier) {
    return input({{"type", "tap"}, {"point", find(screen(), identifier).center()}});
  }

  FreshContainer container_;
  std::thread mainThread_;
  std::unique_ptr<WebHost> host_;
  std::unique_ptr<httplib::Client> client_;
  std::string key_;  // the key of the host's run, as the printed address carries it
};

// A screen the page showed with the changes of an input's answer, as the page puts them together: each
// changed view in place of the view of its id.
json withChanges(const json& base, const json& changes) {
  std::map<std::string, json> replacements;
  for (const auto& view : changes["views"]) replacements[view["id"].dump()] = view;
  std::function<json(const json&)> replaced = [&](const json& view) {
    if (auto found = replacements.find(view["id"].dump()); found != replacements.end()) return found->second;
    json copy = view;
    for (auto& subview : copy["subviews"]) subview = replaced(subview);
    return copy;
  };
  json screen = changes["screen"];
  screen["window"] = replaced(base["window"]);
  return screen;
}

TEST(ScreenDescriptionTest, ChangedViewsAreTheOutermostThatDrawDifferently) {
  // Subviews as a vector: a braced list of one json converts to that json itself under clang, not to an array.
  const auto view = [](const std::string& id, const std::string& text, std::vector<json> subviews = {}) {
    return json{{"id", id}, {"kind", "label"}, {"text", text}, {"subviews", json(std::move(subviews))}};
  };
  const json before =
      view("window", "", {view("heading", "Plot 101"), view("grid", "", {view("cell", "1")})});
  struct Case {
    std::string what;
    json now;
    std::vector<std::string> changed;
  };
  const std::vector<Case> cases = {
      {"nothing", before, {}},
      {"a label's text",
       view("window", "", {view("heading", "Plot 102"), view("grid", "", {view("cell", "1")})}),
       {"heading"}},
      {"a view deep down",
       view("window", "", {view("heading", "Plot 101"), view("grid", "", {view("cell", "12")})}),
       {"cell"}},
      {"two apart",
       view("window", "", {view("heading", "Plot 102"), view("grid", "", {view("cell", "")})}),
       {"heading", "cell"}},
      {"a subview added",
       view("window", "",
            {view("heading", "Plot 101"), view("grid", "", {view("cell", "1"), view("more", "")})}),
       {"grid"}},
      {"subviews in another order",
       view("window", "", {view("grid", "", {view("cell", "1")}), view("heading", "Plot 101")}),
       {"window"}},
      {"a property gone",
       view("window", "",
            {json{{"id", "heading"}, {"kind", "label"}, {"subviews", json::array()}},
             view("grid", "", {view("cell", "1")})}),
       {"heading"}},
  };
  for (const auto& c : cases) {
    const json changed = changedViews(before, c.now);
    std::vector<std::string> ids;
    for (const auto& changedView : changed) ids.push_back(changedView["id"]);
    EXPECT_EQ(ids, c.changed) << c.what;
    const json rebuilt = withChanges({{"window", before}}, {{"screen", json::object()}, {"views", changed}});
    EXPECT_EQ(rebuilt["window"], c.now) << c.what;
  }
}

TEST(ScreenDescriptionTest, ValuesBecomeTheJsonThePageReads) {
  struct Case {
    ui::AttributeValue value;
    json expected;
  };
  const std::vector<Case> cases = {
      {std::monostate{}, nullptr},
      {true, true},
      {2.5, 2.5},
      {std::string("Plot 3"), "Plot 3"},
      {ui::Color::rgba(1, 0, 0, 0.5), "#FF000080"},
      {ui::Font::boldSystem(22), {{"name", "System"}, {"size", 22.0}, {"bold", true}}},
      {ui::Point{3, 4}, {3.0, 4.0}},
      {ui::Size{5, 6}, {5.0, 6.0}},
      {ui::Rect(1, 2, 3, 4), {1.0, 2.0, 3.0, 4.0}},
  };
  for (const auto& c : cases) EXPECT_EQ(toJson(c.value), c.expected) << c.expected.dump();
}

TEST_F(WebHostTest, ScreenShowsEveryViewWithItsAppearance) {
  auto demo = showDemo();
  json reply = screen();
  EXPECT_EQ(reply["screen"]["idiom"], "phone");
  EXPECT_EQ(reply["screen"]["screen"], json::array({844.0, 390.0}));

  json title = find(reply, "title").view;
  EXPECT_EQ(title["kind"], "label");
  EXPECT_EQ(title["text"], "Plots");
  EXPECT_EQ(title["textColor"], "#FF0000FF");
  EXPECT_EQ(title["font"]["bold"], true);
  EXPECT_EQ(title["frame"], json::array({20.0, 10.0, 300.0, 30.0}));

  json card = find(reply, "card").view;
  EXPECT_EQ(card["layer.borderWidth"], 2.0);
  EXPECT_EQ(card["layer.borderColor"], "#0000FFFF");
  EXPECT_EQ(card["layer.cornerRadius"], 8.0);
  EXPECT_EQ(card["alpha"], 0.5);
  EXPECT_EQ(card["gestures"], json::parse(R"([{"kind": "longPress", "minimumPressDuration": 0.5}])"));

  EXPECT_EQ(find(reply, "ghost").view["hidden"], true);
  EXPECT_EQ(find(reply, "showAlert").view["title"], "Show alert");
  EXPECT_EQ(find(reply, "digits").view["placeholder"], "Digits");
  EXPECT_EQ(find(reply, "digits").view["inputMode"], "numeric");
  EXPECT_EQ(find(reply, "logo").view["image"], "dot");
  EXPECT_EQ(find(reply, "picker").view["dateMode"], "date");
  // The table draws only the rows in sight, each a cell with its label.
  EXPECT_GT(find(reply, "table").view["subviews"].size(), 3u);
  EXPECT_EQ(reply["screen"]["firstResponder"], nullptr);

  // A progress overlay lies over the screen, last in drawing order, with its text.
  onMain([demo] { ui::ProgressOverlay::show(demo->view(), false)->setText("Saving"); });
  json root = screen()["screen"]["window"]["subviews"][0];
  json overlay = root["subviews"].back();
  EXPECT_EQ(overlay["kind"], "progressOverlay");
  EXPECT_EQ(overlay["frame"], json::array({0.0, 0.0, 844.0, 390.0}));
  EXPECT_EQ(overlay["subviews"][0]["text"], "Saving");
}

TEST_F(WebHostTest, VersionChangesExactlyWhenTheDrawingDoes) {
  auto demo = showDemo();
  auto first = screen()["version"].get<std::uint64_t>();
  EXPECT_EQ(screen()["version"], first) << "an unchanged screen keeps its version";

  // A change without input, two seconds later, reaches a page that waits for the next version.
  onMain([demo] { platform::asyncAfter(2.0, [demo] { demo->title->setText("Plots (saved)"); }); });
  auto waiting = std::async(std::launch::async,
                            [this, first] { return getJson("/api/screen?after=" + std::to_string(first)); });
  onMain([] { platform::MainQueue::shared().advance(2.0); });
  json changed = waiting.get();
  EXPECT_GT(changed["version"].get<std::uint64_t>(), first);
  EXPECT_EQ(find(changed, "title").view["text"], "Plots (saved)");
}

TEST_F(WebHostTest, AnInputIsAnsweredWithWhatChangedSinceTheScreenThePageShows) {
  showDemo();
  const auto inputFrom = [this](const json& shown, const json& event) {
    const std::string showing =
        shown["instance"].get<std::string>() + " " + std::to_string(shown["version"].get<std::uint64_t>());
    auto response =
        client_->Post("/api/input", {{"X-Shown-Screen", showing}}, event.dump(), "application/json");
    EXPECT_TRUE(response);
    EXPECT_EQ(response->status, 200) << response->body;
    return json::parse(response->body);
  };
  const json first = screen();
  const json tapped = inputFrom(first, {{"type", "tap"}, {"point", find(first, "digits").center()}});
  ASSERT_TRUE(tapped.contains("changes")) << tapped.dump();
  EXPECT_FALSE(tapped.contains("screen"));
  EXPECT_EQ(tapped["result"]["handled"], true);
  json whole = screen();
  EXPECT_EQ(tapped["version"], whole["version"]);
  EXPECT_EQ(withChanges(first["screen"], tapped["changes"]), whole["screen"]);

  // A key typed into the field brings the field, not the screen.
  json afterTap = whole;
  afterTap.erase("screen");
  afterTap["screen"] = withChanges(first["screen"], tapped["changes"]);
  const json typed = inputFrom(afterTap, {{"type", "typeText"}, {"text", "7"}});
  ASSERT_TRUE(typed.contains("changes")) << typed.dump();
  ASSERT_EQ(typed["changes"]["views"].size(), 1u) << typed["changes"]["views"].dump();
  EXPECT_EQ(typed["changes"]["views"][0]["accessibilityIdentifier"], "digits");
  whole = screen();
  EXPECT_EQ(withChanges(afterTap["screen"], typed["changes"]), whole["screen"]);

  // The page's own wait for the next screen is not answered with the screen its input brought.
  const std::string shownVersion = std::to_string(screen()["version"].get<std::uint64_t>());
  auto waiting = std::async(std::launch::async, [this, shownVersion] {
    auto poller = pageClient();
    auto response = poller.Get("/api/screen?after=" + shownVersion, {{"X-Page", "typing"}});
    return response ? json::parse(response->body) : json();
  });
  waitUntil([this] { return host_->waitingPageCount() == 1; }, "the page waits");
  client_->Post("/api/input", {{"X-Page", "typing"}}, json{{"type", "typeText"}, {"text", "5"}}.dump(),
                "application/json");
  const json fromAnotherPage = input({{"type", "deleteBackward"}});
  EXPECT_EQ(waiting.get()["version"], fromAnotherPage["version"]);

  // A page that shows an older screen, or one of another run of the host, is answered with the whole screen.
  json older = first;
  const json fromOlder = inputFrom(older, {{"type", "typeText"}, {"text", "8"}});
  EXPECT_TRUE(fromOlder.contains("screen"));
  EXPECT_FALSE(fromOlder.contains("changes"));
  json otherRun = screen();
  otherRun["instance"] = "another";
  const json fromOtherRun = inputFrom(otherRun, {{"type", "typeText"}, {"text", "9"}});
  EXPECT_TRUE(fromOtherRun.contains("screen"));
  EXPECT_EQ(find(fromOtherRun, "digits").view["text"], "789");
}

TEST_F(WebHostTest, TapPresentsAnAlertAndItsButtonDismissesIt) {
  auto demo = showDemo();
  json reply = tapOn("showAlert");
  EXPECT_EQ(reply["result"]["handled"], true);
  settle();
  json shown = screen();
  EXPECT_EQ(find(shown, "alert.title").view["text"], "Saved");

  // The alert covers the screen: a tap beside its card reaches nothing of the screen below.
  input({{"type", "tap"}, {"point", find(shown, "showAlert").center()}});
  settle();
  ASSERT_TRUE(isOnScreen("alert"));

  // The OK button is the card's only button; tap it where the page draws it.
  FoundView card = find(screen(), "alert");
  json okButton = card.view["subviews"].back();
  ASSERT_EQ(okButton["title"], "OK");
  double x = card.x + okButton["frame"][0].get<double>() + okButton["frame"][2].get<double>() / 2;
  double y = card.y + okButton["frame"][1].get<double>() + okButton["frame"][3].get<double>() / 2;
  input({{"type", "tap"}, {"point", {x, y}}});
  settle();
  EXPECT_FALSE(isOnScreen("alert"));
  EXPECT_EQ(onMain([demo] { return demo->alertsAnswered; }), 1);
}

// A screen that rebuilds itself on a tap (a grid of cells made anew) lets go of the tapped view while the
// tap is still being answered.
TEST_F(WebHostTest, ATapThatRemovesTheTappedViewIsAnsweredForIt) {
  auto demo = showDemo();
  auto rebuilds = std::make_shared<int>(0);
  onMain([demo, rebuilds] {
    auto root = std::static_pointer_cast<ui::View>(demo->view().shared_from_this());
    auto cell = demo->add<ui::Button>(root, ui::Rect(20, 300, 80, 40), "cell");
    cell->addTarget(demo, "rebuild:", ui::ControlEvent::touchUpInside, [rebuilds](ui::Object* sender) {
      static_cast<ui::View*>(sender)->removeFromSuperview();
      ++*rebuilds;
    });
  });
  json reply = tapOn("cell");
  EXPECT_EQ(reply["result"]["handled"], true);
  EXPECT_EQ(*rebuilds, 1);
  EXPECT_FALSE(isOnScreen("cell"));
}

TEST_F(WebHostTest, TypingGoesThroughTheFieldsDelegate) {
  auto demo = showDemo();
  json tapped = tapOn("digits");
  EXPECT_EQ(screen()["screen"]["firstResponder"], tapped["result"]["view"]);

  std::vector<bool> accepted;
  for (const char* key : {"1", "a", "2", "%", "3"}) {
    accepted.push_back(input({{"type", "typeText"}, {"text", key}})["result"]["accepted"].get<bool>());
  }
  EXPECT_EQ(accepted, (std::vector<bool>{true, false, true, false, true}));
  json reply = input({{"type", "deleteBackward"}});
  EXPECT_EQ(find(reply, "digits").view["text"], "12");

  // A pasted text goes through the check character by character.
  EXPECT_EQ(input({{"type", "typeText"}, {"text", "4x5"}})["result"]["accepted"], false);
  EXPECT_EQ(onMain([demo] { return demo->digits->text(); }), "1245");

  input({{"type", "return"}});
  EXPECT_EQ(onMain([demo] { return demo->returns; }), 1);
  input({{"type", "dismissKeyboard"}});
  EXPECT_EQ(screen()["screen"]["firstResponder"], nullptr);
  EXPECT_EQ(input({{"type", "typeText"}, {"text", "9"}})["result"]["handled"], false);
}

TEST_F(WebHostTest, TextViewTakesLinesAndDeletions) {
  auto demo = showDemo();
  tapOn("memo");
  input({{"type", "typeText"}, {"text", "Wet"}});
  input({{"type", "return"}});
  input({{"type", "typeText"}, {"text", "soil"}});
  input({{"type", "deleteBackward"}});
  EXPECT_EQ(onMain([demo] { return demo->memo->text(); }), "Wet\nsoi");
}

TEST_F(WebHostTest, TouchesReachControlsGesturesAndRows) {
  auto demo = showDemo();
  // A switch flips on a tap; the hidden button over the card takes no touch.
  tapOn("toggle");
  EXPECT_TRUE(onMain([demo] { return demo->toggle->isOn(); }));

  auto cardCenter = find(screen(), "card").center();
  input({{"type", "longPressBegan"}, {"point", cardCenter}});
  input({{"type", "longPressEnded"}});
  EXPECT_EQ(onMain([demo] { return demo->pressStates; }),
            (std::vector{ui::GestureRecognizer::State::began, ui::GestureRecognizer::State::ended}));
  EXPECT_EQ(onMain([demo] { return demo->ghostTaps; }), 0);
  // The press takes the finger over: the card's touch began and was cancelled, never ended. A plain tap
  // on the card begins and ends.
  input({{"type", "tap"}, {"point", cardCenter}});
  EXPECT_EQ(onMain([demo] { return demo->touches; }),
            (std::vector<std::string>{"began", "cancelled", "began", "ended"}));

  // A tap on a row's cell selects the row; so does selecting it by index.
  FoundView table = find(screen(), "table");
  auto row = cellShowing(table.view, "Row 2");
  ASSERT_TRUE(row);
  input({{"type", "tap"}, {"point", {table.x + 20, table.y + (*row)["frame"][1].get<double>() + 5}}});
  input({{"type", "select"}, {"view", table.view["id"]}, {"indexPath", {0, 4}}});
  EXPECT_EQ(onMain([demo] { return demo->selectedRows; }), (std::vector<int>{2, 4}));
}

TEST_F(WebHostTest, SwipesReachTheRecogniserThatTakesTheirDirection) {
  auto demo = showDemo();
  auto swipes = std::make_shared<int>(0);
  onMain([demo, swipes] {
    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>();
    swipe->setDirection(ui::kSwipeLeft | ui::kSwipeUp);
    swipe->addTarget(demo, "swiped:", [swipes](ui::Object*) { ++*swipes; });
    ui::TestDriver().findByAccessibilityId("card")->addGestureRecognizer(swipe);
    return 0;
  });
  EXPECT_EQ(find(screen(), "card").view["gestures"][1],
            json::parse(R"({"kind": "swipe", "directions": ["left", "up"]})"));
  auto cardCenter = find(screen(), "card").center();
  EXPECT_EQ(input({{"type", "swipe"}, {"point", cardCenter}, {"direction", "left"}})["result"]["handled"],
            true);
  EXPECT_EQ(input({{"type", "swipe"}, {"point", cardCenter}, {"direction", "right"}})["result"]["handled"],
            false);
  EXPECT_EQ(onMain([swipes] { return *swipes; }), 1);
  auto faulty = post("/api/input", json{{"type", "swipe"}, {"point", cardCenter}, {"direction", "sideways"}});
  ASSERT_TRUE(faulty);
  EXPECT_EQ(faulty->status, 400);
}

// The page says how the device showing it is held when that device turns; the screen turns with it
// where the screen on top allows, and the page draws it so.
TEST_F(WebHostTest, TheDeviceTurnsWhenThePageSaysItsDeviceTurned) {
  showDemo();
  EXPECT_EQ(screen()["screen"]["screen"], json::parse("[844, 390]"));
  EXPECT_EQ(input({{"type", "deviceOrientation"}, {"orientation", "portrait"}})["result"]["handled"], true);
  EXPECT_EQ(screen()["screen"]["screen"], json::parse("[390, 844]"));
  input({{"type", "deviceOrientation"}, {"orientation", "landscapeRight"}});
  EXPECT_EQ(screen()["screen"]["screen"], json::parse("[844, 390]"));
  EXPECT_EQ(onMain([] { return ui::Application::shared().interfaceOrientation(); }),
            ui::InterfaceOrientation::landscapeLeft);
  auto faulty = post("/api/input", json{{"type", "deviceOrientation"}, {"orientation", "sideways"}});
  ASSERT_TRUE(faulty);
  EXPECT_EQ(faulty->status, 400);
  EXPECT_EQ(onMain([] { return ui::Application::shared().deviceOrientation(); }),
            ui::DeviceOrientation::landscapeRight);
}

TEST_F(WebHostTest, ScrollingStaysWithinTheContent) {
  showDemo();
  std::string table = find(screen(), "table").view["id"];
  struct Case {
    double wanted;
    double expected;
  };
  // 30 rows of 44 points in a table 220 high: the offset goes from 0 to 30 * 44 - 220.
  for (const auto& c : std::vector<Case>{{300, 300}, {-50, 0}, {5000, 30 * 44 - 220}}) {
    json reply = input({{"type", "scroll"}, {"view", table}, {"offset", {0, c.wanted}}});
    EXPECT_EQ(reply["result"]["offset"][1], c.expected) << c.wanted;
  }
  // Scrolled, the table shows later rows: the rows in sight change with the offset.
  json scrolled = find(screen(), "table").view;
  EXPECT_EQ(scrolled["contentOffset"][1], 30 * 44 - 220);
  EXPECT_TRUE(cellShowing(scrolled, "Row 29"));
  EXPECT_FALSE(cellShowing(scrolled, "Row 0"));
}

// The page learns the device's language and region with every screen; a picker shows its day as the
// region writes it.
TEST_F(WebHostTest, DatePickerTakesThePickedDayAndShowsItAsTheRegionWritesIt) {
  struct Case {
    std::string language;
    std::string region;
    std::string shown;
  };
  for (const auto& c : {Case{"en", "US", "May 17, 2024"}, Case{"de", "DE", "17. Mai 2024"},
                        Case{"en", "GB", "17 May 2024"}}) {
    platform::DeviceProfile profile;
    profile.language = c.language;
    profile.region = c.region;
    platform::DeviceProfile::setForTesting(profile);
    auto demo = showDemo();
    json shown = screen();
    EXPECT_EQ(shown["screen"]["language"], c.language);
    EXPECT_EQ(shown["screen"]["region"], c.region);
    std::string picker = find(shown, "picker").view["id"];
    json reply = input({{"type", "pickDate"}, {"view", picker}, {"value", "2024-05-17T08:30"}});
    EXPECT_EQ(reply["result"]["handled"], true);
    EXPECT_EQ(find(reply, "picker").view["dateValue"], "2024-05-17T08:30");
    EXPECT_EQ(find(reply, "picker").view["dateText"], c.shown);
  }
  platform::DeviceProfile::resetForTesting();
}

// A device.json whose language, region or time zone is none the device knows (one of 12 letters crashed the
// host at the first date picker, at every start) starts with the defaults: the picker shows its day as the
// default device writes it.
TEST_F(WebHostTest, ADatePickerShowsItsDayWhateverTheDeviceFileSays) {
  const std::string longLanguage(12, 'x');
  for (const std::string& file :
       {R"({"language": ")" + longLanguage + R"("})", R"({"language": "xx", "region": ")" +
        std::string(64, 'X') + R"("})", std::string(R"({"language": "d\u0000e", "region": "D\u00c9"})"),
        std::string(R"({"language": 12, "region": [], "timeZone": "Mars/Olympus"})")}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(platform::writeFileAtomically(container_.root() / "device.json", file));
    platform::DeviceProfile::resetForTesting();
    platform::console::beginCapture();
    showDemo();
    json shown = screen();
    EXPECT_FALSE(platform::console::endCapture().empty()) << "the bad values are named";
    std::string picker = find(shown, "picker").view["id"];
    json reply = input({{"type", "pickDate"}, {"view", picker}, {"value", "2024-05-17T08:30"}});
    EXPECT_EQ(find(reply, "picker").view["dateText"], "May 17, 2024");
  }
  platform::DeviceProfile::resetForTesting();
}

TEST_F(WebHostTest, FaultyRequestsAreAnsweredWithTheirFault) {
  showDemo();
  struct Case {
    std::string path;
    std::string body;
    std::string contentType;
    int status;
  };
  const std::vector<Case> cases = {
      {"/api/input", "{not json", "application/json", 400},
      {"/api/input", R"({"type": "fling"})", "application/json", 400},
      {"/api/input", R"({"type": "tap"})", "application/json", 400},
      {"/api/input", R"({"type": "tap", "point": "middle"})", "application/json", 400},
      {"/api/input", R"({"type": "pickDate", "view": "v1", "value": "tomorrow"})", "application/json", 400},
      // A row no table can have: beyond whole numbers of rows, or half a row.
      {"/api/input", R"({"type": "select", "view": "v1", "indexPath": [1e43, 3]})", "application/json", 400},
      {"/api/input", R"({"type": "select", "view": "v1", "indexPath": [0, -3000000000]})", "application/json", 400},
      {"/api/input", R"({"type": "select", "view": "v1", "indexPath": [0, 2.5]})", "application/json", 400},
      // A page of another site can send a simple form or text, never JSON without asking first.
      {"/api/input", R"({"type": "tap", "point": [1, 1]})", "text/plain", 415},
      {"/api/scene", R"({"scene": "WebTest"})", "application/json", 400},
      {"/api/scene", R"({"scene": "WebTest:Missing"})", "application/json", 404},
      {"/api/scene", R"({"scene": "Nowhere:First"})", "application/json", 404},
  };
  for (const auto& c : cases) {
    auto response = client_->Post(c.path, c.body, c.contentType);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status) << c.body;
    EXPECT_TRUE(json::parse(response->body).contains("error")) << response->body;
  }
  EXPECT_EQ(client_->Get("/api/screen?after=soon")->status, 400);
  // An image number beyond any image is no image, not a fault of the host.
  auto noImage = client_->Get("/memory-images/99999999999999999999999999");
  ASSERT_TRUE(noImage);
  EXPECT_EQ(noImage->status, 404) << noImage->body;
  // Nested far beyond any event: refused before it is built, however deep.
  for (const char* path : {"/api/input", "/api/apple-id"}) {
    for (int depth : {65, 100'000}) {
      auto response = client_->Post(path, std::string(depth, '[') + std::string(depth, ']'), "application/json");
      ASSERT_TRUE(response) << path << " " << depth;
      EXPECT_EQ(response->status, 400) << path << " " << depth;
      EXPECT_NE(response->body.find("nests deeper than 64 levels"), std::string::npos) << response->body;
    }
  }
  std::string deepButAllowed = "1";
  // The event object is the first level: the extra value nests the other 63, the most allowed.
  for (int level = 0; level < 63; ++level) deepButAllowed = "[" + deepButAllowed + "]";
  auto allowed = client_->Post("/api/input", R"({"type": "tap", "view": "v0", "extra": )" + deepButAllowed + "}",
                               "application/json");
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->status, 200) << allowed->body;
  // The screen is as it was: nothing half-applied.
  EXPECT_TRUE(isOnScreen("showAlert"));
  // A tap where a view has gone answers that it reached nothing.
  EXPECT_EQ(input({{"type", "tap"}, {"view", "v0"}})["result"]["handled"], false);
}

// A page of another site can post a form or text to this machine without asking; no route that changes
// something takes it.
TEST_F(WebHostTest, EveryRouteThatChangesSomethingRefusesWhatAnotherSitesPageCanSend) {
  showDemo();
  const std::vector<std::string> routes = {
      "/api/input",    "/api/apple-id", "/api/location", "/api/scene",
      "/api/settings", "/api/application/active", "/api/application/inactive",
      "/api/camera/picture?request=1&cancel", "/api/anything"};
  const std::vector<std::string> types = {"text/plain", "application/x-www-form-urlencoded",
                                          "multipart/form-data; boundary=b", ""};
  for (const auto& route : routes) {
    for (const auto& type : types) {
      auto response = client_->Post(route, "{}", type);
      ASSERT_TRUE(response) << route;
      EXPECT_EQ(response->status, 415) << route << " " << type;
    }
  }
}

TEST_F(WebHostTest, ScenesAreListedAndShownAsTheOnlyScreen) {
  showDemo();
  json storyboards = getJson("/api/scenes");
  json webTest;
  for (const auto& storyboard : storyboards) {
    if (storyboard["storyboard"] == "WebTest") webTest = storyboard;
  }
  ASSERT_FALSE(webTest.is_null()) << storyboards.dump();
  EXPECT_EQ(webTest["scenes"], json::parse(R"([{"identifier": "First", "class": "ViewController"},
                                               {"identifier": "Second", "class": "ViewController"}])"));

  auto response = post("/api/scene", {{"scene", "WebTest:Second"}});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200) << response->body;
  settle();
  json shown = screen();
  EXPECT_EQ(find(shown, "heading").view["text"], "Second scene");
  EXPECT_EQ(shown["screen"]["window"]["subviews"].size(), 1u);
  EXPECT_FALSE(isOnScreen("showAlert"));
}

// The page's files and the bundle's images need nothing of the main queue: however busy it is (a flood of
// requests for them would keep it so), they are answered, to anyone.
TEST_F(WebHostTest, ThePagesFilesAndImagesAreServedWhileTheMainQueueIsBusy) {
  MainQueueHold hold;
  httplib::Client stranger("127.0.0.1", host_->port());
  stranger.set_read_timeout(10, 0);
  std::vector<std::string> paths = {"/", "/dev", "/settings", "/screen.js", "/images/dot", "/images/dot.png"};
  if (std::filesystem::exists("/usr/share/javascript/leaflet/leaflet.js"))
    paths.push_back("/leaflet/leaflet.js");
  for (const auto& path : paths) {
    auto answer = stranger.Get(path);
    EXPECT_TRUE(answer && answer->status == 200) << path << " waited for the main queue";
  }
  auto missing = stranger.Get("/images/missing");
  EXPECT_TRUE(missing && missing->status == 404) << "a missing image waited for the main queue";
}

TEST_F(WebHostTest, ServesThePageAndTheImages) {
  auto page = client_->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("id=\"device\""), std::string::npos);
  // The page's script is modules, each served by its name.
  for (const char* module : {"/screen.js", "/host.js", "/devices.js"}) {
    auto script = client_->Get(module);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200) << module;
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8") << module;
  }
  EXPECT_EQ(client_->Get("/dev")->status, 200);

  auto image = client_->Get("/images/dot");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(image->body.substr(0, 4), "\x89PNG");
  EXPECT_EQ(client_->Get("/images/dot.png")->status, 200);
  for (const char* path : {"/images/missing", "/images/..%2FCMakeLists.txt", "/nothing", "/nothing.js"}) {
    EXPECT_EQ(client_->Get(path)->status, 404) << path;
  }
  // Images only: the files beside them hold the Info values' secrets and the storyboards.
  for (const char* path : {"/images/Info.plist", "/images/Info", "/images/WebTest.storyboard.json"}) {
    auto refused = client_->Get(path);
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->status, 404) << path;
    EXPECT_EQ(refused->body.find("FTQUsageReportSecret"), std::string::npos) << path;
  }
}

// The key of this run is shown only to the person who started it: the printed address carries it after "#",
// which no browser sends to a server, and the page shows it in an Authorization field of the Bearer scheme.
// Nothing else opens the routes: no cookie of any name or shape (browsers send a host's cookies to every port
// of it), no key in the address's query; and nothing the host answers echoes the key or sends the browser
// elsewhere.
TEST_F(WebHostTest, OnlyTheKeyShownAsABearerCredentialOpensTheRoutes) {
  const std::string key = printedKey();
  const std::string origin = "http://" + siteName() + ":" + std::to_string(host_->port()) + "/";
  EXPECT_EQ(host_->addressToOpen(), origin + "#token=" + key);
  EXPECT_EQ(host_->addressToOpen("dev"), origin + "dev#token=" + key);
  EXPECT_EQ(host_->url(), "http://127.0.0.1:" + std::to_string(host_->port()) + "/");
  EXPECT_EQ(key.size(), 64u) << "256 random bits in hex";
  const std::string namesake = "ftq-page-" + std::to_string(host_->port());
  // The cookies other programs on this machine set, which once locked the person out.
  const std::string foreign[] = {
      R"(messages="a b")", R"(prefs={"a":1})",   "list=a,b",     "tabbed=a\tb", R"(path=C:\temp)", "bare",
      namesake + "=junk",  namesake + "=" + key, "token=" + key,
  };
  // A large jar of them: the server library keeps no copy of the field to parse, which once filled a
  // connection's memory and refused the request.
  std::string largeJar = "jar0=" + std::string(1000, 'x');
  for (int i = 1; i < 20; ++i) largeJar += "; jar" + std::to_string(i) + "=" + std::string(1000, 'x');
  const struct {
    std::string authorization;
    std::string cookie;
    int status;
  } shown[] = {
      {"Bearer " + key, "", 200},
      {"bearer " + key, "", 200},
      {"Bearer " + key, foreign[0] + "; " + foreign[1], 200},
      {"Bearer " + key, foreign[2] + "; " + foreign[3] + "; " + foreign[4], 200},
      {"Bearer " + key, foreign[5] + "; " + foreign[6], 200},
      {"Bearer " + key, largeJar, 200},
      {"", "", 401},
      {"", foreign[7], 401},
      {"", foreign[8], 401},
      {"Bearer " + key.substr(1), "", 401},
      {"Bearer " + key + "0", "", 401},
      {"Bearer " + std::string(key.size(), '0'), "", 401},
      {"Bearer  " + key, "", 401},
      {"Basic " + key, "", 401},
      {key, "", 401},
  };
  for (const auto& c : shown) {
    RawConnection browser(host_->port());
    std::string head = "GET /api/screen HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!c.authorization.empty()) head += "Authorization: " + c.authorization + "\r\n";
    if (!c.cookie.empty()) head += "Cookie: " + c.cookie + "\r\n";
    ASSERT_TRUE(browser.send(head + "Connection: close\r\n\r\n"));
    const std::string answer = browser.readToEnd();
    EXPECT_EQ(statusOf(answer), c.status) << c.authorization << " | " << c.cookie << "\n"
                                          << answer.substr(0, 300);
    if (c.status == 401) {
      EXPECT_NE(answer.find("WWW-Authenticate: Bearer"), std::string::npos) << answer;
      EXPECT_NE(answer.find(R"("reason":"keyMissing")"), std::string::npos) << answer;
      EXPECT_NE(answer.find(R"("language":"en")"), std::string::npos) << answer;
    }
  }
  // An address with the key in its query is no way in, and is answered as any other: no redirection, no
  // cookie, no echo of the key.
  const struct {
    std::string target;
    int status;
  } addressed[] = {
      {"/?token=" + key, 200},
      {"/?%74oken=" + key, 200},
      {"/dev?token=" + key + "&tokens=2", 200},
      {"/\\evil.example/?token=" + key, 404},
      {"//evil.example/?token=" + key, 404},
      {"/api/screen?token=" + key, 401},
  };
  for (const auto& c : addressed) {
    RawConnection browser(host_->port());
    ASSERT_TRUE(
        browser.send("GET " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    const std::string answer = browser.readToEnd();
    EXPECT_EQ(statusOf(answer), c.status) << c.target << "\n" << answer.substr(0, 300);
    EXPECT_EQ(answer.find("Location:"), std::string::npos) << c.target;
    EXPECT_EQ(answer.find("Set-Cookie:"), std::string::npos) << c.target;
    EXPECT_EQ(answer.find(key), std::string::npos) << c.target;
  }
  // The refusal names the device's language, for the page to say in it what to open.
  auto german = platform::DeviceProfile::current();
  german.language = "de";
  platform::DeviceProfile::setForTesting(german);
  httplib::Client stranger("127.0.0.1", host_->port());
  auto refused = stranger.Get("/api/screen");
  platform::DeviceProfile::resetForTesting();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(json::parse(refused->body)["language"], "de") << refused->body;
}

// Without the key, only the page's own files are served (they hold nothing of the person's), the way back
// from sign-in among them (the page itself, which hands its address on with the key). Every other route
// refuses from the head and closes at once: no byte of a body is read, and none takes any of the memory the
// bodies arriving at once may hold.
TEST_F(WebHostTest, WithoutTheKeyOnlyThePagesOwnFilesAreServed) {
  ConnectionLimits limits;
  limits.maxBodyMemory = 1 << 20;
  limits.idleLimit = std::chrono::minutes(10);
  serveWith(limits);
  showDemo();
  httplib::Client stranger("127.0.0.1", host_->port());
  for (const char* path : {"/", "/dev", "/settings", "/screen.js", "/key.js", "/screen.css",
                           "/images/dot.png", "/redirect?code=abc&state=xyz"}) {
    auto answer = stranger.Get(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 200) << path;
  }
  EXPECT_EQ(stranger.Get("/redirect?code=abc&state=xyz")->body, stranger.Get("/")->body);
  const auto head = [](const std::string& method, const std::string& target, const std::string& type) {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
           "\r\nContent-Length: 600000\r\n\r\n[";
  };
  const std::vector<std::string> refused = {
      "GET /api/screen HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "GET /api/screen?after=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "GET /api/scenes HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "GET /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "GET /outbox/000000000100-0000000000000000.eml HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      head("POST", "/api/input", "application/json"),
      head("POST", "/api/scene", "application/json"),
      head("POST", "/api/settings", "application/json"),
      head("POST", "/api/location", "application/json"),
      head("POST", "/api/application/active", "application/json"),
      head("POST", "/api/camera/picture?request=1", "image/jpeg"),
      head("POST", "/api/incoming-address", "application/json"),
  };
  std::vector<std::unique_ptr<RawConnection>> refusedConnections;
  for (const auto& request : refused) {
    refusedConnections.push_back(std::make_unique<RawConnection>(host_->port()));
    ASSERT_TRUE(refusedConnections.back()->send(request)) << request;
  }
  for (std::size_t i = 0; i < refused.size(); ++i) {
    const std::string answer = refusedConnections[i]->readToEnd();
    EXPECT_EQ(statusOf(answer), 401) << refused[i] << answer.substr(0, 300);
  }
  // The person's body, as large as the bound allows, is taken whole.
  auto input = client_->Post("/api/input", std::string(600000, ' '), "application/json");
  ASSERT_TRUE(input);
  EXPECT_EQ(input->status, 400) << input->body;
}

// Another program on this machine holding every connection it can never locks the person's page out: once
// only the reserved slots are left, each new connection closes the oldest one that has shown no key.
TEST_F(WebHostTest, ConnectionsWithoutTheKeyNeverTakeTheLastSlots) {
  ConnectionLimits limits;
  limits.threads = 1;
  limits.maxConnections = 32;
  limits.reservedConnections = 4;
  limits.headTimeLimit = std::chrono::minutes(10);
  limits.idleLimit = std::chrono::minutes(10);
  limits.untrustedIdleLimit = std::chrono::minutes(10);
  serveWith(limits);
  std::vector<std::unique_ptr<RawConnection>> crowd;
  for (int i = 0; i < 64; ++i) {
    crowd.push_back(std::make_unique<RawConnection>(host_->port()));
    // Half of them keep the connection of a page file open; the rest say nothing.
    if (i % 2 == 0) crowd.back()->send("GET /screen.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }
  client_->set_read_timeout(RawConnection::kReadBound);
  for (int read = 0; read < 4; ++read) {
    auto answer = client_->Get("/api/screen");
    ASSERT_TRUE(answer) << "read " << read;
    EXPECT_EQ(answer->status, 200) << answer->body;
  }
  // The first to come were the first to go.
  EXPECT_EQ(statusOf(crowd.front()->readToEnd()), 200);
  EXPECT_EQ(crowd[1]->readToEnd(), "");
}

// A connection that has shown no key may stay quiet only briefly, whatever the page's own may.
TEST_F(WebHostTest, AQuietConnectionWithoutTheKeyIsClosedSoon) {
  ConnectionLimits limits;
  limits.idleLimit = std::chrono::minutes(10);
  limits.untrustedIdleLimit = std::chrono::seconds(1);
  serveWith(limits);
  RawConnection stranger(host_->port());
  ASSERT_TRUE(stranger.send("GET /screen.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  const std::string answer = stranger.readToEnd();
  EXPECT_EQ(statusOf(answer), 200) << answer.substr(0, 200);
}

TEST_F(WebHostTest, MessagesOfTheOutboxAreListedAndSaved) {
  showDemo();
  EXPECT_EQ(screen()["screen"]["browser"]["outbox"], json::array());
  const auto folders = platform::mail::MailFolders::ofCurrentContainer();
  const auto name = folders.store(platform::mail::MailFolder::outbox, "Subject: waiting\r\n\r\nbody\r\n",
                                  platform::Date{100});
  ASSERT_TRUE(name);
  EXPECT_EQ(screen()["screen"]["browser"]["outbox"], json::array({*name}));

  auto message = client_->Get("/outbox/" + *name);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->status, 200);
  EXPECT_EQ(message->get_header_value("Content-Type"), "message/rfc822");
  EXPECT_EQ(message->get_header_value("Content-Disposition"), "attachment; filename=\"" + *name + "\"");
  EXPECT_EQ(message->body, "Subject: waiting\r\n\r\nbody\r\n");
  for (const char* path :
       {"/outbox/..%2Fdevice.json", "/outbox/000000000100-0000000000000000.eml", "/outbox/"}) {
    EXPECT_EQ(client_->Get(path)->status, 404) << path;
  }
}

// A port in use on 127.0.0.1, or on ::1 (where browsers look first for the host's name), is not taken: the
// person's browser could reach the other program there.
TEST_F(WebHostTest, AHostCannotTakeAPortInUse) {
  WebHost second({"127.0.0.1", host_->port(), {}});
  EXPECT_FALSE(second.start());
  second.stop();

  const int v6 = ::socket(AF_INET6, SOCK_STREAM, 0);
  ASSERT_GE(v6, 0);
  const int on = 1;
  ::setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  if (::bind(v6, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(v6, 4) != 0) {
    ::close(v6);
    GTEST_SKIP() << "this machine has no IPv6 loopback address";
  }
  socklen_t length = sizeof address;
  ::getsockname(v6, reinterpret_cast<sockaddr*>(&address), &length);
  WebHost third({"127.0.0.1", ntohs(address.sin6_port), {}});
  EXPECT_FALSE(third.start());
  third.stop();
  ::close(v6);
}

// A stopped host has answered its pages for good: it says so rather than claim to serve again.
TEST_F(WebHostTest, AStoppedHostDoesNotClaimToServeAgain) {
  host_->stop();
  EXPECT_FALSE(host_->start());
}

}  // namespace
}  // namespace platform::web

namespace platform::web {
namespace {

// On loopback only requests addressed to this start's name, "localhost", 127.0.0.1 or ::1 on the host's port
// are served, the Host field read exactly: a web site whose name is made to point at 127.0.0.1 reads
// nothing. A page of an earlier start's name is told to open the address printed now.
TEST_F(WebHostTest, OnLoopbackOnlyRequestsAddressedToThisHostAreServed) {
  const std::string port = std::to_string(host_->port());
  std::string shouting = siteName();
  std::ranges::transform(shouting, shouting.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  const struct {
    std::string host;
    int status;
  } cases[] = {
      {siteName() + ":" + port, 200},
      {shouting + ":" + port, 200},
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 200},
      {"[::1]:" + port, 200},
      {"127.0.0.1", 200},
      {"127.0.0.1:" + port + "@evil.example", 403},
      {"evil.example@127.0.0.1:" + port, 403},
      {"127.0.0.1:" + port + " evil.example", 403},
      {"127.0.0.1:" + port + ":" + port, 403},
      {"127.0.0.1:1", 403},
      {siteName() + ":1", 403},
      {"127.0.0.2:" + port, 403},
      {"attacker.example:" + port, 403},
      {"127.0.0.1.attacker.example", 403},
      {siteName() + ".attacker.example:" + port, 403},
      {"0" + siteName() + ":" + port, 401},
      {"localhost.localhost:" + port, 401},
  };
  for (const auto& c : cases) {
    auto response = client_->Get("/api/screen", httplib::Headers{{"Host", c.host}});
    ASSERT_TRUE(response) << c.host;
    EXPECT_EQ(response->status, c.status) << c.host << ": " << response->body;
    if (c.status == 401) {
      EXPECT_NE(response->body.find(R"("reason":"keyMissing")"), std::string::npos) << c.host;
    }
  }
}

// Each start has an origin of its own: a new random name under "localhost", with the other loopback address
// held on its port, since browsers try "::1" first for such a name and a program serving there would get
// the page and its key.
TEST_F(WebHostTest, EachStartHasANameOfItsOwnAndHoldsThePortOnBothLoopbackAddresses) {
  const std::string first = siteName();
  EXPECT_TRUE(first.ends_with(".localhost")) << first;
  EXPECT_EQ(first.size(), 20 + std::string(".localhost").size()) << first;
  int v6 = ::socket(AF_INET6, SOCK_STREAM, 0);
  ASSERT_GE(v6, 0);
  const int on = 1;
  ::setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  ::setsockopt(v6, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(static_cast<std::uint16_t>(host_->port()));
  const int bound = ::bind(v6, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int fault = errno;
  ::close(v6);
  if (bound != 0 && fault != EADDRNOTAVAIL) {
    EXPECT_EQ(fault, EADDRINUSE);
  }
  EXPECT_NE(bound, 0) << "another program could serve [::1]:" << host_->port();

  serveWith(ConnectionLimits{});
  EXPECT_NE(siteName(), first);
}

// A browser opening the host by number, as "localhost" or by an earlier start's name (a typed address, the
// sign-in provider sending the person back, an old printed address) is sent on to this start's name with the
// same path and query, where the page keeps its key;
// the key after "#" goes along, as browsers keep it through a redirection. Programs, and the page's own
// requests, are answered where they ask.
TEST_F(WebHostTest, ABrowserOpeningTheHostByNumberIsSentOnToItsName) {
  const std::string port = std::to_string(host_->port());
  const std::string origin = "http://" + siteName() + ":" + port;
  const struct {
    std::string host;
    std::string target;
    std::optional<std::string> sentTo;
  } cases[] = {
      {"127.0.0.1:" + port, "/", origin + "/"},
      {"localhost:" + port, "/dev?x=%20y%0d%0aSet-Cookie:%20a=b", origin + "/dev?x=%20y%0d%0aSet-Cookie:%20a=b"},
      {"127.0.0.1:" + port, "/redirect?code=abc&state=xyz", origin + "/redirect?code=abc&state=xyz"},
      {"[::1]:" + port, "//evil.example/", origin + "//evil.example/"},
      {"0" + siteName() + ":" + port, "/dev", origin + "/dev"},
      {siteName() + ":" + port, "/", std::nullopt},
  };
  for (const auto& c : cases) {
    RawConnection browser(host_->port());
    ASSERT_TRUE(browser.send("GET " + c.target + " HTTP/1.1\r\nHost: " + c.host +
                             "\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Site: cross-site\r\nConnection: close\r\n\r\n"));
    const std::string answer = browser.readToEnd();
    const auto headEnd = answer.find("\r\n\r\n");
    const std::string head = answer.substr(0, headEnd);
    if (c.sentTo) {
      EXPECT_EQ(statusOf(answer), 303) << c.host << c.target;
      EXPECT_NE(head.find("\r\nLocation: " + *c.sentTo + "\r\n"), std::string::npos) << head;
      EXPECT_EQ(head.find("\r\nSet-Cookie"), std::string::npos) << head;
    } else {
      EXPECT_EQ(statusOf(answer), 200) << c.host << c.target;
    }
  }
  EXPECT_EQ(client_->Get("/")->status, 200);
  EXPECT_EQ(client_->Get("/api/screen", httplib::Headers{{"Sec-Fetch-Mode", "cors"}})->status, 200);
}

// Nothing the host serves installs as a service worker: such a worker would stand between the browser and
// whatever serves the port after the host has ended.
TEST_F(WebHostTest, NothingIsServedAsAServiceWorkersScript) {
  for (const char* path : {"/", "/screen.js", "/key.js", "/api/screen", "/images/dot"}) {
    auto response = client_->Get(path, httplib::Headers{{"Service-Worker", "script"}});
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->status, 403) << path;
    EXPECT_EQ(response->get_header_value("Content-Type"), "application/json; charset=utf-8") << path;
    EXPECT_EQ(response->get_header_value("X-Content-Type-Options"), "nosniff") << path;
  }
}

// The address of a tile server as the policy names it.
TEST(PolicySourceTest, AServerOfAnAddressTemplateBecomesAPolicySource) {
  const struct {
    const char* address;
    std::optional<std::string> source;
  } cases[] = {
      {"https://tiles.example/{z}/{x}/{y}.png", "https://tiles.example"},
      {"HTTP://tiles.example:8080/{z}/{x}/{y}.png?key=1", "http://tiles.example:8080"},
      {"https://{s}.tiles.example/{z}/{x}/{y}.png", "https://*.tiles.example"},
      {"http://127.0.0.1:9000", "http://127.0.0.1:9000"},
      {"http://[::1]:9000/{z}", "http://[::1]:9000"},
      {"", std::nullopt},
      {"tiles.example/{z}", std::nullopt},
      {"ftp://tiles.example/{z}", std::nullopt},
      {"https://user@tiles.example/{z}", std::nullopt},
      {"https://tiles.example;script-src *", std::nullopt},
      {"https://tiles.example 'unsafe-inline'/{z}", std::nullopt},
      {"https://tiles.example'/{z}", std::nullopt},
      {"https://*/{z}", std::nullopt},
      {"https://a.*.example/{z}", std::nullopt},
      {"https:///{z}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(policySourceOf(c.address), c.source) << c.address;
}

// A page of another site can make the browser fetch any address (an image, a script, a form), and the
// browser says where the request came from. Only the page itself, or a person typing the address, reaches
// the application's routes; a client that says nothing (a tool, a test) is served as before.
TEST_F(WebHostTest, TheApplicationsRoutesServeOnlyThePageItself) {
  showDemo();
  const struct {
    const char* fetchSite;
    int status;
  } cases[] = {
      {"same-origin", 200},
      {"none", 200},
      {"cross-site", 403},
      // Another port of this machine is the same site, but never the page.
      {"same-site", 403},
      {"elsewhere", 403},
  };
  for (const auto& c : cases) {
    const httplib::Headers headers{{"Sec-Fetch-Site", c.fetchSite}};
    std::vector<httplib::Result> responses;
    responses.push_back(client_->Get("/api/screen", headers));
    responses.push_back(client_->Get("/api/scenes", headers));
    responses.push_back(client_->Get("/api/settings", headers));
    responses.push_back(client_->Post("/api/input", headers, R"({"type": "tap", "view": "nothing"})", "application/json"));
    for (const auto& response : responses) {
      ASSERT_TRUE(response) << c.fetchSite;
      EXPECT_EQ(response->status, c.status) << c.fetchSite << " " << response->body;
      if (c.status == 403) {
        EXPECT_NE(response->body.find("only the application's own page"), std::string::npos);
      }
    }
  }
  // The page, its images and the way back from a sign-in are reached from anywhere.
  const struct {
    const char* path;
    int status;
  } reachable[] = {{"/", 200}, {"/screen.js", 200}, {"/images/dot", 200}, {"/redirect?code=1", 200}};
  for (const auto& r : reachable) {
    auto response = client_->Get(r.path, httplib::Headers{{"Sec-Fetch-Site", "cross-site"}});
    ASSERT_TRUE(response) << r.path;
    EXPECT_EQ(response->status, r.status) << r.path;
  }
}

}  // namespace
}  // namespace platform::web

namespace platform::web {
namespace {

// Notes the application leaving and coming back to the front, in order; call on the main thread.
std::vector<platform::ObserverToken> hearActivity(std::vector<std::string>& heard) {
  auto& center = platform::NotificationCenter::defaultCenter();
  std::vector<platform::ObserverToken> tokens;
  for (const char* name : {ui::kApplicationWillResignActiveNotification, ui::kApplicationDidBecomeActiveNotification})
    tokens.push_back(center.addObserver(name, [&heard](const platform::Notification& n) { heard.push_back(n.name); }));
  return tokens;
}

TEST_F(WebHostTest, TheApplicationsSettingsOpenInThePageAndTheWayBackMakesItActiveAgain) {
  std::vector<std::string> heard;
  auto observers = onMain([&heard] {
    auto tokens = hearActivity(heard);
    ui::Application::shared().openURL(ui::kOpenSettingsURLString);
    return tokens;
  });
  json browser = screen()["screen"]["browser"];
  EXPECT_EQ(browser["pages"], json::parse(R"([{"id": 1, "url": "/settings", "target": "_self", "page": ""}])"));
  EXPECT_EQ(browser["active"], false);
  EXPECT_EQ(heard, std::vector<std::string>{ui::kApplicationWillResignActiveNotification});

  auto page = client_->Get("/settings");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("/settings.js"), std::string::npos);
  json settings = getJson("/api/settings");
  ASSERT_EQ(settings["permissions"].size(), 3u);
  EXPECT_EQ(settings["permissions"][0]["access"], "camera");

  auto changed = post("/api/settings", {{"access", "camera"}, {"answer", "denied"}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200) << changed->body;
  EXPECT_EQ(json::parse(changed->body)["permissions"][0]["answer"], "denied");
  const struct {
    json body;
    int status;
  } faulty[] = {{{{"access", "camera"}, {"answer", "always"}}, 422},
                {{{"access", "camera"}}, 400},
                {{{"access", 3}, {"answer", "denied"}}, 400}};
  for (const auto& c : faulty) {
    auto refused = post("/api/settings", c.body);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, c.status) << c.body.dump() << " " << refused->body;
  }
  EXPECT_EQ(getJson("/api/settings")["permissions"][0]["answer"], "denied");

  auto back = post("/api/application/active", json::object());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->status, 200);
  EXPECT_EQ(screen()["screen"]["browser"]["active"], true);
  EXPECT_EQ(heard, (std::vector<std::string>{ui::kApplicationWillResignActiveNotification,
                                             ui::kApplicationDidBecomeActiveNotification}));
  onMain([&observers] { observers.clear(); });
}

// The person may also reach the settings page by its address, without the application sending them there:
// the application leaves the front all the same, so that it becomes active again on the way back and its
// screens look at their access anew.
TEST_F(WebHostTest, TheSettingsPageReachedByItsAddressTakesTheApplicationOutOfTheFront) {
  std::vector<std::string> heard;
  auto observers = onMain([&heard] { return hearActivity(heard); });
  for (int shown = 0; shown < 2; ++shown) {
    auto away = post("/api/application/inactive", json::object());
    ASSERT_TRUE(away);
    EXPECT_EQ(away->status, 200) << away->body;
    EXPECT_EQ(screen()["screen"]["browser"]["active"], false);
  }
  EXPECT_EQ(heard, std::vector<std::string>{ui::kApplicationWillResignActiveNotification})
      << "a settings page shown again while the application is away changes nothing";
  auto back = post("/api/application/active", json::object());
  ASSERT_TRUE(back);
  EXPECT_EQ(screen()["screen"]["browser"]["active"], true);
  EXPECT_EQ(heard, (std::vector<std::string>{ui::kApplicationWillResignActiveNotification,
                                             ui::kApplicationDidBecomeActiveNotification}));
  onMain([&observers] { observers.clear(); });
}

class WebHostSignInTest : public WebHostTest {};

TEST_F(WebHostSignInTest, OpenedPagesAndTheSignInPageAreOfferedNumberedForAWhile) {
  onMain([] {
    ui::Application::shared().openURL("https://legal.example/imprint");
    platform::auth::SignInHost::shared().pagePresenter()("http://127.0.0.1:9/authorize?state=1",
                                                         platform::auth::WebViewParameters());
  });
  json first = screen();
  EXPECT_EQ(first["screen"]["browser"]["pages"], json::parse(R"([
      {"id": 1, "url": "https://legal.example/imprint", "target": "_blank", "page": ""},
      {"id": 2, "url": "http://127.0.0.1:9/authorize?state=1", "target": "_self", "page": ""}])"))
      << first.dump();
  // A page that asks a moment later still gets them, in the same screen.
  onMain([] { platform::MainQueue::shared().advance(9.0); });
  EXPECT_EQ(screen()["version"], first["version"]);
  onMain([] { platform::MainQueue::shared().advance(1.0); });
  EXPECT_TRUE(screen()["screen"]["browser"]["pages"].empty());
}

TEST_F(WebHostSignInTest, TheRedirectGoesToTheApplicationAndBackToThePage) {
  std::vector<std::string> received;
  host_->stop();
  host_ = std::make_unique<WebHost>(
      WebHostConfiguration{"127.0.0.1", 0, {WEB_TEST_RESOURCES}, [&received](const std::string& url) {
                             received.push_back(url);
                             return true;
                           }});
  ASSERT_TRUE(host_->start());
  client_ = clientWithTheKey();

  EXPECT_EQ(platform::auth::SignInHost::shared().redirectAddress(), host_->url() + "redirect");
  // The page opened at the way back hands its address on with the key; only an address of the way back.
  const struct {
    json body;
    int status;
  } handed[] = {
      {{{"address", "/redirect?code=abc&state=xyz"}}, 200},
      {{{"address", "/redirect/tenant?code=def"}}, 200},
      {{{"address", "/redirection?code=x"}}, 400},
      {{{"address", "//evil.example/redirect?code=x"}}, 400},
      {{{"address", "https://evil.example/redirect"}}, 400},
      {{{"address", 7}}, 400},
      {json::object(), 400},
  };
  for (const auto& c : handed) {
    auto response = post("/api/incoming-address", c.body);
    ASSERT_TRUE(response) << c.body;
    EXPECT_EQ(response->status, c.status) << c.body << response->body;
  }
  EXPECT_EQ(received, (std::vector<std::string>{host_->url() + "redirect?code=abc&state=xyz",
                                                host_->url() + "redirect/tenant?code=def"}));
}

TEST_F(WebHostSignInTest, TheAppleIDQuestionIsAnsweredFromThePage) {
  std::optional<platform::auth::AppleIDCredential> answered;
  bool cancelled = false;
  auto ask = [&] {
    onMain([&] {
      platform::auth::SignInHost::shared().appleIDPresenter()(platform::auth::AppleIDPrompt(
          {platform::auth::AppleIDScope::email},
          [&](platform::auth::AppleIDCredential credential) { answered = credential; },
          [&](const platform::Error&) { cancelled = true; }));
    });
  };
  EXPECT_EQ(post("/api/apple-id", {{"email", "a@b.example"}})->status, 409);

  ask();
  EXPECT_TRUE(screen()["screen"]["browser"]["appleIDPrompt"]);
  EXPECT_EQ(post("/api/apple-id", {{"email", "anna@example.org"}})->status, 200);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->email, "anna@example.org");
  EXPECT_FALSE(answered->user.empty());
  EXPECT_FALSE(screen()["screen"]["browser"]["appleIDPrompt"]);

  ask();
  EXPECT_EQ(post("/api/apple-id", {{"cancel", true}})->status, 200);
  EXPECT_TRUE(cancelled);
}

// An answer the host cannot take is refused as it is and leaves the question waiting for a good one: the
// sign-in neither hears of it nor waits for ever.
TEST_F(WebHostSignInTest, AnAppleIDAnswerThatCannotBeTakenLeavesTheQuestionWaiting) {
  std::optional<platform::auth::AppleIDCredential> answered;
  bool refused = false;
  onMain([&] {
    platform::auth::SignInHost::shared().appleIDPresenter()(platform::auth::AppleIDPrompt(
        {platform::auth::AppleIDScope::email, platform::auth::AppleIDScope::fullName},
        [&](platform::auth::AppleIDCredential credential) { answered = credential; },
        [&](const platform::Error&) { refused = true; }));
  });
  const std::vector<json> unusable = {
      json::object(),
      {{"email", ""}},
      {{"email", 5}},
      {{"email", nullptr}},
      {{"cancel", "yes"}},
      {{"email", "anna@example.org"}, {"givenName", 7}},
      {{"email", "anna@example.org"}, {"familyName", json::array()}},
      json::array(),
  };
  for (const auto& body : unusable) {
    auto response = post("/api/apple-id", body);
    ASSERT_TRUE(response) << body;
    EXPECT_EQ(response->status, 400) << body << " " << response->body;
    EXPECT_TRUE(json::parse(response->body).contains("error")) << response->body;
    EXPECT_TRUE(screen()["screen"]["browser"]["appleIDPrompt"]) << body;
  }
  EXPECT_FALSE(answered);
  EXPECT_FALSE(refused);

  auto response = post("/api/apple-id", {{"email", "anna@example.org"}, {"givenName", "Anna"}});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200) << response->body;
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->email, "anna@example.org");
}

// A small screen of every kind of content the page draws, written out byte for byte as the page is sent it:
// a change in how the description is built must not change a byte of it (key order, number form, escaping
// of markup, quotes and control characters in stored texts).
TEST(ScreenDescriptionTest, WritesASmallScreenByteForByte) {
  auto root = ui::make<ui::View>(ui::Rect(0, 0, 320, 200));
  root->setAccessibilityIdentifier("root");
  root->setBackgroundColor(ui::Color::rgba(0.2, 0.4, 0.6, 1));
  auto label = ui::make<ui::Label>(ui::Rect(10.5, 4, 300, 30));
  ui::AttributedText text{"<b>Plot</b> \"7\" & \\ Bl\u00e4tter\n\t\x01"};
  text.addFont(ui::Font::boldSystem(22), {0, 4}).addForegroundColor(ui::Color::yellow(), {5, 1});
  label->setAttributedText(text);
  label->setAlpha(0.25);
  auto press = std::make_shared<ui::LongPressGestureRecognizer>();
  press->setMinimumPressDuration(0.8);
  label->addGestureRecognizer(press);
  label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>());
  auto field = ui::make<ui::TextField>(ui::Rect(10, 40, 200, 30));
  field->setText("</script><script>alert(1)</script>");
  field->setPlaceholder("E-mail");
  field->setKeyboardType(ui::KeyboardType::emailAddress);
  auto scroller = ui::make<ui::ScrollView>(ui::Rect(0, 80, 320, 120));
  scroller->setContentSize({640, 1e-3});
  scroller->setScrollEnabled(false);
  auto swipe = std::make_shared<ui::SwipeGestureRecognizer>();
  swipe->setDirection(ui::kSwipeLeft | ui::kSwipeUp);
  scroller->addGestureRecognizer(swipe);
  auto hidden = ui::make<ui::View>(ui::Rect(1e20, -3, 1.0 / 3, 2));
  hidden->setHidden(true);
  scroller->addSubview(hidden);
  root->addSubview(label);
  root->addSubview(field);
  root->addSubview(scroller);

  std::string expected =
      R"({"accessibilityIdentifier":"root","alpha":1.0,"backgroundColor":"#336699FF","class":"View","clipsToBounds":false,"frame":[0.0,0.0,320.0,200.0],"gestures":[],"hidden":false,"id":"@root@","kind":"view","layer.borderColor":"#000000FF","layer.borderWidth":0.0,"layer.cornerRadius":0.0,"subviews":[{"adjustsFontSizeToFitWidth":false,"alpha":0.25,"backgroundColor":null,"class":"Label","clipsToBounds":false,"font":{"bold":false,"name":"System","size":17.0},"frame":[10.5,4.0,300.0,30.0],"gestures":[{"kind":"longPress","minimumPressDuration":0.8})"
      R"(,{"kind":"tap"}],"hidden":false,"id":"@label@","kind":"label","layer.borderColor":"#000000FF","layer.borderWidth":0.0,"layer.cornerRadius":0.0,"minimumScaleFactor":0.0,"numberOfLines":1.0,"subviews":[],"tag":0.0,"text":"<b>Plot</b> \"7\" & \\ Blätter\n\t\u0001","textAlignment":"natural","textColor":"#000000FF","textRun.0.font":{"bold":true,"name":"System","size":22.0},"textRun.0.length":4.0,"textRun.0.location":0.0,"textRun.1.color":"#FFFF00FF","textRun.1.length":1.0,"textRun.1.location":5.0,"tintColor":"#007AFFFF","underlineStyle":0.0,"userInteractionEnabled":false})"
      R"(,{"alpha":1.0,"backgroundColor":null,"class":"TextField","clipsToBounds":false,"editing":false,"enabled":true,"font":{"bold":false,"name":"System","size":17.0},"frame":[10.0,40.0,200.0,30.0],"gestures":[],"hidden":false,"highlighted":false,"id":"@field@","inputMode":"email","kind":"textField","layer.borderColor":"#000000FF","layer.borderWidth":0.0,"layer.cornerRadius":0.0,"placeholder":"E-mail","secureTextEntry":false,"selected":false,"subviews":[],"tag":0.0,"text":"</script><script>alert(1)</script>","textAlignment":"natural","textColor":"#000000FF","tintColor":"#007AFFFF","userInteractionEnabled":true})"
      R"(,{"alpha":1.0,"backgroundColor":null,"class":"ScrollView","clipsToBounds":false,"contentOffset":[0.0,0.0],"contentSize":[640.0,0.001],"frame":[0.0,80.0,320.0,120.0],"gestures":[{"directions":["left","up"],"kind":"swipe"}],"hidden":false,"id":"@scroller@","kind":"scrollView","layer.borderColor":"#000000FF","layer.borderWidth":0.0,"layer.cornerRadius":0.0,"maximumZoomScale":1.0,"minimumZoomScale":1.0,"scrollEnabled":false,"subviews":[{"alpha":1.0,"backgroundColor":null,"class":"View","clipsToBounds":false,"frame":[1e+20,-3.0,0.3333333333333333,2.0],"gestures":[],"hidden":true,"id":"@hidden@","kind":"view","layer.borderColor":"#000000FF","layer.borderWidth":0.0,"layer.cornerRadius":0.0,"subviews":[],"tag":0.0,"tintColor":"#007AFFFF","userInteractionEnabled":true}],"tag":0.0,"tintColor":"#007AFFFF","userInteractionEnabled":true,"zoomScale":1.0}],"tag":0.0,"tintColor":"#007AFFFF","userInteractionEnabled":true})";
  for (const auto& [name, view] : std::vector<std::pair<std::string, const ui::View*>>{
           {"root", root.get()}, {"label", label.get()}, {"field", field.get()}, {"scroller", scroller.get()},
           {"hidden", hidden.get()}}) {
    const std::string placeholder = "@" + name + "@";
    expected.replace(expected.find(placeholder), placeholder.size(), view->id());
  }
  EXPECT_EQ(describeView(*root).dump(), expected);
}

TEST(ScreenDescriptionTest, CarriesALabelsAttributeRunsUntilPlainTextReplacesThem) {
  auto label = ui::make<ui::Label>(ui::Rect(0, 0, 300, 30));
  ui::AttributedText text{"Fern Tilt"};
  text.addFont(ui::Font::boldSystem(22), {0, 4}).addForegroundColor(ui::Color::yellow(), {5, 1});
  label->setAttributedText(text);

  json described = describeView(*label);
  EXPECT_EQ(described["text"], "Fern Tilt");
  EXPECT_EQ(described["textRun.0.location"], 0);
  EXPECT_EQ(described["textRun.0.length"], 4);
  EXPECT_EQ(described["textRun.0.font"], json({{"name", "System"}, {"size", 22}, {"bold", true}}));
  EXPECT_FALSE(described.contains("textRun.0.color"));
  EXPECT_EQ(described["textRun.1.location"], 5);
  EXPECT_EQ(described["textRun.1.color"], "#FFFF00FF");
  EXPECT_FALSE(described.contains("textRun.2.location"));

  label->setText("Plots");
  EXPECT_FALSE(describeView(*label).contains("textRun.0.location"));
}

}  // namespace
}  // namespace platform::web

namespace platform::web {
namespace {

// A photo in an image view reaches the page by its address while the view shows it. The address is
// unguessable and handed out only in the screen, so that an image element of the page (which shows no key)
// can fetch it, and nobody else can.
TEST_F(WebHostTest, ImagesInMemoryAreServedByAddressNeverInlined) {
  auto demo = showDemo();
  const std::string address = onMain([demo] {
    auto view = ui::make<ui::ImageView>(ui::Rect(400, 200, 64, 48));
    view->setAccessibilityIdentifier("photo");
    view->setImage(platform::media::testPatternImage(64, 48).content());
    demo->view().addSubview(view);
    return view->image()->address();
  });
  auto reply = screen();
  EXPECT_EQ(find(reply, "photo").view["imageURL"], address);
  EXPECT_EQ(reply.dump().find("\"image\":\"/9j"), std::string::npos);
  httplib::Client imageElement("127.0.0.1", host_->port());
  const std::string name = address.substr(address.rfind('/') + 1);
  const std::string number = name.substr(0, name.find('-'));
  EXPECT_GE(name.size() - number.size(), 33u) << "128 random bits beside the number: " << address;
  for (const std::string& guess :
       {"/memory-images/" + number, "/memory-images/" + number + "-",
        "/memory-images/" + number + "-" + std::string(32, '0'), address.substr(0, address.size() - 1)})
    EXPECT_EQ(imageElement.Get(guess)->status, 404) << guess;
  auto image = imageElement.Get(address);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->status, 200);
  EXPECT_EQ(image->get_header_value("Content-Type"), "image/jpeg");
  auto decoded = platform::media::Image::fromData(
      std::span(reinterpret_cast<const std::uint8_t*>(image->body.data()), image->body.size()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixelWidth(), 64);

  onMain([demo] {
    if (auto* photo = ui::TestDriver().findByAccessibilityId("photo")) photo->removeFromSuperview();
    return true;
  });
  EXPECT_EQ(client_->Get(address)->status, 404);
  EXPECT_EQ(client_->Get("/memory-images/999999999")->status, 404);
}

class PictureCatcher : public platform::media::CapturePhotoCaptureDelegate {
 public:
  void photoOutputDidFinishProcessingPhoto(platform::media::CapturePhotoOutput&,
                                           const platform::media::CapturePhoto& photo,
                                           const std::optional<platform::Error>&) override {
    std::lock_guard lock(mutex);
    photos.push_back(photo.fileDataRepresentation());
  }
  std::vector<std::optional<platform::media::Bytes>> taken() {
    std::lock_guard lock(mutex);
    return photos;
  }
  std::mutex mutex;
  std::vector<std::optional<platform::media::Bytes>> photos;
};

// The camera of the page: a picture the camera asks for appears in the screen as a request under an id
// nobody can guess, and only a whole JPEG of bounded size answers it. A refused picture answers the
// request with none, so the camera's shutter takes the next one.
class WebHostCameraTest : public WebHostTest {
 protected:
  WebHostCameraTest() {
    auto profile = platform::DeviceProfile::forTestContainer();
    profile.cameraSource = "browser";
    platform::DeviceProfile::setForTesting(profile);
    session_->addInput(platform::media::CaptureDeviceInput::make(
        platform::media::CaptureDevice::defaultDevice(platform::media::MediaType::video), nullptr));
    session_->addOutput(output_);
    session_->startRunning();
  }

  // The shutter: the camera asks the page for a picture. The address the page answers at.
  std::string takePicture() {
    onMain([&] {
      output_->capturePhoto({}, catcher_);
      return true;
    });
    const json request = screen()["screen"]["browser"]["cameraPicture"];
    if (!request.is_object()) throw std::runtime_error("no picture request in the screen");
    ids_.push_back(request["id"].get<std::string>());
    return "/api/camera/picture?request=" + ids_.back();
  }

  std::vector<std::optional<platform::media::Bytes>> taken() {
    platform::media::CaptureSession::captureQueue().waitUntilIdle();
    return catcher_->taken();
  }

  std::shared_ptr<PictureCatcher> catcher_ = std::make_shared<PictureCatcher>();
  std::shared_ptr<platform::media::CaptureSession> session_ = platform::media::CaptureSession::make();
  std::shared_ptr<platform::media::CapturePhotoOutput> output_ =
      std::make_shared<platform::media::CapturePhotoOutput>();
  std::vector<std::string> ids_;
};

std::string jpegOf(int width, int height) {
  auto bytes = *platform::media::testPatternImage(width, height).jpegData(0.8);
  return std::string(bytes.begin(), bytes.end());
}

std::string asText(const platform::media::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The same JPEG with a header that claims another size (its start-of-frame marker rewritten).
std::string claimingSize(std::string jpeg, int width, int height) {
  const auto frame = jpeg.find("\xFF\xC0");
  if (frame == std::string::npos) throw std::runtime_error("no start-of-frame marker");
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xFF);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

TEST_F(WebHostCameraTest, TheCamerasPictureComesFromThePageAsACheckedJpeg) {
  EXPECT_TRUE(screen()["screen"]["browser"]["cameraPicture"].is_null());
  const std::string address = takePicture();
  EXPECT_EQ(screen()["screen"]["browser"]["cameraPicture"]["filePicker"], false);
  const std::string jpeg = jpegOf(320, 240);
  struct Case {
    std::string path;
    std::string body;
    std::string type;
    int status;
  };
  // Refusals that leave the request waiting: they are not answers to it.
  const std::vector<Case> refused = {
      {address, jpeg, "image/png", 415},
      {address + "&cancel", "", "text/plain", 415},
      {"/api/camera/picture?request=1", jpeg, "image/jpeg", 409},
      {"/api/camera/picture", jpeg, "image/jpeg", 400},
  };
  for (const auto& c : refused) {
    auto response = client_->Post(c.path, c.body, c.type);
    ASSERT_TRUE(response) << c.path;
    EXPECT_EQ(response->status, c.status) << c.path << " " << c.type << " " << c.body.size();
  }
  // A picture beyond the cap is refused by its length, before it is read.
  RawConnection tooLarge(host_->port());
  ASSERT_TRUE(tooLarge.send(withKey("POST " + address +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/jpeg\r\n"
                                    "Content-Length: " +
                                    std::to_string(13 << 20) + "\r\n\r\n")));
  const std::string refusal = tooLarge.readToEnd();
  EXPECT_EQ(statusOf(refusal), 413) << refusal;
  EXPECT_NE(refusal.find(R"("reason":"pictureTooLarge")"), std::string::npos) << refusal;
  // A picture nobody asked for is refused from its head too: none of its body is ever sent here, and the
  // answer comes all the same.
  RawConnection unasked(host_->port());
  ASSERT_TRUE(unasked.send(withKey("POST /api/camera/picture?request=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Type: image/jpeg\r\nContent-Length: 100000\r\n\r\n")));
  const std::string unaskedRefusal = unasked.readToEnd();
  EXPECT_EQ(statusOf(unaskedRefusal), 409) << unaskedRefusal;
  EXPECT_TRUE(taken().empty());
  EXPECT_FALSE(screen()["screen"]["browser"]["cameraPicture"].is_null());

  auto accepted = client_->Post(address, jpeg, "image/jpeg");
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->status, 200) << accepted->body;
  ASSERT_EQ(taken().size(), 1u);
  auto photo = platform::media::Image::decodeJPEG(*taken()[0]);
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->pixelWidth(), 320);
  EXPECT_TRUE(screen()["screen"]["browser"]["cameraPicture"].is_null());
  // Answered once: the same request cannot be answered again.
  EXPECT_EQ(client_->Post(address, jpeg, "image/jpeg")->status, 409);

  // The next request has an id of its own that no one could have guessed from the last.
  takePicture();
  EXPECT_NE(ids_[1], ids_[0]);
  EXPECT_GE(ids_[1].size(), 32u);
}

TEST_F(WebHostCameraTest, ADamagedOrHugePictureIsRefusedAndTheShutterTakesTheNextOne) {
  const std::string jpeg = jpegOf(640, 480);
  // The page says why in the device's language: the answer names the reason and its figures as well.
  struct Case {
    std::string name;
    std::string body;
    std::string message;
    std::string reason;
    json fillings;
  };
  const std::vector<Case> cases = {
      {"not a picture", "not a picture", "not a JPEG image", "pictureNotJPEG", json::array()},
      {"cut off", jpeg.substr(0, jpeg.size() / 2), "damaged or cut off", "pictureDamaged", json::array()},
      // A small file whose header claims some 120 megapixels: refused before it is decoded.
      {"claiming to be huge", claimingSize(jpeg, 10950, 10950), "megapixels", "pictureTooManyPixels",
       json::array({"119", std::to_string(platform::media::Image::kMaxDecodedPixels / 1'000'000)})},
      // Sound, but in so many scans that a picture of a camera's size would take minutes to decode.
      {"in hundreds of scans", asText(progressiveJPEGOfScans(704)), "scans", "pictureTooManyScans",
       json::array({std::to_string(platform::media::Image::kMaxJPEGScans)})},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    auto response = client_->Post(takePicture(), c.body, "image/jpeg");
    ASSERT_TRUE(response) << c.name;
    EXPECT_EQ(response->status, 422) << c.name;
    const json answer = json::parse(response->body);
    EXPECT_NE(answer["error"].get<std::string>().find(c.message), std::string::npos)
        << c.name << ": " << response->body;
    EXPECT_EQ(answer.value("reason", ""), c.reason) << c.name;
    EXPECT_EQ(answer.value("fillings", json::array()), c.fillings) << c.name;
    // The camera got no picture and waits no more.
    ASSERT_EQ(taken().size(), i + 1) << c.name;
    EXPECT_FALSE(taken().back().has_value()) << c.name;
    EXPECT_TRUE(screen()["screen"]["browser"]["cameraPicture"].is_null()) << c.name;
  }
  // A picture whose header claims no more than it holds is taken.
  EXPECT_EQ(client_->Post(takePicture(), jpeg, "image/jpeg")->status, 200);
  ASSERT_TRUE(taken().back().has_value());
}

// A tap beside every view, from the page of that name, as raw bytes (a name no HTTP library would send),
// on a connection that closes after its answer.
std::string rawTapRequest(const std::string& page) {
  const std::string tap = json{{"type", "tap"}, {"point", {1, 1}}}.dump();
  return "POST /api/input HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Page: " + page +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(tap.size()) +
         "\r\nConnection: close\r\n\r\n" + tap;
}

// A page name that is no text (sent by a program, never by the page) is bad input: refused, whatever the
// screen asks of the page in the moment, and no later read of the screen fails for it.
TEST_F(WebHostCameraTest, APageNameThatIsNoTextIsRefusedAndLeavesTheScreenReadable) {
  showDemo();
  takePicture();
  const auto version = screen()["version"].get<std::uint64_t>();
  const struct {
    std::string what;
    std::string request;
  } cases[] = {
      {"a tap", rawTapRequest("\xff")},
      {"a wait for the next screen",
       "GET /api/screen?after=" + std::to_string(version) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Page: in\xc3\r\nConnection: close\r\n\r\n"},
  };
  for (const auto& c : cases) {
    RawConnection connection(host_->port());
    ASSERT_TRUE(connection.send(withKey(c.request))) << c.what;
    const std::string answer = connection.readToEnd();
    EXPECT_EQ(statusOf(answer), 400) << c.what << ": " << answer;
    for (const std::string path : {"/api/screen", "/api/screen?after=0"}) {
      auto read = client_->Get(path);
      ASSERT_TRUE(read) << c.what << " " << path;
      EXPECT_EQ(read->status, 200) << c.what << " " << path << ": " << read->body;
    }
  }
  EXPECT_TRUE(screen()["screen"]["browser"]["cameraPicture"].is_object());
}

// Many pages open at once. Every wait is bounded by kAnswerBound: a request not answered within it fails
// the test (it is a bound on hanging, not a measure of speed).
class WebHostLoadTest : public WebHostTest {
 protected:
  static constexpr std::size_t kWaitingPages = 64;
  static constexpr std::chrono::seconds kAnswerBound{30};

  WebHostLoadTest() {
    client_->set_read_timeout(kAnswerBound);
    client_->set_connection_timeout(kAnswerBound);
  }

  // A page waiting for the screen after `version`, as its long poll does, on a connection of its own.
  std::future<json> waitingPage(std::uint64_t version, std::string name = "") {
    return std::async(std::launch::async, [page = pageClient(), version, name]() mutable {
      page.set_read_timeout(kAnswerBound);
      httplib::Headers headers;
      if (!name.empty()) headers.emplace("X-Page", name);
      auto response = page.Get("/api/screen?after=" + std::to_string(version), headers);
      if (!response) throw std::runtime_error("a waiting page got no answer");
      return json::parse(response->body);
    });
  }

  std::vector<std::future<json>> waitingPages(std::size_t count, std::uint64_t version) {
    std::vector<std::future<json>> pages;
    for (std::size_t i = 0; i < count; ++i) pages.push_back(waitingPage(version));
    return pages;
  }

  // Until the host counts `count` waiting pages (each page's thread has to reach it first).
  void untilPagesWait(std::size_t count) {
    waitUntil([this, count] { return host_->waitingPageCount() >= count; }, std::to_string(count) + " pages wait");
  }
};

TEST_F(WebHostLoadTest, WaitingPagesNeverHoldUpInputAndAllGetTheNewScreen) {
  auto demo = showDemo();
  const auto version = screen()["version"].get<std::uint64_t>();
  auto pages = waitingPages(kWaitingPages, version);
  untilPagesWait(kWaitingPages);

  json tapped = tapOn("toggle");
  EXPECT_EQ(tapped["result"]["handled"], true);
  EXPECT_EQ(find(tapped, "toggle").view["on"], true);
  EXPECT_TRUE(onMain([demo] { return demo->toggle->isOn(); }));
  json read = screen();
  EXPECT_EQ(find(read, "toggle").view["on"], true);
  EXPECT_EQ(read["version"], tapped["version"]);
  EXPECT_FALSE(getJson("/api/scenes").empty());

  // Every open page shows the same live screen: the one the tap answered with.
  for (auto& page : pages) {
    json answer = page.get();
    EXPECT_EQ(answer["version"], tapped["version"]);
    EXPECT_EQ(answer["instance"], tapped["instance"]);
    EXPECT_EQ(answer["screen"], tapped["screen"]);
    EXPECT_FALSE(answer.contains("crowdedOut"));
  }
}

// Taps that wait for a busy main queue hold their sockets, not the server's threads: meanwhile another page
// follows the screen and the page's files come, and once the queue is free every tap is answered.
TEST_F(WebHostLoadTest, TapsWaitingForABusyMainQueueHoldNoServerThread) {
  showDemo();
  const auto version = screen()["version"].get<std::uint64_t>();
  constexpr std::size_t kTaps = 200;
  MainQueueHold hold;
  std::vector<std::unique_ptr<RawConnection>> taps;
  for (std::size_t i = 0; i < kTaps; ++i) {
    taps.push_back(std::make_unique<RawConnection>(host_->port()));
    ASSERT_TRUE(taps.back()->send(withKey(rawTapRequest("busy"))));
  }
  waitUntil([] { return platform::MainQueue::shared().pendingTaskCount() >= kTaps; },
            "every tap waits for the main queue", std::chrono::seconds(10));

  auto following = client_->Get("/api/screen?after=" + std::to_string(version - 1), {{"X-Page", "another"}});
  ASSERT_TRUE(following);
  EXPECT_EQ(following->status, 200);
  EXPECT_EQ(json::parse(following->body)["version"], version);
  for (const char* file : {"/", "/screen.js", "/screen.css"}) {
    auto response = client_->Get(file);
    ASSERT_TRUE(response) << file;
    EXPECT_EQ(response->status, 200) << file;
  }

  hold.letGo();
  for (auto& connection : taps) {
    const std::string answer = connection->readToEnd();
    EXPECT_EQ(statusOf(answer), 200) << answer;
  }
}

TEST_F(WebHostLoadTest, BeyondTheBoundTheLongestWaitingPageIsAnsweredWithTheScreenAsItIs) {
  showDemo();
  const auto version = screen()["version"].get<std::uint64_t>();
  auto longestWaiting = waitingPage(version);
  untilPagesWait(1);
  auto pages = waitingPages(kWaitingPages - 1, version);
  untilPagesWait(kWaitingPages);

  pages.push_back(waitingPage(version));
  json crowdedOut = longestWaiting.get();
  EXPECT_EQ(crowdedOut["crowdedOut"], true);
  EXPECT_EQ(crowdedOut["version"], version);
  EXPECT_TRUE(findIn(crowdedOut["screen"]["window"], "toggle", 0, 0));
  EXPECT_EQ(host_->waitingPageCount(), kWaitingPages);

  // The newcomer waits with the others; the next change answers them all.
  json tapped = tapOn("toggle");
  for (auto& page : pages) EXPECT_EQ(page.get()["version"], tapped["version"]);
  EXPECT_EQ(host_->waitingPageCount(), 0u);
}

TEST_F(WebHostLoadTest, ThePageThePersonTouchesKeepsItsPlaceHoweverManyOthersWait) {
  showDemo();
  auto touched = client_->Post("/api/input", httplib::Headers{{"X-Page", "in-hand"}},
                               json{{"type", "tap"}, {"point", {1, 1}}}.dump(), "application/json");
  ASSERT_TRUE(touched);
  const auto version = json::parse(touched->body)["version"].get<std::uint64_t>();
  auto inHand = waitingPage(version, "in-hand");
  untilPagesWait(1);
  // One more than the host keeps: one of the others makes room.
  auto others = waitingPages(kWaitingPages, version);
  waitUntil(
      [&] {
        return std::ranges::any_of(
            others, [](auto& page) { return page.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
      },
      "one of the others makes room");
  untilPagesWait(kWaitingPages);

  json tapped = tapOn("toggle");
  json answer = inHand.get();
  EXPECT_FALSE(answer.contains("crowdedOut"));
  EXPECT_EQ(answer["version"], tapped["version"]);
  std::size_t crowdedOut = 0;
  for (auto& page : others) crowdedOut += page.get().contains("crowdedOut") ? 1 : 0;
  EXPECT_EQ(crowdedOut, 1u);
}

TEST_F(WebHostLoadTest, APageBehindSeesEachScreenInTurnAndFarBehindTheLatest) {
  auto demo = showDemo();
  const auto first = screen()["version"].get<std::uint64_t>();
  auto retitle = [&](const std::string& text) {
    onMain([demo, text] { demo->title->setText(text); });
    screen();
  };
  for (const char* title : {"A", "B", "C"}) retitle(title);
  std::vector<std::string> seen;
  for (auto version = first; seen.size() < 3;) {
    json next = getJson("/api/screen?after=" + std::to_string(version));
    seen.push_back(find(next, "title").view["text"]);
    version = next["version"];
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "C"}));

  for (int plot = 1; plot <= 20; ++plot) retitle("Plot " + std::to_string(plot));
  EXPECT_EQ(find(getJson("/api/screen?after=" + std::to_string(first)), "title").view["text"], "Plot 20");
}

TEST_F(WebHostLoadTest, WhatTheApplicationOpensGoesToThePageTheInputCameFrom) {
  showDemo();
  auto tapFrom = [this](const std::string& page) {
    auto response = client_->Post("/api/input", httplib::Headers{{"X-Page", page}},
                                  json{{"type", "tap"}, {"point", {1, 1}}}.dump(), "application/json");
    ASSERT_TRUE(response);
    ASSERT_EQ(response->status, 200) << response->body;
  };
  auto openFromTheLastPage = [this](const std::string& url) {
    onMain([url] { ui::Application::shared().openURL(url); });
    return screen()["screen"]["browser"];
  };
  tapFrom("laptop");
  openFromTheLastPage("https://legal.example/imprint");
  tapFrom("tablet");
  json browser = openFromTheLastPage("https://legal.example/privacy");
  ASSERT_EQ(browser["pages"].size(), 2u);
  EXPECT_EQ(browser["pages"][0]["page"], "laptop");
  EXPECT_EQ(browser["pages"][1]["page"], "tablet");
  EXPECT_FALSE(browser.contains("page")) << "no Apple ID question waits";
}

}  // namespace
}  // namespace platform::web

namespace platform::web {
namespace {

using platform::location::LocationManager;

class WebHostDevicesTest : public WebHostTest {
 protected:
  WebHostDevicesTest() {
    platform::DeviceProfile profile;
    profile.locationFromBrowser = true;
    platform::DeviceProfile::setForTesting(profile);
    onMain([] {
      platform::location::resetForTesting();
      platform::ui::Pasteboard::general().resetForTesting();
      return true;
    });
  }
  ~WebHostDevicesTest() override {
    onMain([] {
      platform::location::resetForTesting();
      platform::ui::Pasteboard::general().resetForTesting();
      return true;
    });
  }

  json browser() { return screen()["screen"]["browser"]; }
};

// The location question is drawn in the device and answered there by a tap, as the camera's is; then the
// page sends the browser's position.
TEST_F(WebHostDevicesTest, TheLocationQuestionIsAnsweredInTheDeviceAndThePageSendsThePosition) {
  showDemo();
  onMain([] {
    LocationManager().requestWhenInUseAuthorization();
    return true;
  });
  ASSERT_TRUE(isOnScreen("systemPrompt.allow"));
  EXPECT_EQ(browser()["wantsPosition"], false) << "no position before the permission";

  EXPECT_EQ(tapOn("systemPrompt.allow")["result"]["handled"], true);
  EXPECT_FALSE(isOnScreen("systemPrompt"));
  EXPECT_EQ(browser()["wantsPosition"], true);
  EXPECT_EQ(onMain([] { return LocationManager::authorizationStatus(); }),
            platform::location::AuthorizationStatus::authorizedWhenInUse);

  struct Case {
    json body;
    int status;
  };
  for (const Case& c :
       {Case{{{"latitude", 91}, {"longitude", 0}}, 400}, Case{{{"latitude", "48"}, {"longitude", 0}}, 400},
        Case{{{"latitude", 48.1}}, 400}, Case{{{"latitude", 48.1}, {"longitude", 11.5}}, 200}}) {
    auto sent = post("/api/location", c.body);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, c.status) << c.body.dump();
  }
  auto here = onMain([] { return LocationManager().location(); });
  ASSERT_TRUE(here);
  EXPECT_EQ(here->coordinate, (platform::location::Coordinate2D{48.1, 11.5}));
}

// A file saved to Files is said under the device, so the person sees that it was saved; the line belongs
// to the moment: every page that asks then says it, and it goes with the next input or a few seconds on.
TEST_F(WebHostDevicesTest, ALineOfTheMomentLastsUntilTheNextInputOrAFewSeconds) {
  showDemo();
  const json saved = json::parse(R"([{"reason": "savedToFiles", "fillings": ["Trial locations.txt"]}])");
  const auto save = [this] {
    onMain([] {
      platform::ui::SavedToFiles::shared().note("/container/Documents/Trial locations.txt");
      return true;
    });
  };
  save();
  EXPECT_EQ(browser()["moment"], saved);
  EXPECT_EQ(browser()["moment"], saved) << "said to every page that asks in the moment";
  input({{"type", "tap"}, {"point", {1, 1}}});
  EXPECT_EQ(browser()["moment"], json::array()) << "the next input ends it";

  save();
  json said = screen();
  EXPECT_EQ(said["screen"]["browser"]["moment"], saved);
  onMain([] { platform::MainQueue::shared().advance(kMomentSeconds - 0.5); });
  EXPECT_EQ(browser()["moment"], saved);
  // A page waiting for the next screen is answered when the moment is over.
  const auto shown = said["version"].get<std::uint64_t>();
  auto waiting = std::async(std::launch::async,
                            [this, shown] { return getJson("/api/screen?after=" + std::to_string(shown)); });
  onMain([] { platform::MainQueue::shared().advance(1.0); });
  json after = waiting.get();
  EXPECT_GT(after["version"].get<std::uint64_t>(), shown);
  EXPECT_EQ(after["screen"]["browser"]["moment"], json::array());
}

// A message that did not go is said under the device with why, in the page's words for the reason; the
// console alone told it before.
TEST_F(WebHostDevicesTest, AMailThatDidNotGoIsSaidForTheMomentWithItsReason) {
  ftq::testing::ScriptedSMTPServer startTLSRefused({.extensions = {"STARTTLS"}, .startTLSReply = "454 4.7.0 TLS not available"});
  ftq::testing::ScriptedSMTPServer plain;
  struct Case {
    std::string server;
    std::string recipient;
    json said;
  };
  const std::vector<Case> cases = {
      {"smtp://127.0.0.1:1", "office@example.org",  // nobody listens there
       json::parse(R"([{"reason": "mailNotSentUnreachable", "fillings": []}])")},
      {startTLSRefused.url(), "office@example.org",
       json::parse(R"([{"reason": "mailNotSentSecureRefused", "fillings": ["454"]}])")},
      {plain.url(), "j\u00F6rg@example.org",
       json::parse(R"([{"reason": "mailNotSentAddress", "fillings": ["j\u00F6rg@example.org"]}])")},
  };
  showDemo();
  const auto folders = platform::mail::MailFolders::ofCurrentContainer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    for (const auto& name : folders.list(platform::mail::MailFolder::outbox))
      std::filesystem::remove(folders.directory(platform::mail::MailFolder::outbox) / name);
    platform::mail::OutgoingMessage message;
    message.from = {"field.tester@example.org", ""};
    message.toRecipients = {c.recipient};
    message.subject = "Trial T1";
    ASSERT_TRUE(folders.store(platform::mail::MailFolder::outbox, platform::mail::writeMessage(message), Date{100}));
    platform::mail::OutboxCourier::shared().deliverInBackground(
        folders, platform::MailAccount{"field.tester@example.org", "", c.server});
    platform::mail::OutboxCourier::shared().waitUntilIdle();
    onMain([] { return true; });  // after the courier's report, which is on the main queue before it
    EXPECT_EQ(browser()["moment"], c.said);
    EXPECT_EQ(browser()["outbox"].size(), 1u) << "the message waits for the next try";
    input({{"type", "tap"}, {"point", {1, 1}}});
    EXPECT_EQ(browser()["moment"], json::array());
  }
}

// The host's work waiting for a busy main queue when the host stops: stop returns without it (a reader's
// description waits too) however many requests waited and were answered before; none of the work runs later,
// neither on the screens nor against the host that is gone by then (taps alone are all that refer to it).
TEST_F(WebHostTest, WorkWaitingForTheMainQueueNeverRunsOnceTheHostHasStopped) {
  struct Case {
    std::string what;
    bool withReader;
  };
  for (const Case& c : {Case{"a tap and a reader", true}, Case{"taps alone", false}}) {
    SCOPED_TRACE(c.what);
    auto demo = showDemo();
    const auto point = find(screen(), "title").center();
    for (int read = 0; read < 50; ++read) ASSERT_EQ(client_->Get("/api/screen")->status, 200);
    MainQueueHold hold;
    const auto tapAsync = [this, point] {
      return std::async(std::launch::async, [this, point] {
        auto client = pageClient();
        return client.Post("/api/input", json{{"type", "tap"}, {"point", point}}.dump(), "application/json");
      });
    };
    std::vector<std::future<httplib::Result>> answers;
    answers.push_back(tapAsync());
    answers.push_back(c.withReader
                          ? std::async(std::launch::async, [this] { return pageClient().Get("/api/screen"); })
                          : tapAsync());
    waitUntil([] { return platform::MainQueue::shared().pendingTaskCount() >= 2; },
              "the requests wait for the main queue");
    std::atomic<bool> stopped = false;
    std::thread stopping([this, &stopped] {
      host_->stop();
      stopped = true;
    });
    bool stopReturned = true;
    try {
      waitUntil([&] { return stopped.load(); }, "the host stops while the main queue is busy");
    } catch (const std::runtime_error& stuck) {
      stopReturned = false;
      ADD_FAILURE() << stuck.what();
    }
    if (stopReturned) host_.reset();
    hold.letGo();
    stopping.join();
    // Answered 503, or its connection closed, as the server stops.
    for (auto& answer : answers) {
      auto result = answer.get();
      if (result) {
        EXPECT_EQ(result->status, 503) << result->body;
      }
    }
    onMain([] { return true; });  // whatever was queued has had its turn
    EXPECT_TRUE(demo->touches.empty()) << "a tap ran after the host stopped";
    // A host again, for the next case and for the fixture to end.
    host_ = std::make_unique<WebHost>(WebHostConfiguration{"127.0.0.1", 0, {WEB_TEST_RESOURCES}});
    ASSERT_TRUE(host_->start());
    client_ = clientWithTheKey();
  }
}

// A client that leaves before its answer is ready costs nothing: the late answer is dropped, again and again,
// and the host serves on.
TEST_F(WebHostTest, ALateAnswerAfterTheClientLeftIsDropped) {
  showDemo();
  const auto point = find(screen(), "title").center();
  for (int round = 0; round < 20; ++round) {
    MainQueueHold hold;
    {
      RawConnection leaving(host_->port());
      const std::string body = json{{"type", "tap"}, {"point", point}}.dump();
      ASSERT_TRUE(leaving.send(withKey("POST /api/input HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                       "application/json\r\nContent-Length: " +
                                       std::to_string(body.size()) + "\r\n\r\n" + body)));
      RawConnection reading(host_->port());
      ASSERT_TRUE(reading.send(withKey("GET /api/screen HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
      waitUntil([] { return platform::MainQueue::shared().pendingTaskCount() >= 2; },
                "the tap and the reader wait for the main queue");
    }
    hold.letGo();
    onMain([] { return true; });
  }
  auto answer = client_->Get("/api/screen");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

// A host tells its page only what happens while it serves: a file saved or a text copied before it started
// (under an earlier host of the process) is not said.
TEST_F(WebHostDevicesTest, WhatWasSavedOrCopiedBeforeTheHostStartedIsNotSaid) {
  onMain([] {
    platform::ui::SavedToFiles::shared().note("Earlier.txt");
    platform::ui::Pasteboard::general().setString("earlier");
    return true;
  });
  serveWith({});
  showDemo();
  const json said = browser();
  EXPECT_EQ(said["moment"], json::array());
  EXPECT_FALSE(said.contains("clipboard")) << said.dump();
}

TEST_F(WebHostDevicesTest, CopiedTextGoesToThePageOnceAndTheMapLibraryIsServed) {
  showDemo();
  onMain([] {
    platform::ui::Pasteboard::general().setString("Trial\nhttp://maps/?q=1,2\n");
    return true;
  });
  EXPECT_EQ(browser()["clipboard"], "Trial\nhttp://maps/?q=1,2\n");
  EXPECT_FALSE(browser().contains("clipboard")) << "handed over once";

  for (const char* path :
       {"/leaflet/../../../etc/passwd", "/leaflet/leaflet.esm.js", "/leaflet/images/x.svg"}) {
    auto refused = client_->Get(path);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404) << path;
  }
  if (std::filesystem::exists("/usr/share/javascript/leaflet/leaflet.js")) {
    auto library = client_->Get("/leaflet/leaflet.js");
    ASSERT_TRUE(library);
    EXPECT_EQ(library->status, 200);
    EXPECT_EQ(library->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  }
}

}  // namespace
}  // namespace platform::web

namespace platform::web {
namespace {

constexpr const char* kTap = R"({"type": "tap", "point": [1, 1]})";

TEST_F(WebHostTest, SlowAndIdleConnectionsHoldUpNoTap) {
  ConnectionLimits limits;
  limits.threads = 1;
  limits.headTimeLimit = std::chrono::minutes(10);
  limits.idleLimit = std::chrono::minutes(10);
  limits.untrustedIdleLimit = std::chrono::minutes(10);
  serveWith(limits);
  showDemo();
  std::vector<std::unique_ptr<RawConnection>> crowd;
  for (int i = 0; i < 40; ++i) {
    crowd.push_back(std::make_unique<RawConnection>(host_->port()));
    // Half of them start a head and never end it; the rest say nothing.
    if (i % 2 == 0) crowd.back()->send("POST /api/input HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: 1");
  }
  client_->set_read_timeout(RawConnection::kReadBound);
  for (int tap = 0; tap < 8; ++tap) {
    auto answer = client_->Post("/api/input", kTap, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
  }
}

// Requests whose bodies trickle in, on every route that takes one, hold up no tap either: a body is taken
// as it arrives, holding no thread.
TEST_F(WebHostTest, SlowBodiesHoldUpNoTap) {
  ConnectionLimits limits;
  limits.threads = 1;
  limits.headTimeLimit = std::chrono::minutes(10);
  limits.idleLimit = std::chrono::minutes(10);
  limits.bodyTimeLimit = std::chrono::minutes(10);
  serveWith(limits);
  showDemo();
  const std::vector<std::string> slowStarts = {
      "POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 60\r\n\r\n"
      R"({"access": "cam)",
      "POST /api/input HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n",
      "POST /api/input HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 900000\r\n\r\n[",
      "POST /api/input HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n10\r\n{\"ty",
  };
  std::vector<std::unique_ptr<RawConnection>> crowd;
  for (int i = 0; i < 30; ++i) {
    crowd.push_back(std::make_unique<RawConnection>(host_->port()));
    ASSERT_TRUE(crowd.back()->send(withKey(slowStarts[i % slowStarts.size()])));
  }
  client_->set_read_timeout(RawConnection::kReadBound);
  for (int tap = 0; tap < 8; ++tap) {
    auto answer = client_->Post("/api/input", kTap, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
  }
}

TEST_F(WebHostTest, AHeadThatComesTooSlowlyOrTooLargeIsRefusedAndAnIdleConnectionClosed) {
  ConnectionLimits limits;
  limits.headTimeLimit = std::chrono::milliseconds(50);
  // Only the head's time limit closes what follows.
  limits.idleLimit = std::chrono::minutes(10);
  serveWith(limits);

  // A head not complete within its time limit is never served.
  RawConnection slow(host_->port());
  slow.send("GET /api/screen HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  EXPECT_EQ(slow.readToEnd(), "");

  RawConnection large(host_->port());
  large.send("GET /api/screen HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(64 << 10, 'x') + "\r\n\r\n");
  EXPECT_EQ(statusOf(large.readToEnd()), 431);

  // Nor does a connection that starts no request stay open.
  RawConnection idle(host_->port());
  EXPECT_EQ(idle.readToEnd(), "");

  // Requests that keep within the bounds are served, and their connection kept for the next one.
  RawConnection kept(host_->port());
  ASSERT_TRUE(kept.send(withKey("GET /api/screen HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") +
                        withKey("GET /api/screen HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")));
  const std::string both = kept.readToEnd();
  EXPECT_EQ(statusOf(both), 200);
  EXPECT_NE(both.find("HTTP/1.1 200", 12), std::string::npos) << "the second request was served too";
}

// A body beyond the route's cap is refused by its length, before the host reads it: the client learns it
// long before it has sent all it wanted to. With the default bounds, the routes that take JSON take at most
// 1 MiB. A body in chunks, whose length nobody knows before the end, is refused at once.
TEST_F(WebHostTest, ABodyIsReadAgainstItsRoutesCapAsItArrivesAndRefusedAtTheCap) {
  constexpr std::size_t kSent = 64 << 20;
  const std::string head =
      withKey("POST /api/input HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n");
  const std::string piece(64 << 10, '[');
  struct Case {
    std::string name;
    std::string head;
    std::string piece;
  };
  const std::vector<Case> cases = {
      {"with a length beyond the cap", head + "Content-Length: " + std::to_string(kSent) + "\r\n\r\n", piece},
      {"with a length just beyond the cap", head + "Content-Length: " + std::to_string((1 << 20) + 1) + "\r\n\r\n",
       piece},
  };
  for (const auto& c : cases) {
    RawConnection connection(host_->port());
    ASSERT_TRUE(connection.send(c.head));
    auto sending = std::async(std::launch::async, [&connection, &c] {
      std::size_t sent = 0;
      while (sent < kSent && connection.send(c.piece)) sent += c.piece.size();
      return sent;
    });
    const std::string answer = connection.readToEnd();
    EXPECT_EQ(statusOf(answer), 413) << c.name << ": " << answer.substr(0, 200);
    EXPECT_NE(answer.find("too large"), std::string::npos) << c.name;
    EXPECT_LT(sending.get(), kSent) << c.name << ": the host read on past the cap";
  }
  RawConnection chunked(host_->port());
  ASSERT_TRUE(chunked.send(head + "Transfer-Encoding: chunked\r\n\r\n10000\r\n" + piece + "\r\n"));
  EXPECT_EQ(statusOf(chunked.readToEnd()), 411);
  // Exactly at the cap, the body is read (and refused for what it says, not for its size). A host that
  // refuses it closes the connection under the sender: that is told, not a broken pipe.
  RawConnection atTheCap(host_->port());
  const bool sentWhole =
      atTheCap.send(head + "Connection: close\r\nContent-Length: " + std::to_string(1 << 20) + "\r\n\r\n" +
                    std::string(1 << 20, ' '));
  const std::string answer = atTheCap.readToEnd();
  EXPECT_TRUE(sentWhole) << "the host closed the connection before the body at the cap was all sent";
  EXPECT_EQ(statusOf(answer), 400) << "a body exactly at the cap is read: " << answer.substr(0, 200);
  // The host still serves.
  EXPECT_EQ(client_->Post("/api/input", kTap, "application/json")->status, 200);
}

// Bodies arriving at once hold at most the memory the host allows them; one more is told to come back.
TEST_F(WebHostTest, BodiesBeyondTheMemoryBoundAreAnsweredBusy) {
  ConnectionLimits limits;
  limits.maxBodyMemory = 1 << 20;
  // The body that keeps its place never comes: its connection is closed when it has been silent this long.
  limits.idleLimit = std::chrono::seconds(1);
  serveWith(limits);
  const std::string head = withKey(
      "POST /api/input HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: 600000\r\n\r\n[");
  RawConnection first(host_->port());
  RawConnection second(host_->port());
  ASSERT_TRUE(first.send(head));
  ASSERT_TRUE(second.send(head));
  // Whichever head the host reads first keeps its place.
  auto firstAnswer = std::async(std::launch::async, [&first] { return first.readToEnd(); });
  const std::string answers[] = {second.readToEnd(), firstAnswer.get()};
  const auto busy = std::ranges::count_if(answers, [](const std::string& answer) { return statusOf(answer) == 503; });
  EXPECT_EQ(busy, 1) << answers[0] << "\n" << answers[1];
  for (const auto& answer : answers) {
    if (statusOf(answer) == 503) {
      EXPECT_NE(answer.find(R"({"error":)"), std::string::npos) << answer;
    }
  }
  EXPECT_EQ(client_->Post("/api/input", kTap, "application/json")->status, 200);
}

// A refused request's body is never read as a request of its own, so a page of another site cannot hide a
// request inside the body of one the host refuses. Nor can a body framed two ways (two lengths, or a length
// beside chunks) carry one: that is refused and the connection closed.
TEST_F(WebHostTest, NoRequestHidesInTheBodyOfARefusedOrAmbiguousOne) {
  const auto cameraAnswer = [this] { return getJson("/api/settings")["permissions"][0]["answer"]; };
  const json before = cameraAnswer();
  const std::string hiddenBody = R"({"access": "camera", "answer": "denied"})";
  ASSERT_NE(before, "denied");
  const std::string hidden = withKey(
      "POST /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(hiddenBody.size()) + "\r\n\r\n" + hiddenBody);
  const auto carrying = [&hidden](const std::string& fields) {
    return "POST /api/input HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "Content-Length: " +
           std::to_string(hidden.size()) + "\r\n\r\n" + hidden;
  };
  const struct {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"from another site", carrying("Sec-Fetch-Site: cross-site\r\nContent-Type: application/json\r\n"), 403},
      {"from another port", carrying("Sec-Fetch-Site: same-site\r\nContent-Type: text/plain\r\n"), 403},
      {"as text", carrying("Content-Type: text/plain;charset=UTF-8\r\n"), 415},
      {"addressed elsewhere",
       "POST /api/input HTTP/1.1\r\nHost: attacker.example\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(hidden.size()) + "\r\n\r\n" + hidden,
       403},
      {"with two lengths",
       "POST /api/input HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
       "Content-Length: " + std::to_string(2 + hidden.size()) + "\r\n\r\n{}" + hidden,
       400},
      {"with a length and chunks",
       "POST /api/input HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 5\r\n"
       "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden,
       400},
  };
  for (const auto& c : cases) {
    RawConnection connection(host_->port());
    ASSERT_TRUE(connection.send(withKey(c.request))) << c.name;
    const std::string answer = connection.readToEnd();
    EXPECT_EQ(statusOf(answer), c.status) << c.name << ": " << answer.substr(0, 300);
    EXPECT_EQ(answer.find("HTTP/1.1", 8), std::string::npos) << c.name << ": a second answer\n" << answer;
    EXPECT_EQ(cameraAnswer(), before) << c.name;
  }
}

// Every answer carries the page's policy: only the host's own scripts, styles, connections and images (and
// those of the image servers it was given), no worker, nothing embedded, no base address, forms only to the
// host, and no page of another site may show it in a frame (and have the person click on it unawares). No
// answer is read as another type than it says, and no address of the page goes elsewhere as the referrer.
TEST_F(WebHostTest, EveryAnswerCarriesThePagesStrictPolicy) {
  WebHostConfiguration configuration{"127.0.0.1", 0, {WEB_TEST_RESOURCES}};
  configuration.imageSources = {"https://tiles.example", "https://*.maps.example:8443"};
  host_->stop();
  host_ = std::make_unique<WebHost>(configuration);
  ASSERT_TRUE(host_->start());
  client_ = clientWithTheKey();
  const std::string policy =
      "default-src 'self'; img-src 'self' https://tiles.example https://*.maps.example:8443; "
      "worker-src 'none'; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'self'";
  for (const char* path : {"/", "/dev", "/settings", "/api/screen", "/screen.js", "/nowhere"}) {
    auto response = client_->Get(path);
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->get_header_value("Content-Security-Policy"), policy) << path;
    EXPECT_EQ(response->get_header_value("X-Frame-Options"), "SAMEORIGIN") << path;
    EXPECT_EQ(response->get_header_value("X-Content-Type-Options"), "nosniff") << path;
    EXPECT_EQ(response->get_header_value("Referrer-Policy"), "no-referrer") << path;
  }
}

// A request for parts of an answer gets the whole answer once: thousands of overlapping ranges would
// otherwise multiply a screen's description.
TEST_F(WebHostTest, TheRoutesAnswerWholeWhateverRangesAreAskedFor) {
  showDemo();
  const std::size_t whole = client_->Get("/api/screen")->body.size();
  std::string ranges = "bytes=0-";
  for (int i = 0; i < 2'700; ++i) ranges += ",0-";
  for (const char* path : {"/api/screen", "/api/settings"}) {
    auto response = client_->Get(path, httplib::Headers{{"Range", ranges}});
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->status, 200) << path;
    EXPECT_FALSE(response->has_header("Content-Range")) << path;
  }
  EXPECT_EQ(client_->Get("/api/screen", httplib::Headers{{"Range", ranges}})->body.size(), whole);
}

// A name that is no UTF-8 text is echoed in the refusal as far as it can be: a 404 or 409 that says why.
TEST_F(WebHostTest, ANameThatIsNoTextIsRefusedWithAReason) {
  const struct {
    const char* path;
    int status;
  } cases[] = {{"/images/%ff", 404}, {"/outbox/%ff%fe", 404}, {"/memory-images/%ff", 404}, {"/%ff.js", 404}};
  for (const auto& c : cases) {
    auto response = client_->Get(c.path);
    ASSERT_TRUE(response) << c.path;
    EXPECT_EQ(response->status, c.status) << c.path;
    EXPECT_TRUE(json::parse(response->body).contains("error")) << c.path << " " << response->body;
  }
  auto picture = client_->Post("/api/camera/picture?request=%ff", "\xff\xd8", "image/jpeg");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 409);
  EXPECT_TRUE(json::parse(picture->body).contains("error")) << picture->body;
}

}  // namespace
}  // namespace platform::web
