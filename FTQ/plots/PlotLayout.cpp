/*
 * Builds, checks, stores and colours the plot layout of an assessment. Plots are sorted by their
 * numeric code and seeded into a grid with a reversed label counter. A stored layout is accepted
 * only when layoutFitsPlots matches it to the plots. PlotLayoutStore reads and writes the four
 * user-defaults values of one key title, and plotCellLook picks a cell's colours from its code and
 * its edit and pick state.
 */
#include "FTQ/plots/PlotLayout.h"

#include <algorithm>
#include <string_view>

#include "FTQ/app/StoredNumbers.h"
#include "FTQ/plots/HexColor.h"
#include "FTQ/setup/AssessmentTree.h"
#include "platform/foundation/text.h"
#include "platform/ui/application.h"

namespace ftq {

using platform::PropertyList;

std::string plotLabelText(const PropertyList& label) {
  // An integer label takes precedence over a text, and a label of neither kind shows as an empty
  // string.
  if (auto number = label.integer()) return std::to_string(*number);
  if (const std::string* text = label.string()) return *text;
  return "";
}

std::vector<std::shared_ptr<Treatment>> sortedByPlotCodeDescending(
    std::vector<std::shared_ptr<Treatment>> plots) {
  // Each code is read and parsed once, not in every comparison: a large field has ten thousand plots.
  struct Keyed {
    std::optional<std::int64_t> code;
    std::shared_ptr<Treatment> plot;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(plots.size());
  for (auto& plot : plots) {
    auto code = storedWholeNumber(plot->treatmentNumber());
    keyed.push_back({code, std::move(plot)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // Plots with a code sort before plots without one. Two plots without a code compare equal, so
    // stable_sort keeps their previous order. For example, codes 5, none and 12 become 12, 5,
    // none.
    if (!a.code || !b.code) return a.code.has_value() && !b.code.has_value();
    return *a.code > *b.code;
  });
  // plots still has its original size, so each slot is overwritten with the sorted plot moved out
  // of keyed.
  for (std::size_t i = 0; i < keyed.size(); ++i) plots[i] = std::move(keyed[i].plot);
  return plots;
}

PlotLayout seedPlotLayout(const std::vector<std::string>& plotCodesDescending, int columns, int rows) {
  PlotLayout layout{columns, rows, {}, {}};
  int counter = 0;
  for (const auto& code : plotCodesDescending) {
    if (code == kEmptyCellCode) continue;
    layout.treatmentNumbers.push_back(code);
    // The counter runs from 1 to columns and wraps: with 3 columns, five codes get 1, 2, 3, 1, 2.
    counter = counter % columns + 1;
    layout.plotNumbers.emplace_back(counter);
  }
  // Reversed, the labels of that example read 2, 1, 3, 2, 1, while the codes keep their descending
  // order.
  std::reverse(layout.plotNumbers.begin(), layout.plotNumbers.end());
  // An assessment whose plots do not match its counts still shows every plot.
  const auto cellCount = [&] { return layout.treatmentNumbers.size(); };
  // Padding runs until the grid holds at least columns × rows cells and ends on a full row. For
  // example, 7 codes in a 3 × 2 grid grow to 9 cells, and rows becomes 3. Padded labels are the
  // text "-1", not integers.
  while (cellCount() < static_cast<std::size_t>(columns) * rows || cellCount() % columns != 0) {
    layout.treatmentNumbers.emplace_back(kEmptyCellCode);
    layout.plotNumbers.emplace_back(kEmptyCellCode);
  }
  layout.rows = static_cast<int>(cellCount() / columns);
  return layout;
}

bool layoutFitsPlots(const PlotLayout& layout, const std::vector<std::string>& plotCodes) {
  // Non-positive counts are rejected before they are multiplied into a cell count.
  if (layout.columns <= 0 || layout.rows <= 0) return false;
  const auto cells = static_cast<std::size_t>(layout.columns) * layout.rows;
  if (layout.treatmentNumbers.size() != cells || layout.plotNumbers.size() != cells) return false;
  if (!std::all_of(layout.plotNumbers.begin(), layout.plotNumbers.end(),
                   [](const PropertyList& label) { return label.isInteger() || label.isString(); })) {
    return false;
  }
  // Sorted views of the codes, not sets of copies: a large field has thousands of cells.
  auto sortedPlotCodes = [](const std::vector<std::string>& codes) {
    std::vector<std::string_view> sorted;
    sorted.reserve(codes.size());
    for (const auto& code : codes) {
      if (code != kEmptyCellCode) sorted.emplace_back(code);
    }
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  };
  const auto shown = sortedPlotCodes(layout.treatmentNumbers);
  // Equal sorted lists mean both sides hold the same codes with the same multiplicities, with
  // empty cells dropped from each. adjacent_find then rejects a code shown twice, so a code
  // doubled in both lists still fails.
  return shown == sortedPlotCodes(plotCodes) && std::adjacent_find(shown.begin(), shown.end()) == shown.end();
}

namespace {

PropertyList treatmentList(const PlotLayout& layout) {
  // The treatment codes as a property-list array, the form that is written to the user defaults.
  return PropertyList::Array(layout.treatmentNumbers.begin(), layout.treatmentNumbers.end());
}

}  // namespace

// Each key is a fixed prefix followed by the key title, so every key title has its own four
// values.
PlotLayoutStore::PlotLayoutStore(const std::string& keyTitle, platform::UserDefaults& defaults)
    : defaults_(defaults),
      countKey_(kSavedTreatmentCountPrefix + keyTitle),
      repetitionKey_(kSavedTreatmentRepetitionPrefix + keyTitle),
      treatmentsKey_(kSavedTreatmentArrayPrefix + keyTitle),
      plotNumbersKey_(kSavedPlotNoArrayPrefix + keyTitle) {}

std::optional<std::int64_t> PlotLayoutStore::columns() const {
  auto value = defaults_.object(countKey_);
  return value ? value->integer() : std::nullopt;
}

std::optional<std::int64_t> PlotLayoutStore::rows() const {
  auto value = defaults_.object(repetitionKey_);
  return value ? value->integer() : std::nullopt;
}

std::optional<std::vector<std::string>> PlotLayoutStore::treatmentNumbers() const {
  return defaults_.stringArray(treatmentsKey_);
}

std::optional<PropertyList::Array> PlotLayoutStore::plotNumbers() const {
  return defaults_.array(plotNumbersKey_);
}

bool PlotLayoutStore::writeLists(const PlotLayout& layout) {
  return defaults_.setValues(
      {{treatmentsKey_, treatmentList(layout)}, {plotNumbersKey_, layout.plotNumbers}});
}

bool PlotLayoutStore::writeCounts(int columns, int rows) {
  return defaults_.setValues({{countKey_, columns}, {repetitionKey_, rows}});
}

bool PlotLayoutStore::write(const PlotLayout& layout) {
  return defaults_.setValues({{treatmentsKey_, treatmentList(layout)},
                              {countKey_, layout.columns},
                              {repetitionKey_, layout.rows},
                              {plotNumbersKey_, layout.plotNumbers}});
}

bool isPhoneIdiom() {
  return platform::ui::Application::shared().userInterfaceIdiom() == platform::ui::UserInterfaceIdiom::phone;
}

PlotCellLook plotCellLook(const std::string& code, bool edited, bool picked) {
  using platform::ui::Color;
  // The default is a plot cell. An empty code takes precedence over the edited flag, and a pick
  // replaces only the background, so text colour and showsPlot stay as chosen here.
  PlotCellLook look{Color::clear(), Color::white(), true};
  if (code == kEmptyCellCode) {
    look = {Color::gray(), Color::clear(), false};
  } else if (edited) {
    look = {Color::yellow(), Color::black(), true};
  }
  // The move highlight of the phone platform's colour "#87CEEB".
  if (picked) look.background = colorFromHexString("#87CEEB");
  return look;
}

}  // namespace ftq
