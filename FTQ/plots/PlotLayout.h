#pragma once

// The plot layout of an assessment: where each plot sits on the field map and which treatment number its
// cell shows. It lives in the standard user defaults under four keys ending in the assessment's key title
// (FTQ/setup/AssessmentTree.h), not in the object store.
//
// Cells are kept row by row, the top row first, and within a row from the rightmost cell to the left: the
// cell in row r (0 at the top) and column c (0 at the left) of a grid of C columns has the index
// r × C + (C − 1 − c). Both lists hold one entry per cell; "-1" marks an empty cell.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/entities.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/color.h"

namespace ftq {

// The code of an empty cell in both lists, and of a placeholder plot.
inline constexpr const char* kEmptyCellCode = "-1";

// The index of the cell in `row` (0 at the top) and `column` (0 at the left) of a grid of `columns`.
constexpr int plotCellIndex(int row, int column, int columns) {
  return row * columns + (columns - 1 - column);
}

struct PlotLayout {
  int columns = 0;
  int rows = 0;
  // Per cell: the plot code (treatment number) of the plot there, or "-1".
  std::vector<std::string> treatmentNumbers;
  // Per cell: the label shown small in the cell; integers as seeded, texts ("-1" for added cells).
  platform::PropertyList::Array plotNumbers;

  friend bool operator==(const PlotLayout&, const PlotLayout&) = default;
};

// A label as a cell shows it: an integer's digits, a text itself ("" for anything else).
std::string plotLabelText(const platform::PropertyList& label);

// The plots in descending order of their plot code read as an integer; plots whose code is no integer
// come last, in their previous order.
std::vector<std::shared_ptr<Treatment>> sortedByPlotCodeDescending(
    std::vector<std::shared_ptr<Treatment>> plots);

// The first layout of an assessment, from its plots in descending plot-code order (placeholder plots left
// out): the codes in that order, and a label counter 1, 2, …, columns, 1, 2, … reversed, so that a complete
// assessment labels every cell with its own treatment number and shows replication 1 on the bottom row.
// When the plots do not fill `columns` × `rows` cells exactly, empty cells complete the last row and the
// grid grows by the rows the plots need.
PlotLayout seedPlotLayout(const std::vector<std::string>& plotCodesDescending, int columns, int rows);

// Whether a stored layout can be drawn for these plots: positive counts, both lists of columns × rows
// entries, labels that are integers or texts, and every plot code exactly once among the cells.
bool layoutFitsPlots(const PlotLayout& layout, const std::vector<std::string>& plotCodes);

// The four layout values of one key title in the user defaults. Readers take what is there; the plot
// table is the only writer.
class PlotLayoutStore {
 public:
  explicit PlotLayoutStore(const std::string& keyTitle,
                           platform::UserDefaults& defaults = platform::UserDefaults::standard());

  // Only when stored as an integer.
  std::optional<std::int64_t> columns() const;
  std::optional<std::int64_t> rows() const;
  // Only when every entry is a text.
  std::optional<std::vector<std::string>> treatmentNumbers() const;
  std::optional<platform::PropertyList::Array> plotNumbers() const;

  // Each writes its values together, in one write of the settings file: all of them or, when the file
  // cannot be written (false), none.
  // The treatment list and the label list.
  bool writeLists(const PlotLayout& layout);
  // The column count and the row count.
  bool writeCounts(int columns, int rows);
  // All four.
  bool write(const PlotLayout& layout);
  // The two lists written beside the settings and put in place by commit(), for a change that must go
  // together with a save of the store; nothing when they cannot be written.
  std::optional<platform::UserDefaults::PreparedChange> prepareLists(const PlotLayout& layout);

 private:
  platform::UserDefaults& defaults_;
  std::string countKey_;
  std::string repetitionKey_;
  std::string treatmentsKey_;
  std::string plotNumbersKey_;
};

// How one cell of the plot grid looks: an empty cell grey without title or plot label, a plot clear with
// white texts, an edited plot yellow with black texts; a cell picked in a move mode is sky blue over that.
struct PlotCellLook {
  platform::ui::Color background;
  platform::ui::Color text;  // the plot code and the plot label
  bool showsPlot = true;     // an empty cell shows neither
};
PlotCellLook plotCellLook(const std::string& code, bool edited, bool picked);

// Whether the screens are laid out for a phone (else for a tablet).
bool isPhoneIdiom();

}  // namespace ftq
