#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/app/entities.h"
#include "FTQ/kit/AssessmentCollectionCell.h"
#include "FTQ/kit/CustomAlertDelegate.h"
#include "FTQ/library/AssessmentMail.h"
#include "FTQ/setup/AssessmentCreatingData.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"

namespace ftq {

// The library of stored assessments: every assessment as a card, newest date first. A tap opens the
// assessment in the plot table; Select picks cards for E-mail and Delete; Duplicate turns a tap into the
// card menu, which a long press opens too (open, duplicate with or without changes, change target, e-mail,
// delete). The list is fetched again each time the screen is about to show, and the picks follow their
// assessments through every fetch.
class LoadAssessmentVC : public ScreenBase,
                         public CustomAlertDelegate,
                         public AssessmentCollectionCellLongPress,
                         public AssessmentMailComposeDelegate,
                         public SpeechControllerDelegate,
                         public platform::ui::CollectionViewDataSource,
                         public platform::ui::CollectionViewDelegate {
 public:
  static constexpr const char* kGoPlotTable = "goTreatmentTableVC";
  static constexpr const char* kGoNaming = "goNamingOfAssVC";
  static constexpr const char* kGoCounts = "goNumberOfAssementAttributeVC";
  // The delay behind the progress overlay before an assessment opens or is deleted.
  static constexpr double kOverlayDelay = 1.0;

  static void registerClass();

  std::weak_ptr<platform::ui::CollectionView> uiAssessmentCollectionView;
  std::weak_ptr<platform::ui::Button> uiBackBtn;
  std::weak_ptr<platform::ui::Button> uiDeleteBtn;
  std::weak_ptr<platform::ui::Button> uiEmailBtn;
  std::weak_ptr<platform::ui::Button> uiSelectBtn;
  std::weak_ptr<platform::ui::Button> uiDublicateBtn;
  // The last "Could Not Send Email" alert.
  std::shared_ptr<platform::ui::AlertController> sendMailErrorAlert;
  // Row r of the grid is assessments[r].
  std::vector<std::shared_ptr<Assessment>> assessments;
  // The assessment the next screen gets in the segue preparation.
  std::shared_ptr<Assessment> selectedAssessment;
  // The pick flags of select mode, by row; never shorter than `assessments`.
  std::vector<bool> seletedNow;
  bool editMode = false;
  bool isDublicateMode = false;
  // The duplicate chosen last: true for the plain copy, false for the copy with changes.
  bool duplicateModeChange = false;
  // The application's delegate, asked for when needed (it must be the application's own).
  static AppDelegate& appDelegate();
  int currentIndexPathrow = 0;
  int lowestIndexPath = 0;
  std::string voiceTaskName;
  std::shared_ptr<Assessment> selectedLongPreseeAssessment;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void prepare(platform::ui::StoryboardSegue& segue, platform::ui::Object* sender) override;

  void clickBackBtn(platform::ui::Object* sender);
  void clickSelect(platform::ui::Object* sender);
  void clickDublicate(platform::ui::Object* sender);
  void clickEmail(platform::ui::Object* sender);
  void clcikDelete(platform::ui::Object* sender);

  void fetchAssessments();
  void deleteSelectedAssessments();
  void toggleSelectMode();
  void toggleDuplicateMode();
  void didSelectItem(int row);
  void startDuplicate(const std::shared_ptr<Assessment>& assessment, bool withoutChange);
  // What the counts screen gets to change the assessment's targets.
  static AssessmentCreatingData targetChangeRecord(const Assessment& assessment);
  // The picked assessments in list order.
  std::vector<std::shared_ptr<Assessment>> pickedAssessments() const;

  // Grid.
  int numberOfItems(platform::ui::CollectionView& collection, int section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& collection,
                                                                platform::ui::IndexPath path) override;
  std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView& collection,
                                                platform::ui::IndexPath path) override;
  void didSelectItem(platform::ui::CollectionView& collection, platform::ui::IndexPath path) override;
  // Writes the page the grid comes to rest on (its x over the grid's width) to the console.
  void willEndDragging(platform::ui::ScrollView& grid, platform::ui::Point velocity,
                       platform::ui::Point& targetContentOffset) override;

  // Answers of the yes/no alert and of the card menu.
  bool didClickYes() override;
  bool didClickOpen(const Cell& cell) override;
  bool didClickDuplicate(const Cell& cell) override;
  bool didClickDuplicateAndChange(const Cell& cell) override;
  bool didClickChangeTarget(const Cell& cell) override;
  bool didClickSendEmail(const Cell& cell) override;
  bool didClickDelete(const Cell& cell) override;

  void didLongPressAssessment(const std::shared_ptr<Assessment>& assessment) override;

  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override;

 private:
  // The question the yes/no alert asks: each Yes deletes what its own question named.
  enum class PendingDeletion { none, pickedRows, menuAssessment };

  void leave();
  void styleModeButtons();
  void styleSelectButtonForPicks();
  void clearPicks();
  bool anyPicked() const;
  void reloadGrid();
  void hideOverlay();
  void askToDelete(const std::string& title, const std::string& message, PendingDeletion question);
  // Deletes the assessment from the store, then its plot layout. False when the store refused (the device
  // full): the assessment and its layout stay.
  bool deleteAssessment(const std::shared_ptr<Assessment>& assessment);
  // The keys of the assessment's plot layout; none when another assessment of the list reads them too.
  std::vector<std::string> layoutKeysOnlyItReads(const Assessment& assessment) const;
  bool deleteFromStore(const std::shared_ptr<Assessment>& assessment);
  void removeLayout(const std::vector<std::string>& keys);
  // Shows the grid as stored and, when the store refused a deletion, says so.
  void finishDeletion(bool stored);
  void deleteMenuAssessment();
  void openAfterOverlay(const std::shared_ptr<Assessment>& assessment, const std::string& overlayText);
  void mailAssessments(const std::vector<std::shared_ptr<Assessment>>& chosen);
  void dismissPresented(bool animated);
  void initScrollPosition();
  void scrollBy(std::initializer_list<int> steps);
  void scrollToRow(int row);

  PendingDeletion pendingDeletion_ = PendingDeletion::none;
  std::shared_ptr<Assessment> menuDeletionTarget_;
  double laidOutWidth_ = 0;
};

}  // namespace ftq
