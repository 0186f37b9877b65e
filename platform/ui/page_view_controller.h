#pragma once

#include <memory>
#include <vector>

#include "platform/ui/view_controller.h"

namespace platform::ui {

class PageViewController;

// Answers which page comes before and after a page; nullptr when there is none (the pages end there).
class PageViewControllerDataSource {
 public:
  virtual ~PageViewControllerDataSource() = default;
  virtual std::shared_ptr<ViewController> viewControllerBefore(PageViewController& pages,
                                                               ViewController& page) = 0;
  virtual std::shared_ptr<ViewController> viewControllerAfter(PageViewController& pages,
                                                              ViewController& page) = 0;
};

// Shows one page at a time, a child controller filling the view; a swipe to the left turns to the page
// after, a swipe to the right to the page before, as the data source says. The page shown is the only
// child: a page turned away is let go of, and pages appear and disappear with the turn and with the
// page controller itself.
class PageViewController : public ViewController {
 public:
  enum class NavigationDirection { forward, reverse };

  std::string_view platformClassName() const override { return "PageViewController"; }

  // Weak: the data source is usually the page controller itself or its parent.
  void setDataSource(std::weak_ptr<PageViewControllerDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
  }
  std::shared_ptr<PageViewControllerDataSource> dataSource() const { return dataSource_.lock(); }

  // The page shown (empty before the first is set).
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children(); }
  // Shows the first of `pages` in place of the page shown. Appearance calls reach both pages at once
  // while the page controller is on screen; `completion` runs on the next turn of the main queue.
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> pages, NavigationDirection direction,
                          bool animated, Completion completion = {});

  // What a swipe does: the data source's page after (or before) the shown one, when there is one.
  // Answers whether the page turned.
  bool turnForward();
  bool turnBack();

  void loadView() override;

 private:
  bool turn(NavigationDirection direction);

  std::weak_ptr<PageViewControllerDataSource> dataSource_;
};

}  // namespace platform::ui
