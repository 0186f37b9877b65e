#pragma once

// The grid scrolling of the voice commands "scroll up" and "scroll down" shared by the grid screens: the
// starting position from the items in view, and moves of nine items (else three) that stay in the grid.

#include <optional>

#include "platform/ui/collection_view.h"

namespace ftq {

// At appearance: when the highest item in view lies beyond the first screenful (item 8 on a phone, 21 on
// other devices), both positions become that item − 5; otherwise they stay.
void initVoiceScrollPosition(const platform::ui::CollectionView& grid, int& current, int& lowest);

// Where a voice scroll from `current` goes: 9 items on (down) or back (up), else 3, never below `lowest`
// and never past the last of `itemCount` items. Nothing when neither step fits.
std::optional<int> voiceScrollTarget(int current, int lowest, int itemCount, bool down);

// Scrolls without animation so that the item is in view; a grid that has not laid the item out yet is
// reloaded and laid out first.
void scrollGridToItem(platform::ui::CollectionView& grid, int item);

}  // namespace ftq
