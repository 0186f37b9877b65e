// The page view controller (pages from a data source, turned by swipes, appearing and disappearing with
// the turn) and container views that embed a child scene before their controller's viewDidLoad.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/class_registry.h"
#include "platform/ui/page_view_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/test_driver.h"
#include "ui_fixture.h"

namespace platform::ui {
namespace {

using testing::RecordingController;
using testing::UiTest;

// A page that knows its number and logs its lifecycle as "page<n>.<callback>".
class NumberedPage : public RecordingController {
 public:
  // The page's name is "page" followed by its number, so page 3 logs entries such as
  // "page3.didLoad".
  NumberedPage(int number, std::shared_ptr<std::vector<std::string>> log)
      : RecordingController("page" + std::to_string(number), std::move(log)), number(number) {}
  // Read by NumberedPages through a static_cast to work out the neighbouring pages.
  const int number;
};

// Pages 0 to last; with `wraps`, after the last comes the first and before the first the last.
class NumberedPages : public PageViewControllerDataSource {
 public:
  NumberedPages(int last, bool wraps, std::shared_ptr<std::vector<std::string>> log)
      : last_(last), wraps_(wraps), log_(std::move(log)) {}

  // Makes a new controller on each call and keeps none, so only the page controller holds a page
  // once it is shown.
  std::shared_ptr<ViewController> page(int number) { return std::make_shared<NumberedPage>(number, log_); }
  std::shared_ptr<ViewController> viewControllerBefore(PageViewController&, ViewController& shown) override {
    // The shown controller is taken to be a NumberedPage, as every page in these tests comes from
    // page(); with last_ 2, page 0 gives nullptr, or page 2 when wrapping.
    const int number = static_cast<NumberedPage&>(shown).number;
    if (number > 0) return page(number - 1);
    return wraps_ ? page(last_) : nullptr;
  }
  // With last_ 2, page 2 gives nullptr, or page 0 when wrapping; with last_ 0 and wrapping, both
  // directions give a new page 0.
  std::shared_ptr<ViewController> viewControllerAfter(PageViewController&, ViewController& shown) override {
    const int number = static_cast<NumberedPage&>(shown).number;
    if (number < last_) return page(number + 1);
    return wraps_ ? page(0) : nullptr;
  }

 private:
  int last_;
  bool wraps_;
  std::shared_ptr<std::vector<std::string>> log_;
};

class PageViewTest : public UiTest {
 protected:
  // Builds a fresh data source and page controller, shows page `first` without animation, then
  // clears the log so later expectations see only what swipes cause.
  void showPages(int last, bool wraps, int first = 0) {
    source = std::make_shared<NumberedPages>(last, wraps, log);
    pages = std::make_shared<PageViewController>();
    pages->setDataSource(source);
    pages->setViewControllers({source->page(first)}, PageViewController::NavigationDirection::forward, false);
    driver.show(pages);
    log->clear();
  }

  // Expects exactly one shown page and answers -1 when it is not a NumberedPage, so a wrong page
  // fails the comparison.
  int shownNumber() const {
    EXPECT_EQ(pages->viewControllers().size(), 1u);
    auto* page = dynamic_cast<NumberedPage*>(pages->viewControllers().front().get());
    return page != nullptr ? page->number : -1;
  }

  // The swipe goes to the current page's view, not to the page controller's view; the answer is
  // what the driver reports, which the turn test asserts is true.
  bool swipe(SwipeDirection direction) {
    auto* page = pages->viewControllers().front().get();
    return driver.swipe(page->view(), direction);
  }

  // The log without layout passes.
  std::vector<std::string> lifecycle() const {
    std::vector<std::string> out;
    for (const auto& entry : *log) {
      // Drops entries ending in "Layout", so expectations do not depend on how many layout passes
      // run.
      if (!entry.ends_with("Layout")) out.push_back(entry);
    }
    return out;
  }

