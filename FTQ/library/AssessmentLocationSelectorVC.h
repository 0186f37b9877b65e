#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FTQ/app/entities.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/location/location_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"

namespace ftq {

// A card of the location selector: one stored assessment. Picked cards are yellow; the pick itself is kept
// by the screen.
class AssessmentLocationSelectorCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "assessmentLocationSelectorCell";
  static void registerClass();

  std::weak_ptr<platform::ui::Label> uiAssessmentNameLabel;
  std::weak_ptr<platform::ui::Label> uiAssessmentNumLabel;
  std::weak_ptr<platform::ui::Label> uiAssessmentDateLabel;
  std::weak_ptr<platform::ui::Label> uiAssessmentSequenceLabel;
  bool haveSelected = false;

  void awakeFromNib() override;
  void prepareForReuse() override;

 private:
  void bringSequenceToFront();
};

// Lists every stored assessment as a card, newest first; the user picks any number of them and Next shows
// the picked ones on the trial-location map. Asks for the location permission each time it appears.
class AssessmentLocationSelectorVC : public ScreenBase,
                                     public SpeechControllerDelegate,
                                     public platform::ui::CollectionViewDataSource,
                                     public platform::ui::CollectionViewDelegate {
 public:
  static constexpr const char* kGoMap = "goTreatmentLocationVC";

  static void registerClass();

  std::weak_ptr<platform::ui::CollectionView> uiAssessmentCollectionView;
  std::weak_ptr<platform::ui::Button> uiNextBtn;
  std::weak_ptr<platform::ui::Button> uiBackBtn;
  double spacing = 5.0;
  // The picks: the card's row (decimal) → its assessment. Only this is handed on.
  std::map<std::string, std::shared_ptr<Assessment>> haveSelectedCell;
  std::vector<std::shared_ptr<Assessment>> assessments;
  platform::location::LocationManager locationManager;
  std::string selectedText;
  int currentIndexPathrow = 0;
  int lowestIndexPath = 0;
  std::string voiceTaskName;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void prepare(platform::ui::StoryboardSegue& segue, platform::ui::Object* sender) override;

  void clickBack(platform::ui::Object* sender);
  void clickNext(platform::ui::Object* sender);

  void styleButtons();
  void loadAssessments();
  void initScrollPosition();
  void scrollDown();
  void scrollUp();
  void toggleSelection(int row);

  int numberOfItems(platform::ui::CollectionView& collection, int section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& collection,
                                                                platform::ui::IndexPath path) override;
  std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView& collection,
                                                platform::ui::IndexPath path) override;
  void didSelectItem(platform::ui::CollectionView& collection, platform::ui::IndexPath path) override;

  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override;

 private:
  void leave();
  void scrollToRow(int row);
  void resetMatchCountLater();
  void updateNextButton();

  double laidOutWidth_ = 0;
};

}  // namespace ftq
