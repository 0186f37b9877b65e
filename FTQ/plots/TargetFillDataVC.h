#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/app/entities.h"
#include "FTQ/kit/CustomAlertDelegate.h"
#include "FTQ/photos/CameraViewController.h"
#include "FTQ/photos/CustomPhotoAlbumManager.h"
#include "FTQ/plots/PlotTableDelegates.h"
#include "FTQ/plots/ValueEntryRules.h"
#include "FTQ/plots/ValueGridCells.h"
#include "FTQ/setup/AssessmentCreatingData.h"
#include "FTQ/setup/AssetItemsCustom.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/property_list.h"
#include "platform/media/image.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_view.h"

namespace ftq {

// Value entry for one plot: a grid of value cells, one row per target and one column per subsample, beside
// a keypad. Every accepted key press is stored at once. The previous and next buttons walk the plots in
// the field's serpentine order; the memo button edits the plot's note; the lock freezes the screen on the
// plot; the camera button photographs the plot. The plot table opens it with "goTargetFillDataVC".
class TargetFillDataVC : public ScreenBase,
                         public platform::ui::TextViewDelegate,
                         public CustomAlertDelegate,
                         public SpeechControllerDelegate,
                         public CapturePhotoDelegate {
 public:
  static constexpr const char* kGoCounts = "goNumberOfAssementAttributeVC";
  static constexpr const char* kGoDataQuality = "DataQuality";
  static constexpr const char* kGoCamera = "CameraViewController";
  static constexpr double kCellWidth = 100;
  static constexpr int kFillZeroTag = 10;

  static void registerClass();

  // Outlets.
  std::weak_ptr<platform::ui::CollectionView> uiSubSampleCollectionViewHeader;
  std::weak_ptr<platform::ui::CollectionView> uiTargetNameCollectionViewHeader;
  std::weak_ptr<platform::ui::ImageView> uiToolImg;
  std::weak_ptr<platform::ui::Button> uiLockBtn;
  std::weak_ptr<platform::ui::Label> uiTreatmentNumLabel;
  std::weak_ptr<platform::ui::View> uiTreatmentBackview;
  std::weak_ptr<platform::ui::Button> uiCameraBtn;
  std::weak_ptr<platform::ui::Button> uiLocationBtn;
  std::weak_ptr<platform::ui::Button> uiAssTableBtn;
  std::weak_ptr<platform::ui::TextView> uiMemoTextView;
  std::weak_ptr<platform::ui::Button> uiPrevBtn;
  std::weak_ptr<platform::ui::Button> uiNextBtn;
  std::vector<std::shared_ptr<platform::ui::Button>> uiNumBtns;
  std::weak_ptr<platform::ui::ScrollView> scrollViewObject;

  // Inputs from the opener.
  std::shared_ptr<Assessment> selectedAssessment;
  std::shared_ptr<Treatment> selectedTreatment;
  // The plot table's label list itself: what value entry changes there, the plot table sees.
  std::shared_ptr<platform::PropertyList::Array> plotNoArray;
  // The assessment's targets in target order.
  std::vector<std::shared_ptr<TargetName>> targetNames;
  std::optional<int> targetCount;
  std::optional<int> subSampleCount;
  int currentTargetIndex = 0;
  std::weak_ptr<TargetDataHaveUpdateDelegate> targetDataHaveUpdateDelegate;
  std::weak_ptr<UpdateSequenceDelegate> delegate;
  std::weak_ptr<UpdateheatMapDelegate> updateheatMapDelegate;

  // The walk: plot codes in walking order, and the plots in which a code is looked up.
  std::vector<std::string> treatmentValueArray;
  std::vector<std::shared_ptr<Treatment>> navigationTreatment;
  int selectedTreatmentIndex = 0;

  // The shown plot's samples in sample-index order.
  std::vector<std::shared_ptr<Sample>> samples;
  // Holds the value cells inside scrollViewObject; rebuilt for every plot.
  std::shared_ptr<platform::ui::View> backgroundView;
  std::weak_ptr<platform::ui::Button> selectedTargetButton;
  // The selected cell's value as the keys make it; every selection starts it afresh.
  ValueTyping typing;
  bool editLock = false;
  bool loadOnce = false;
  int maxSubSampleValue = 0;
  std::string voiceTaskName;

  static AppDelegate& appDelegate() { return AppDelegate::shared(); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  bool shouldPerformSegue(const std::string& identifier, platform::ui::Object* sender) override;
  void prepare(platform::ui::StoryboardSegue& segue, platform::ui::Object* sender) override;

  // The shown assessment's own target definitions.
  std::vector<AssetItemsCustom> fetchTargetDefinitions() const;
  void buildValueGrid();
  void setPlotControlsEnabled(bool enabled);
  void setUpPlotControls();
  void loadPlotSamples();
  void warnOfUnreadableTargets();
  void clearValueCellHighlights();
  std::vector<platform::ui::Button*> valueCells() const;
  platform::ui::Button* valueCell(int index) const;
  // What the counts screen gets to change the targets of the shown assessment.
  AssessmentCreatingData changeTargetRecord() const;

  // Keypad.
  void selectValueCell(platform::ui::Object* sender);
  void clickNum(platform::ui::Object* sender);
  void clickDecimalPoint(platform::ui::Object* sender);
  void clickDelete(platform::ui::Object* sender);
  void goNextSample(platform::ui::Object* sender);
  void goPreviousSample(platform::ui::Object* sender);
  // The previous-subsample step, for controls that send no sender.
  void firstUIStep2();
  // The next digit replaces the selected cell's value instead of extending it.
  void uiSelectedBtn();
  // Stores the selected sample's value; false when the device cannot keep it, and then the cell shows the
  // stored value again and the person is told.
  bool saveSampleValue(const std::string& value);
  void showStoredSampleValue();

  // The walk.
  void applyPlotWalkingOrder();
  void loadNavigationTreatment();
  std::shared_ptr<Treatment> loadTreatment(int position);
  void nextTreatment(platform::ui::Object* sender);
  void previousTreatment(platform::ui::Object* sender);

  // Memo, lock, target change, back.
  void recordLocation(platform::ui::Object* sender);
  void lockStateAction(platform::ui::Object* sender);
  void handleLongPress(platform::ui::Object* sender);
  void showChangeTargetAlert();
  bool didClickYes() override;
  void clickBackBtn(platform::ui::Object* sender);
  void openCamera(platform::ui::Object* sender) {}
  void infoButtonSelected(platform::ui::Object* sender);

  void didBeginEditing(platform::ui::TextView& view) override;
  std::optional<bool> shouldChangeTextInRange(platform::ui::TextView& view, platform::ui::TextRange range,
                                              const std::string& replacement) override;
  void didChange(platform::ui::TextView& view) override;
  void keyboardWillHide();
  void didScroll(platform::ui::ScrollView& scrollView) override;

  // Voice: steps, plot moves, yes, back and the target change are kept for handleVoiceCommand(); the memo,
  // the lock, the camera and "no" act at once; any other word is dictated into an open memo.
  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override;

  // Camera and plot photos.
  // The camera being opened, until it has gone.
  std::weak_ptr<CameraViewController> camerViewControllerObject;
  // The last photo the camera handed over, stamped.
  std::optional<platform::media::Image> imageFromCamera;
  // The application's album, made with the first photo kept from here.
  std::shared_ptr<CustomPhotoAlbumManager> customPhotoAlbumManager;
  // Camera access decides what the camera being opened gets: with access, this screen as its receiver and
  // the shown assessment and plot; on a first request, that once the person allows it.
  void checkCameraPermission(CameraViewController& camera);
  // Camera access refused: the way to the settings.
  void showCameraPermissionAlert();
  // Camera access refused while the camera opens: once the person has allowed it in the settings and comes
  // back to the application, the camera still open gets the hand-over and starts.
  void handCameraOverOnceAllowedInSettings();
  void didCapturePhoto(const platform::media::Image& photo) override;
  void didCloseCamera() override;
  // Counts the photo on the shown plot, stores the count, then keeps the photo in the album.
  void storeCapturedPhoto(const platform::media::Image& photo);
  bool isCameraScreenVisible() const;

 private:
  void handCameraOver(CameraViewController& camera);

  bool valueKeysBlocked() const;
  // A digit, point or delete key on the selected cell: shown and stored unless a limit refuses it.
  void pressValueKey(char key);
  std::string shownSampleValue(int index) const;
  void stepToPlot(int direction);
  void bringIntoView(const platform::ui::Button& cell);
  void selectSample(int index);
  void buildHeaders();
  // A target row's height: a quarter of the target-name header as the storyboard draws it.
  double targetRowHeight();
  // The target-name header's border goes round the rows there are: no empty box below the last target.
  void fitTargetNameHeaderToRows(int rows);
  void fillTargetNameCell(TargetNameCollectionViewHeaderCell& cell, int target);
  void hideMemo();
  void closeMemo();
  // The memo on screen becomes the plot's memo, saved at once.
  // False when the device cannot keep the memo: the stored memo is shown again and the person is told.
  bool storeMemo();
  bool memoIsBeingEdited() const;

  // What the two header strips show: subsample numbers above the value columns, target names with their
  // info buttons beside the rows. Both follow the value grid's scrolling (didScroll).
  class HeaderSource : public platform::ui::CollectionViewDataSource,
                       public platform::ui::CollectionViewDelegate {
   public:
    explicit HeaderSource(std::weak_ptr<TargetFillDataVC> screen) : screen_(std::move(screen)) {}
    int numberOfItems(platform::ui::CollectionView& collection, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& collection,
                                                                  platform::ui::IndexPath path) override;
    std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView& collection,
                                                  platform::ui::IndexPath path) override;

   private:
    std::weak_ptr<TargetFillDataVC> screen_;
  };
  std::unique_ptr<HeaderSource> headerSource_;

  platform::ObserverToken keyboardObserver_;
  platform::ObserverToken cameraAccessFromSettingsObserver_;
  // The layout's treatment list as stored, cell by cell: where the plot heading finds a plot's label.
  std::vector<std::string> layoutTreatmentList_;
  bool longPressAdded_ = false;
  double targetRowHeight_ = 0;
  // Whether the memo shown belongs to the plot being edited and is open for editing.
  bool editingMemo_ = false;
};

}  // namespace ftq
