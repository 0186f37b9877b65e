#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FTQ/app/AppDelegate.h"
#include "FTQ/app/entities.h"
#include "FTQ/kit/CustomAlertDelegate.h"
#include "FTQ/library/AssessmentMail.h"
#include "FTQ/plots/PlotLayout.h"
#include "FTQ/plots/PlotTableDelegates.h"
#include "FTQ/shell/PlotTableInput.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/foundation/property_list.h"
#include "platform/location/location_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/switch.h"

namespace ftq {

// The plot table: one assessment as a field map. Each cell of the assessment's plot layout is a square
// button, replications as rows (replication 1 at the bottom) and treatments as columns; the plot code
// stands large at the top, the treatment number small at the bottom right. Edited plots are yellow, empty
// cells grey. A tap opens value entry for the plot; the options popup switches on plot and treatment
// moves and adds empty rows and columns, and every change of the layout is saved at once.
class TreatmentTableVC : public ScreenBase,
                         public PlotTableInput,
                         public platform::ui::ScrollViewDelegate,
                         public CustomAlertDelegate,
                         public SpeechControllerDelegate,
                         public TargetDataHaveUpdateDelegate,
                         public UpdateSequenceDelegate,
                         public AssessmentMailComposeDelegate,
                         public platform::location::LocationManagerDelegate {
 public:
  static constexpr const char* kGoTargetFillData = "goTargetFillDataVC";
  static constexpr const char* kGoDataQuality = "DataQuality";
  // Cell sizes and fonts by idiom; neighbouring cells overlap by this much so that their borders meet.
  static constexpr double kPhoneCellSize = 100;
  static constexpr double kTabletCellSize = 150;
  static constexpr double kCellOverlap = 3;
  static constexpr double kMinimumZoom = 0.3;
  static constexpr double kMaximumZoom = 0.6;

  static void registerClass();
  TreatmentTableVC();

  std::weak_ptr<platform::ui::Button> heatMapButton;
  std::weak_ptr<platform::ui::Button> settingsButton;
  std::weak_ptr<platform::ui::Switch> toggleSwitch;
  // Input: the assessment shown.
  std::shared_ptr<Assessment> assessment;
  // The assessment's plots in descending plot-code order.
  std::vector<std::shared_ptr<Treatment>> sortedTreatments;
  // The plot last tapped: what value entry and the heat map open.
  std::shared_ptr<Treatment> selectedTreatment;
  // The application's delegate with the shared store; looked up when used, so that the scene can be
  // built (and checked) before the application runs.
  static AppDelegate& appDelegate() { return AppDelegate::shared(); }
  platform::location::LocationManager locationManager;
  // The last mail-error alert, kept until the next replaces it.
  std::shared_ptr<platform::ui::AlertController> sendMailErrorAlert;
  bool isLoctionClicked = false;
  bool isLocationFromVoice = false;
  std::weak_ptr<platform::ui::Button> uiBackBtn;
  std::weak_ptr<platform::ui::Button> uiLocationBtn;
  std::weak_ptr<platform::ui::Label> uiAssessmentNameLabel;
  std::weak_ptr<platform::ui::ScrollView> uiTreatmentScrollView;
  // Carries the cell buttons; the scroll view zooms it.
  std::shared_ptr<platform::ui::View> myScrollContentView;
  // Input: opened by the set-up wizard, so back returns to the home screen.
  bool fromCreatingMode = false;
  void openAssessment(std::shared_ptr<Assessment> shown, bool fromWizard) override {
    assessment = std::move(shown);
    fromCreatingMode = fromWizard;
  }
  // The cell last tapped or last marked.
  std::weak_ptr<platform::ui::Button> selectedButton;
  int addRowClicked = 0;
  int addColumnClicked = 0;
  bool movePlotSelected = false;
  std::vector<int> movePlotSelectionArray;
  bool moveTreatmentSelected = false;
  std::vector<int> moveTreatmentSelectionArray;
  // Columns and rows of the layout.
  int treatmentTotalCount = 0;
  int repetetionTotalCount = 0;
  std::weak_ptr<platform::ui::ScrollView> scrollViewObject;
  // Set once the grid has shown an edited plot: the settings then warn first.
  bool showSettingWarningAlert = false;
  int showSetWarningAlertCount = 0;
  // The layout's lists; value entry receives the label list itself, not a copy.
  std::vector<std::string> treatementCacheArray;
  std::shared_ptr<platform::PropertyList::Array> plotNoCacheArray;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void prepare(platform::ui::StoryboardSegue& segue, platform::ui::Object* sender) override;

  void styleControls();
  void applyLockState(bool locked);
  // Lays out a grid of `columns` × `rows` cells of the current lists in the content view and puts it back
  // into the scroll view at the zoom it opens with. As the platform's collection views do, only the cells
  // in view have buttons: the others get theirs as scrolling and zooming bring them into view, and let go
  // of them when they leave it. A large field has thousands of cells; a person sees a few dozen at a time.
  void buildPlotGrid(int columns, int rows);
  // Sorts the plots and reads the saved layout, seeding it at the first opening; writes the counts.
  void loadPlotLayout();
  // The action of every cell button ("selectedTreatment:").
  void selectTreatment(platform::ui::Object* sender);
  // Writes the label of the assessment's plot with this code to the store and saves. False when the plot
  // could not be read or the save failed (the console says which); the label then stays pending in the
  // context.
  bool updatePlotNo(const std::string& treatmentNumber, const std::string& plotNo);

  // From value entry.
  void highlightEditedPlot(const Treatment& plot) override;
  void markPlot(const Treatment& plot) override;

  platform::ui::View* viewForZooming(platform::ui::ScrollView& scrollView) override;
  void didScroll(platform::ui::ScrollView& scrollView) override;
  void didZoom(platform::ui::ScrollView& scrollView) override;
  void viewDidLayoutSubviews() override;

  // The options popup.
  bool didClickTreatMentOption(int option) override;
  bool didClickWarningTreatmentAlertYes(int tag) override;
  void clickAddRowColBtn(platform::ui::Object* sender) {}
  void clickSettingBtn(platform::ui::Object* sender);
  void clickBackBtn(platform::ui::Object* sender);
  void switchValueDidChange(platform::ui::Object* sender);
  // Stores the shown assessment's lock, then (on a later turn) tells the user.
  void saveLockState(bool locked);
  void showLockNotice(const std::string& state);
  // Yes of the lock notice: the assessment's CSV by mail.
  bool didClickAssessmentLock() override;

  // Whether a tapped plot waits for the assessment's date to be confirmed first: an unlocked assessment
  // not dated today (or not dated at all).
  bool needsDateConfirmation() const;
  void askDateConfirmation();
  bool didClickCalendarWithSelectedDate(platform::Date date) override;
  void saveAssessmentDate(platform::Date date);

  void clickLocationBtn(platform::ui::Object* sender);
  void askToRecordGPS();
  bool didClickYes() override;
  // Writes the device's last position to the assessment and stores it at once.
  void recordGPS();
  // Location access given or withdrawn (in the settings, say) while a GPS alert is on screen: the alert
  // gives way to what the GPS button now leads to, so that no refusal or question stands that no longer
  // holds.
  void didChangeAuthorization(platform::location::LocationManager& manager,
                              platform::location::AuthorizationStatus status) override;

  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override {}

 private:
  // What the GPS button leads to for a location access.
  enum class GPSOffer { systemQuestion, refusal, question };
  static GPSOffer gpsOfferFor(platform::location::AuthorizationStatus status);
  // The refusal, the question to record or the system's question, as the access is now.
  void offerGPSRecording();
  // Whether the assessment names its layout and counts; otherwise the screen shows a warning only.
  bool canShowAssessment() const;
  void showUnreadableAssessmentWarning();
  void showPlotOptions();
  void setLockableButtonsEnabled(bool enabled);
  void setTitleText();
  void rebuildPlotGrid();
  // Whether a grid of `columns` × `rows` cells shows a plot of one of the codes.
  bool gridShowsAnyOf(const std::unordered_set<std::string>& codes, int columns, int rows) const;
  // False when the lists could not be stored; the stored ones are then unchanged.
  bool saveLayoutLists();
  // The layout as the screen holds it.
  PlotLayout shownLayout() const;
  // After a change of the layout that could not be stored: the layout goes back to `before` on the screen
  // and in the user defaults (where the change may have been stored before the store refused the plots'
  // labels), and the person is told. When not even that can be written, the screen shows what the user
  // defaults hold, which is what the next start shows.
  void undoLayoutChange(const PlotLayout& before);
  // A message from the string tables, acknowledged with OK.
  void moveTreatment(int index);
  void movePlot(platform::ui::Button& cell);
  void addColumn();
  void addRow();
  // Clears the grid and inserts an empty plot of the assessment for an added row or column.
  std::shared_ptr<Treatment> startAddition(bool column);
  // Draws and stores the grown layout; when it cannot be stored, the grid goes back to `before` and the
  // placeholder plot is dropped.
  void finishAddition(const PlotLayout& before, const std::shared_ptr<Treatment>& placeholder);
  std::shared_ptr<Treatment> plotWithCode(const std::string& code) const;
  platform::ui::Button* cellOfPlot(const Treatment& plot);
  // Notes the cell as the code's unless a cell of a lower index shows the code already.
  void keepFirstCellOfCode(const std::string& code, const std::shared_ptr<platform::ui::Button>& cell);
  // Empties the content view, and the look-up of its cells with it.
  void clearPlotGrid();

  // What every cell of the grid being shown is made with.
  struct GridPlan {
    int columns = 0;
    int rows = 0;
    double cellSize = 0;
    double step = 0;  // from one cell to the next: neighbours overlap by their border
    platform::ui::Font titleFont;
    platform::ui::Font labelFont;
    std::unordered_set<std::string> editedCodes;
  };
  // Rows and columns of the grid as laid out on the screen (row 0 at the top, column 0 on the left).
  struct CellRange {
    int firstRow = 0;
    int lastRow = -1;
    int firstColumn = 0;
    int lastColumn = -1;
  };
  // The cells in view; the whole grid when there is no scroll view to show it.
  CellRange cellsInView() const;
  // Makes the buttons of the cells in view that have none yet, and lets go of those out of view.
  void makeCellsInView();
  void dropCellsOutside(const CellRange& range);
  void makeCell(int row, int column);
  void insertCellInDrawingOrder(const std::shared_ptr<platform::ui::Button>& cell, int row, int column);

  // The cell in view of each plot code (its first cell where a code repeats), noted as cells are made: value
  // entry marks a plot at every key press. A cell out of view has no button to mark; the grid built when
  // the plot table shows again draws what value entry stored.
  std::unordered_map<std::string, std::weak_ptr<platform::ui::Button>> cellsByCode_;
  std::optional<GridPlan> grid_;
  // Whether each cell (by row × columns + column) has its button yet.
  std::vector<bool> cellMade_;
  bool assessmentReadable_ = false;
  // The grid built while loading is still current when the screen first appears; every later appearance
  // (back from value entry, say) rebuilds it to show what changed meanwhile.
  bool gridFreshFromLoad_ = false;
  // The GPS refusal or question last shown, and for which access.
  std::weak_ptr<platform::ui::ViewController> gpsAlert_;
  GPSOffer gpsAlertOffer_ = GPSOffer::systemQuestion;
};

}  // namespace ftq
