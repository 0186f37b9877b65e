/*
 * Keeps a grid's voice-scroll positions in plain ints that the caller owns.
 * initVoiceScrollPosition seeds current and lowest from the items in view, voiceScrollTarget picks
 * the next item from them, and scrollGridToItem brings that item into view.
 */
#include "FTQ/kit/GridVoiceScrolling.h"

#include <algorithm>

#include "platform/ui/application.h"

namespace ftq {

namespace {

constexpr int kScrollStep = 9;
constexpr int kShortScrollStep = 3;
constexpr int kBackFromLastInView = 5;

}  // namespace

void initVoiceScrollPosition(const platform::ui::CollectionView& grid, int& current, int& lowest) {
  const auto visible = grid.indexPathsForVisibleItems();
  if (visible.empty()) return;
  // max_element compares whole index paths, and the row of the largest one is taken.
  const int highest = std::max_element(visible.begin(), visible.end())->row;
  const bool phone =
      platform::ui::Application::shared().userInterfaceIdiom() == platform::ui::UserInterfaceIdiom::phone;
  if (highest > (phone ? 8 : 21)) {
    // Example: on a phone with items 0 to 12 in view, 12 is greater than 8, so both positions
    // become 7.
    current = highest - kBackFromLastInView;
    lowest = highest - kBackFromLastInView;
  }
}

std::optional<int> voiceScrollTarget(int current, int lowest, int itemCount, bool down) {
  const int last = itemCount - 1;
  for (int step : {kScrollStep, kShortScrollStep}) {
    const int target = down ? current + step : current - step;
    // Up, from current 10 with lowest 4: 10 − 9 = 1 is below 4, so 10 − 3 = 7 is taken. Down, with
    // 20 items and current 15: 24 is past the last item, 19, so 18 is taken.
    if (target <= last && target >= (down ? 0 : lowest)) return target;
  }
  return std::nullopt;
}

void scrollGridToItem(platform::ui::CollectionView& grid, int item) {
  const platform::ui::IndexPath path{0, item};
  // When the item has no frame, the grid is reloaded and laid out once; if it still has none, the
  // scroll is skipped.
  if (!grid.frameForItem(path)) {
    grid.reloadData();
    grid.layoutIfNeeded();
    if (!grid.frameForItem(path)) return;
  }
  grid.scrollToItem(path);
}

}  // namespace ftq