  // Shared by the data source and every page it makes, so all callbacks land in one ordered list.
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<NumberedPages> source;
  std::shared_ptr<PageViewController> pages;
  TestDriver driver;
};

TEST_F(PageViewTest, SwipesTurnThePagesAsTheDataSourceSays) {
  struct Case {
    const char* name;
    int last;
    bool wraps;
    int first;
    std::vector<SwipeDirection> swipes;
    std::vector<int> shown;  // after each swipe
  };
  // Swiping left asks for the page after, swiping right for the page before; for "wraps both ways"
  // (last 2, start 2), left gives 0, right gives 2 and right again gives 1, and for "stops at the
  // ends" a swipe with no neighbour keeps the page.
  const std::vector<Case> cases = {
      {"forward and back", 2, false, 0, {kSwipeLeft, kSwipeLeft, kSwipeRight}, {1, 2, 1}},
      {"stops at the ends", 1, false, 1, {kSwipeLeft, kSwipeRight, kSwipeRight}, {1, 0, 0}},
      {"wraps both ways", 2, true, 2, {kSwipeLeft, kSwipeRight, kSwipeRight}, {0, 2, 1}},
      {"a single page wraps onto itself", 0, true, 0, {kSwipeLeft, kSwipeRight}, {0, 0}},
      {"up and down are not swipes of pages", 2, true, 1, {kSwipeUp, kSwipeDown}, {1, 1}},
  };
  for (const auto& c : cases) {
    // Each case gets a new source and page controller and an empty log.
    showPages(c.last, c.wraps, c.first);
    for (std::size_t i = 0; i < c.swipes.size(); ++i) {
      // The swipe's result is ignored, because at an end the swipe may turn nothing.
      swipe(c.swipes[i]);
      EXPECT_EQ(shownNumber(), c.shown[i]) << c.name << ", swipe " << i;
      // The shown page fills the page controller and is its only child.
      EXPECT_EQ(pages->children().size(), 1u) << c.name;
      EXPECT_EQ(pages->view().subviews().size(), 1u) << c.name;
    }
  }
}

TEST_F(PageViewTest, ATurnMakesTheNewPageAppearAndTheOldDisappear) {
  showPages(2, false);
  // A weak reference, so holding it does not keep page 0 alive after the turn.
  std::weak_ptr<ViewController> first = pages->viewControllers().front();
  ASSERT_TRUE(swipe(kSwipeLeft));
  // The old page starts disappearing before the new page loads, and finishes disappearing only
  // after the new one has appeared.
  EXPECT_EQ(lifecycle(), (std::vector<std::string>{"page0.willDisappear", "page1.didLoad", "page1.willAppear",
                                                   "page1.didAppear", "page0.didDisappear"}));
  // Nothing keeps a page turned away.
  EXPECT_TRUE(first.expired());
}

TEST_F(PageViewTest, PagesAppearWithThePageControllerEvenWhenSetWhileItAppears) {
  // A page controller that makes its first page as it is about to appear.
  class FirstPageOnAppear : public PageViewController {
   public:
    explicit FirstPageOnAppear(std::shared_ptr<NumberedPages> source) : source_(std::move(source)) {}
    // Page 5 of 0 to 9 is set during the controller's own willAppear, yet it must still load and
    // get both appear callbacks.
    void viewWillAppear(bool) override {
      setViewControllers({source_->page(5)}, NavigationDirection::forward, false);
    }

   private:
    std::shared_ptr<NumberedPages> source_;
  };
  // The data source is never set on the controller; it only makes page 5 with the shared log.
  auto controller = std::make_shared<FirstPageOnAppear>(std::make_shared<NumberedPages>(9, false, log));
  driver.show(controller);
  EXPECT_EQ(lifecycle(), (std::vector<std::string>{"page5.didLoad", "page5.willAppear", "page5.didAppear"}));
}

// A screen whose scene embeds a child scene in a container view.
class HolderVC : public ViewController {
 public:
  void prepare(StoryboardSegue& segue, Object*) override {
    // Records whether the embed segue's destination is a PageViewController.
    preparedChild = segue.destinationAs<PageViewController>() != nullptr;
  }
  // A child already present here shows the embed happened before viewDidLoad.
  void viewDidLoad() override { childAtViewDidLoad = !children().empty(); }
  bool preparedChild = false;
  bool childAtViewDidLoad = false;
};

TEST_F(PageViewTest, AContainerViewEmbedsItsChildBeforeTheParentsViewDidLoad) {
  registerClass<HolderVC>("HolderVC", "ViewController");
  auto storyboard = Storyboard::fromJson("Embedding", R"({ "initialScene": "holder", "scenes": [
    { "id": "holder", "class": "HolderVC", "storyboardIdentifier": "Holder",
      "view": { "id": "root", "kind": "view", "frame": [0, 0, 400, 300],
                "subviews": [ { "id": "container", "kind": "view", "frame": [10, 60, 380, 230] } ] },
      "segues": [ { "identifier": "embedPages", "kind": "embed", "destination": "pages",
                    "trigger": "container" } ] },
    { "id": "pages", "class": "PageViewController", "storyboardIdentifier": "Pages" } ] })");
  EXPECT_TRUE(storyboard->validate().empty());
  auto holder = std::dynamic_pointer_cast<HolderVC>(storyboard->instantiateInitialViewController());
  ASSERT_TRUE(holder);
  // Nothing is embedded at instantiation; embedding happens while the view loads.
  EXPECT_TRUE(holder->children().empty());
  holder->loadViewIfNeeded();
  EXPECT_TRUE(holder->preparedChild);
  EXPECT_TRUE(holder->childAtViewDidLoad);
  ASSERT_EQ(holder->children().size(), 1u);
  auto& child = *holder->children().front();
  EXPECT_NE(dynamic_cast<PageViewController*>(&child), nullptr);
  // The child's view fills the container and follows its size.
  ASSERT_NE(child.view().superview(), nullptr);
  EXPECT_EQ(child.view().superview()->storyboardId(), "container");
  // The container is 380 by 230, so the child's frame is (0, 0, 380, 230) in the container's
  // coordinates.
  EXPECT_EQ(child.view().frame(), Rect(0, 0, 380, 230));
  // An embed segue is not a segue to perform from code.
  EXPECT_THROW(holder->performSegue("embedPages", nullptr), std::logic_error);
}

// The trigger names a view that the scene lacks, and validation must report a problem that names
// it first.
TEST_F(PageViewTest, AnEmbedSegueWithoutItsContainerIsReported) {
  auto storyboard = Storyboard::fromJson("Embedding", R"({ "scenes": [
    { "id": "holder", "class": "ViewController",
      "view": { "id": "root", "kind": "view", "frame": [0, 0, 400, 300] },
      "segues": [ { "identifier": "embedPages", "kind": "embed", "destination": "pages",
                    "trigger": "missing" } ] },
    { "id": "pages", "class": "PageViewController" } ] })");
  auto problems = storyboard->validate();
  ASSERT_FALSE(problems.empty());
  EXPECT_NE(problems.front().find("missing"), std::string::npos) << problems.front();
}

}  // namespace
}  // namespace platform::ui
