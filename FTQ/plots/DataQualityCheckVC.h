#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "FTQ/app/entities.h"
#include "FTQ/plots/HeatMapRanges.h"
#include "FTQ/plots/PlotTableDelegates.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/stack_view.h"

namespace ftq {

// The heat map: the assessment's plots as a field map of square buttons, coloured by their values for one
// target in at most four ranges, each named by a legend row. The user steps through the targets and taps a
// plot to edit it in value entry; value entry redraws the map when it goes back. The plot table (and value
// entry) open it with "DataQuality". Nothing stored is changed here.
class DataQualityCheckVC : public ScreenBase,
                           public platform::ui::ScrollViewDelegate,
                           public UpdateheatMapDelegate,
                           public SpeechControllerDelegate {
 public:
  static constexpr const char* kValueEntryIdentifier = "TargetFillDataVC";
  static constexpr double kPhoneCellSize = 100;
  static constexpr double kTabletCellSize = 150;
  static constexpr double kCellOverlap = 3;
  static constexpr double kMinimumZoom = 0.7;
  static constexpr double kMaximumZoom = 2.0;

  static void registerClass();
  DataQualityCheckVC();

  // Input: the assessment shown; without one the screen closes itself.
  std::shared_ptr<Assessment> assessment;
  // Input: the plot selected in the plot table; a spoken plot replaces it.
  std::shared_ptr<Treatment> selectedTreatment;
  // The plots, largest plot code first; the targets in target order.
  std::vector<std::shared_ptr<Treatment>> sortedTreatments;
  std::vector<std::shared_ptr<TargetName>> targetNames;
  // The shown target, 1-based.
  int currentTargetIndex = 1;
  // The ranges of the last drawing.
  HeatRanges ranges;
  // The spoken word of the voice command waiting for handleVoiceCommand().
  std::string voiceTaskName;

  // The legend texts and rows of ranges 1 to 4.
  std::weak_ptr<platform::ui::Label> lbl_FirstRange;
  std::weak_ptr<platform::ui::Label> lbl_SecondRange;
  std::weak_ptr<platform::ui::Label> lbl_ThirdRange;
  std::weak_ptr<platform::ui::Label> lbl_FourthRange;
  std::weak_ptr<platform::ui::StackView> firstview_Stack;
  std::weak_ptr<platform::ui::StackView> secondview_Stack;
  std::weak_ptr<platform::ui::StackView> thirdview_Stack;
  std::weak_ptr<platform::ui::StackView> fouthview_Stack;
  std::weak_ptr<platform::ui::Button> uiBackBtn;
  std::weak_ptr<platform::ui::Label> uiAssessmentNameLabel;
  std::weak_ptr<platform::ui::ScrollView> uiTreatmentScrollView;
  // Carries the plot buttons; the scroll view zooms it.
  std::shared_ptr<platform::ui::View> myScrollContentView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  void nextTreatment(platform::ui::Object* sender = nullptr);
  void previousTreatment(platform::ui::Object* sender = nullptr);
  // A plot button's action: value entry for the plot at the button's tag.
  void selectTreatment(platform::ui::Object* sender);
  // Opens value entry for the plot, replacing any value entry on the navigation stack.
  void openValueEntry(const std::shared_ptr<Treatment>& plot);

  // Voice: "next" and "previous" step the targets (run later), "back" leaves, a spoken plot number opens
  // the plot in value entry.
  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override;

  void updateHeatMap() override;
  platform::ui::View* viewForZooming(platform::ui::ScrollView& scrollView) override;

  // The value of a plot for the shown target.
  long valueOf(const Treatment& plot) const;

 private:
  std::array<std::shared_ptr<platform::ui::Label>, HeatRanges::kCount> rangeLabels() const;
  std::array<std::shared_ptr<platform::ui::StackView>, HeatRanges::kCount> rangeRows() const;
  int targetCount() const;
  void sortPlotsAndTargets();
  void redraw();
  void setTitleText();
  void buildMap();
};

}  // namespace ftq
