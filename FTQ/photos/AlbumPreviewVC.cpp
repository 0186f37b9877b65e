/*
 * Shows the photo album named by kAlbumTitle as a grid of numbered thumbnails. loadAlbum settles
 * photo access; load then fills three parallel vectors (assets, images, seletedNow), which the
 * grid's data-source methods read by row. In select mode (editMode), taps and spoken numbers
 * toggle marks; Delete and E-mail then act on the marked photos. A finished deletion clears all
 * three vectors before loading again, because load only appends. Voice commands either act at once
 * or are stored in voiceTaskName for handleVoiceCommand. An alert raised before the screen appears
 * waits in pendingAlert_ until viewDidAppear.
 */
#include "FTQ/photos/AlbumPreviewVC.h"

#include <algorithm>
#include <cmath>

#include "FTQ/app/AnalyticsHelper.h"
#include "FTQ/kit/GridVoiceScrolling.h"
#include "FTQ/library/AssessmentMail.h"
#include "FTQ/photos/PhotoPresentorVC.h"
#include "FTQ/shell/SpeechWords.h"
#include "platform/foundation/console.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/text.h"
#include "platform/media/image_manager.h"
#include "platform/ui/application.h"
#include "platform/ui/application_state.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/resources.h"
#include "platform/ui/storyboard.h"

namespace ftq {

namespace media = platform::media;
namespace ui = platform::ui;
using ui::CollectionView;
using ui::IndexPath;
using ui::Object;

namespace {

// Analytics category for the Delete and E-mail button events.
constexpr const char* kCategory = "PhotoManagement";
constexpr const char* kMarkedImage = "selected3";
constexpr const char* kUnmarkedImage = "Unselected2";

bool isPhone() {
  return ui::Application::shared().userInterfaceIdiom() == ui::UserInterfaceIdiom::phone;
}

// The grid's thumbnails, kept from one opening of the album to the next: scaling them to the cell is most
// of an opening's work. Bounded, and never a photo's picture from before its file changed.
media::CachingImageManager& albumThumbnails() {
  // A function-local static, made on first use and shared by every AlbumPreviewVC for the life of
  // the process.
  static media::CachingImageManager thumbnails;
  return thumbnails;
}

// Shown in place of a thumbnail the library could not make, so that the photo keeps its place.
media::Image placeholderThumbnail() {
  // A fixed kThumbnailSide (50) square, whatever side the grid cells have at the moment.
  return media::Image::filled(static_cast<int>(AlbumPreviewVC::kThumbnailSide),
                              static_cast<int>(AlbumPreviewVC::kThumbnailSide), ui::Color::darkGray());
}

}  // namespace

void CustomAlbumCollectionViewCell::registerClass() {
  // The outlet names must match the cell's storyboard connections as written.
  ui::registerClass<CustomAlbumCollectionViewCell>("CustomAlbumCollectionViewCell", "CollectionViewCell")
      .outlet("uiThumbnailImageView", &CustomAlbumCollectionViewCell::uiThumbnailImageView)
      .outlet("uiSelectedImageView", &CustomAlbumCollectionViewCell::uiSelectedImageView)
      .outlet("uiAssessmentSequenceLabel", &CustomAlbumCollectionViewCell::uiAssessmentSequenceLabel);
}

void CustomAlbumCollectionViewCell::awakeFromNib() {
  CollectionViewCell::awakeFromNib();
  layer().cornerRadius = 5.0;
  if (auto number = uiAssessmentSequenceLabel.lock()) {
    number->setClipsToBounds(true);
    // With clipsToBounds set, the corner radius rounds the number label's background and border.
    number->layer().cornerRadius = 14.0;
    number->layer().borderWidth = 2.0;
  }
  // Also called after each configuration in cellForItem, so the number stays above the thumbnail
  // and the mark.
  bringNumberToFront();
}

void CustomAlbumCollectionViewCell::bringNumberToFront() {
  auto number = uiAssessmentSequenceLabel.lock();
  // A label not yet in a view hierarchy has no superview to reorder, so nothing is done.
  if (number && number->superview() != nullptr) number->superview()->bringSubviewToFront(*number);
}

void AlbumPreviewVC::registerClass() {
  CustomAlbumCollectionViewCell::registerClass();
  // The action selector strings, "clcikDelete:" included, must match the storyboard's connections
  // exactly as they stand.
  ui::registerClass<AlbumPreviewVC>("AlbumPreviewVC", "ScreenBase")
      .outlet("uiCollectionView", &AlbumPreviewVC::uiCollectionView)
      .outlet("uiBackBtn", &AlbumPreviewVC::uiBackBtn)
      .outlet("uiDeleteBtn", &AlbumPreviewVC::uiDeleteBtn)
      .outlet("uiEmailBtn", &AlbumPreviewVC::uiEmailBtn)
      .outlet("uiSelectBtn", &AlbumPreviewVC::uiSelectBtn)
      .action("clickSelect:", &AlbumPreviewVC::clickSelect)
      .action("clcikDelete:", &AlbumPreviewVC::clcikDelete)
      .action("clickEmail:", &AlbumPreviewVC::clickEmail)
      .action("clickBack:", &AlbumPreviewVC::clickBack);
}

void AlbumPreviewVC::viewDidLoad() {
  ScreenBase::viewDidLoad();
  if (auto grid = uiCollectionView.lock()) {
    // Only a flow layout has line spacing; any other layout is left as it is.
    if (auto* flow = dynamic_cast<ui::FlowLayout*>(&grid->collectionViewLayout()))
      flow->minimumLineSpacing = isPhone() ? 10.0 : 15.0;
  }
  // This may raise an access alert before the screen is in the window; showAlert holds it until
  // viewDidAppear.
  loadAlbum();
  for (const auto* outlet : {&uiBackBtn, &uiDeleteBtn, &uiEmailBtn}) {
    if (auto button = outlet->lock()) {
      button->layer().borderColor = ui::Color::white();
      button->layer().borderWidth = 2.0;
    }
  }
  // The select button's border tells the mode, so it starts without the border its control class gives it.
  styleSelectButton(editMode);
}

void AlbumPreviewVC::viewWillAppear(bool animated) {
  ScreenBase::viewWillAppear(animated);
  // Commands accepted by speechRecognized (it returns true) are carried out afterwards by
  // handleVoiceCommand, using voiceTaskName.
  takeVoiceCommands(AfterAcceptedCommand::handleVoiceCommand);
}

void AlbumPreviewVC::viewDidAppear(bool animated) {
  ScreenBase::viewDidAppear(animated);
  // std::exchange empties pendingAlert_, so the alert is presented at most once, even if the
  // screen appears again.
  if (auto alert = std::exchange(pendingAlert_, nullptr)) present(alert, true);
  // Reloads on each appearance, for instance on coming back from the pager.
  reloadGrid();
  if (auto grid = uiCollectionView.lock())
    initVoiceScrollPosition(*grid, currentIndexPathrow, lowestIndexPath);
}

void AlbumPreviewVC::viewDidLayoutSubviews() {
  ScreenBase::viewDidLayoutSubviews();
  // A new width (a turned device) sizes the thumbnails again.
  auto grid = uiCollectionView.lock();
  // laidOutWidth_ starts at 0, so the first layout with a real width always reloads; later passes
  // at the same width return early instead of reloading on every layout pass.
  if (!grid || grid->bounds().width() == laidOutWidth_) return;
  laidOutWidth_ = grid->bounds().width();
  grid->reloadData();
}

void AlbumPreviewVC::reloadGrid() {
  auto grid = uiCollectionView.lock();
  if (!grid) return;
  // layoutIfNeeded lays the grid out now instead of at the next layout pass.
  grid->reloadData();
  grid->layoutIfNeeded();
}

// Loading

void AlbumPreviewVC::loadAlbum() {
  switch (media::PhotoLibrary::authorizationStatus()) {
    case media::AuthorizationStatus::restricted:
    case media::AuthorizationStatus::denied:
      refusedAccess();
      return;
    case media::AuthorizationStatus::authorized:
      load();
      return;
    // Limited access loads nothing and shows no alert; the grid stays empty.
    case media::AuthorizationStatus::limited:
      return;
    case media::AuthorizationStatus::notDetermined:
      break;
  }
  std::weak_ptr<Object> weakSelf = weak_from_this();
  // The answer may come on another queue: platform::async moves it to the main queue. The weak
  // pointer lets a screen that has already closed ignore the answer.
  media::PhotoLibrary::requestAuthorization([weakSelf](media::AuthorizationStatus status) {
    platform::async([weakSelf, status] {
      auto self = std::static_pointer_cast<AlbumPreviewVC>(weakSelf.lock());
      if (!self) return;
      if (status == media::AuthorizationStatus::authorized) {
        self->load();
      } else if (status != media::AuthorizationStatus::limited) {
        self->refusedAccess();
      }
    });
  });
}

void AlbumPreviewVC::refusedAccess() {
  showAlert(ui::localizedText("warning"), ui::localizedText("photoAccessMessage"));
  // The application asks only as the screen opens; the settings can allow the photos while it is open.
  std::weak_ptr<AlbumPreviewVC> weakSelf = sharedAs<AlbumPreviewVC>();
  // Checks the access again each time the application becomes active. The token is reset before
  // load runs, so a later activation does not append the album a second time.
  accessFromSettingsObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      ui::kApplicationDidBecomeActiveNotification, [weakSelf](const platform::Notification&) {
        auto self = weakSelf.lock();
        if (!self || media::PhotoLibrary::authorizationStatus() != media::AuthorizationStatus::authorized)
          return;
        self->accessFromSettingsObserver_.reset();
        self->load();
      });
}

void AlbumPreviewVC::forgetKeptThumbnails() { albumThumbnails().stopCachingImagesForAllAssets(); }

void AlbumPreviewVC::load() {
  auto& library = media::PhotoLibrary::shared();
  // When several albums share the title, only the first is shown.
  const auto albums = library.fetchAlbums(kAlbumTitle);
  if (albums.empty()) {
    // No album: the vectors and the grid are left as they were.
    platform::console::writeLine("not find the album");
    return;
  }
  auto& thumbnails = albumThumbnails();
  const auto photos = library.fetchAssets(albums.front(), true);
  // Deleted photos, and photos of another album, are not kept for the next opening.
  thumbnails.keepCachingImagesOnlyFor(photos);
  // As sharp as the cell shows them: its side in the screen's pixels. Fast delivery makes them from the
  // library's thumbnails, which are that large; an original would take far longer to decode.
  const double pixelSide = std::ceil(thumbnailSide() * ui::screenScale());
  media::ImageRequestOptions options;
  options.deliveryMode = media::ImageDeliveryMode::fastFormat;
  options.resizeMode = media::ImageResizeMode::fast;
  // Synchronous delivery runs the callback before requestImage returns, which the by-reference
  // capture of the local thumbnail depends on.
  options.synchronous = true;
  for (const auto& asset : photos) {
    // Photo, thumbnail and mark go in together: a photo without a thumbnail shows a placeholder, so that
    // Delete, E-mail and the pager act on the photo the grid shows.
    std::optional<media::Image> thumbnail;
    // Aspect-fill fills the whole square, cropping the longer side.
    thumbnails.requestImage(asset, {pixelSide, pixelSide}, media::ImageContentMode::aspectFill, options,
                            [&thumbnail](std::optional<media::Image> image, const media::ImageResultInfo&) {
                              thumbnail = std::move(image);
                            });
    assets.push_back(asset);
    images.push_back(thumbnail.value_or(placeholderThumbnail()));
    // Each photo starts unmarked.
    seletedNow.push_back(false);
  }
  // A load that comes after the grid first showed (access granted on first opening) shows at once.
  reloadGrid();
}

// Grid

int AlbumPreviewVC::numberOfItems(CollectionView&, int) {
  // Every reload passes through here, so the select button turns yellow or white as marks are
  // toggled.
  if (editMode) styleSelectButton(true);
  return static_cast<int>(images.size());
}

bool AlbumPreviewVC::anyMarked() const {
  return std::find(seletedNow.begin(), seletedNow.end(), true) != seletedNow.end();
}

void AlbumPreviewVC::styleSelectButton(bool on) {
  auto button = uiSelectBtn.lock();
  if (!button) return;
  // Yellow only in select mode with at least one mark; outside select mode the border width is 0.
  const ui::Color colour = on && anyMarked() ? ui::Color::yellow() : ui::Color::white();
  button->layer().borderWidth = on ? 2.0 : 0.0;
  button->layer().borderColor = colour;
  button->setTitleColor(colour);
}

std::shared_ptr<ui::CollectionViewCell> AlbumPreviewVC::cellForItem(CollectionView& collection,
                                                                    IndexPath path) {
  auto cell = collection.dequeueReusableCell(CustomAlbumCollectionViewCell::kReuseIdentifier, path);
  auto* thumbnail = dynamic_cast<CustomAlbumCollectionViewCell*>(cell.get());
  const auto row = static_cast<std::size_t>(path.row);
  // A cell of another class, or a row past the loaded images, is returned unconfigured.
  if (thumbnail == nullptr || row >= images.size()) return cell;
  if (auto imageView = thumbnail->uiThumbnailImageView.lock()) imageView->setImage(images[row].content());
  if (auto number = thumbnail->uiAssessmentSequenceLabel.lock())
    number->setText(std::to_string(path.row + 1));
  if (auto mark = thumbnail->uiSelectedImageView.lock()) {
    // Marks are shown only in select mode; an unmarked photo shows a half-transparent empty mark.
    mark->setHidden(!editMode);
    const bool marked = row < seletedNow.size() && seletedNow[row];
    mark->setImageName(marked ? kMarkedImage : kUnmarkedImage);
    mark->setAlpha(marked ? 1.0 : 0.5);
  }
  thumbnail->bringNumberToFront();
  return cell;
}

std::optional<ui::Size> AlbumPreviewVC::sizeForItem(CollectionView& collection, IndexPath) {
  // Seven thumbnails a row on a phone, five on a tablet.
  const int perRow = isPhone() ? 7 : 5;
  double spacing = 10;
  if (auto* flow = dynamic_cast<ui::FlowLayout*>(&collection.collectionViewLayout()))
    spacing = flow->minimumInteritemSpacing;
  // Half a point less than an exact fit. For example, a 375-point phone grid with spacing 10 gives
  // (375 − 60) / 7 − 0.5 = 44.5, and the row totals 7 × 44.5 + 60 = 371.5. The max keeps the side
  // positive on a zero or very narrow width.
  const double side = std::max(1.0, (collection.bounds().width() - spacing * (perRow - 1)) / perRow - 0.5);
  return ui::Size{side, side};
}

double AlbumPreviewVC::thumbnailSide() {
  auto grid = uiCollectionView.lock();
  if (!grid) return kThumbnailSide;
  // Every item has the same size, so item 0 stands for all of them.
  return sizeForItem(*grid, {0, 0}).value_or(ui::Size{kThumbnailSide, kThumbnailSide}).width;
}

void AlbumPreviewVC::didSelectItem(CollectionView&, IndexPath path) {
  // In select mode a tap marks the photo instead of opening the pager.
  if (editMode) {
    toggleMark(path.row);
    return;
  }
  // prepare reads this to open the pager at the tapped photo.
  selectedIndexPath = path;
  performSegue(kGoPager, this);
}

void AlbumPreviewVC::toggleMark(int row) {
  // Rows outside the loaded photos, whether tapped or spoken, are ignored.
  if (row < 0 || row >= static_cast<int>(seletedNow.size())) return;
  seletedNow[static_cast<std::size_t>(row)] = !seletedNow[static_cast<std::size_t>(row)];
  // The reload redraws the mark and, through numberOfItems, the select button's colour.
  reloadGrid();
}

void AlbumPreviewVC::prepare(ui::StoryboardSegue& segue, Object* sender) {
  ScreenBase::prepare(segue, sender);
  if (auto* pager = segue.destinationAs<PhotoPresentorVC>()) {
    pager->assets = assets;
    // With no tapped photo, the pager receives no index.
    pager->index = selectedIndexPath ? std::optional<int>(selectedIndexPath->row) : std::nullopt;
  }
}

// Buttons

void AlbumPreviewVC::clickSelect(Object*) {
  editMode = !editMode;
  // Entering select mode clears every mark; leaving keeps the marks but hides them.
  if (editMode) std::fill(seletedNow.begin(), seletedNow.end(), false);
  styleSelectButton(editMode);
  reloadGrid();
}

void AlbumPreviewVC::clcikDelete(Object*) {
  if (!editMode) return;
  // Logged on every press in select mode, before the checks for photos and marks.
  AnalyticsHelper::logEvent(kCategory, "Photo_Delete_Button_Selected", 0);
  // While a deletion waits for its answer, further presses do nothing.
  if (images.empty() || !anyMarked() || deletionPending_) return;
  std::vector<media::Asset> marked;
  // Bounded by both vectors, so indices stay valid even if their sizes ever differ.
  for (std::size_t i = 0; i < assets.size() && i < seletedNow.size(); ++i) {
    if (seletedNow[i]) marked.push_back(assets[i]);
  }
  deletionPending_ = true;
  std::weak_ptr<Object> weakSelf = weak_from_this();
  media::PhotoLibrary::shared().performChanges(
      [marked](media::PhotoLibraryChanges& changes) { changes.deleteAssets(marked); },
      [weakSelf](bool success, const std::optional<platform::Error>& error) {
        platform::console::writeLine(std::string("\nDeleted Image -> ") + (success ? "Success" : "Error!"));
        // Finishing runs on the main queue. If the screen has closed by then, only the log line
        // remains.
        platform::async([weakSelf, success, error] {
          if (auto self = std::static_pointer_cast<AlbumPreviewVC>(weakSelf.lock()))
            self->finishDeletion(success, error);
        });
      });
}

void AlbumPreviewVC::finishDeletion(bool success, const std::optional<platform::Error>& error) {
  // Both flags are cleared on either outcome, so a later button press or spoken delete can start
  // again.
  deletionPending_ = false;
  isDeletePhotoActive = false;
  if (!success) {
    platform::console::writeLine("Error: " + (error ? error->localizedDescription() : std::string("nil")));
    // On failure, the photos and their marks are kept as they are, and the person can try again.
    return;
  }
  // All three vectors are cleared together because load appends; this keeps entry i of each on the
  // same photo.
  assets.clear();
  images.clear();
  seletedNow.clear();
  loadAlbum();
  // Also covers the case where load returns early (album gone): the emptied grid still shows.
  reloadGrid();
  // With the marks gone, the button's colour returns to white.
  styleSelectButton(editMode);
}

std::shared_ptr<platform::mail::MailComposeViewController> AlbumPreviewVC::makeMailComposer() {
  auto composer = std::make_shared<platform::mail::MailComposeViewController>();
  // Makes this screen the composer's delegate, so mailComposeControllerDidFinish closes it.
  composer->setMailComposeDelegate(sharedAs<AlbumPreviewVC>());
  composer->setSubject(std::string(kAlbumTitle) + " " + ui::localizedText("Photos"));
  composer->setMessageBody(kAssessmentMailBody, false);
  media::ImageRequestOptions options;
  // Synchronous, so every attachment is added before the composer is returned; the callback
  // captures composer and attached by reference.
  options.synchronous = true;
  int attached = 0;
  for (std::size_t i = 0; i < assets.size() && i < seletedNow.size(); ++i) {
    if (!seletedNow[i]) continue;
    const auto& asset = assets[i];
    // Requested at the asset's full pixel size, not the thumbnail's.
    media::ImageManager::defaultManager().requestImage(
        asset, {static_cast<double>(asset.pixelWidth), static_cast<double>(asset.pixelHeight)},
        media::ImageContentMode::aspectFill, options,
        [&](std::optional<media::Image> image, const media::ImageResultInfo&) {
          // A photo without an image or JPEG data is skipped, and the counter rises only for
          // attached photos. If the second of three marked photos fails, the others become
          // Image1.jpg and Image2.jpg.
          auto jpeg = image ? image->jpegData(kJpegQuality) : std::nullopt;
          if (!jpeg) return;
          composer->addAttachmentData(std::move(*jpeg), "image/jpeg",
                                      "Image" + std::to_string(++attached) + ".jpg");
        });
  }
  return composer;
}

void AlbumPreviewVC::clickEmail(Object*) {
  if (!editMode) return;
  // The event name carries the number of photos in the album, not the number marked, e.g.
  // "Photos_Send_12".
  AnalyticsHelper::logEvent(kCategory, "Photos_Send_" + std::to_string(images.size()), 0);
  if (images.empty() || !anyMarked()) return;
  sendAssessmentMail(*this, makeMailComposer(), libraryNoMailAlertTexts());
}

void AlbumPreviewVC::mailComposeControllerDidFinish(platform::mail::MailComposeViewController& controller,
                                                    platform::mail::MailComposeResult,
                                                    const std::optional<platform::Error>&) {
  // Closed whatever the result; the result and error are not looked at.
  controller.dismiss(true);
}

void AlbumPreviewVC::clickBack(Object*) {
  sharedSpeechController().matchCount = 0;
  leaveScreen(*this);
}

void AlbumPreviewVC::showAlert(const std::string& title, const std::string& message) {
  // With no button of its own the alert could never be closed.
  auto alert = ui::AlertController::make(title, message);
  alert->addAction(std::make_shared<ui::AlertAction>("OK", ui::AlertAction::Style::defaultStyle));
  // The view loads before the screen is in the window: the alert then waits for the screen to appear.
  if (appearanceState() == ui::AppearanceState::appeared) {
    present(alert, true);
  } else {
    pendingAlert_ = alert;
  }
}

// Voice

bool AlbumPreviewVC::speechRecognized(const std::string& word, const std::string& text) {
  // An unrecognised word gives nothing and is not accepted.
  const auto heard = HeardWord::recognize(word, text);
  if (!heard) return false;
  if (heard->is("back")) {
    clickBack(nullptr);
    // Back and e-mail act at once and return false. Scroll, select and delete are stored and
    // return true, so handleVoiceCommand carries them out.
    return false;
  }
  if (heard->is("scrollup", "up")) {
    // The stored word is what handleVoiceCommand later compares with speechWord for the same key.
    voiceTaskName = heard->storedWord("scrollup");
    return true;
  }
  if (heard->is("scrolldown", "down")) {
    voiceTaskName = heard->storedWord("scrolldown");
    return true;
  }
  if (heard->is("select")) {
    voiceTaskName = heard->storedWord("select");
    return true;
  }
  if (heard->is("email")) {
    clickEmail(nullptr);
    return false;
  }
  if (heard->is("delete")) {
    voiceTaskName = heard->storedWord("delete");
    return true;
  }
  if (switchVoiceGate(*heard)) return false;
  platform::console::writeLine(heard->asHeard());
  // Spoken photo numbers count only in select mode.
  if (!editMode) return false;
  const auto photo = spokenNumber(heard->keys(), heard->asHeard());
  // Numbers count from 1, as the grid shows them: 3 toggles row 2; 0 or anything past the last
  // photo is ignored.
  if (photo && *photo >= 1 && *photo <= static_cast<std::int64_t>(images.size()))
    toggleMark(static_cast<int>(*photo - 1));
  return false;
}

void AlbumPreviewVC::handleVoiceCommand() {
  // Whatever the command turns out to be, the controller takes the next one a second later.
  resetMatchCountLater();
  const auto keys = loadSpeechKeys();
  if (!keys) return;
  // True when voiceTaskName equals the stored word of any given command; empty stored words are
  // skipped, so an empty voiceTaskName never matches.
  auto is = [&](std::initializer_list<const char*> commands) {
    for (const char* command : commands) {
      const std::string value = speechWord(*keys, command);
      if (!value.empty() && voiceTaskName == value) return true;
    }
    return false;
  };
  const bool up = is({"scrollup", "up"});
  if (up || is({"scrolldown", "down"})) {
    auto grid = uiCollectionView.lock();
    // The last argument asks for downward scrolling. With no target (for example, already at the
    // end), nothing scrolls and currentIndexPathrow is unchanged.
    const auto target =
        voiceScrollTarget(currentIndexPathrow, lowestIndexPath, static_cast<int>(assets.size()), !up);
    if (grid && target) {
      currentIndexPathrow = *target;
      scrollGridToItem(*grid, *target);
    }
  } else if (is({"select"})) {
    clickSelect(nullptr);
  } else if (is({"delete"})) {
    // A spoken delete is ignored while an earlier spoken delete is still running.
    if (!isDeletePhotoActive) {
      isDeletePhotoActive = true;
      clcikDelete(nullptr);
      // Nothing to delete: the next spoken delete must not find the flag still set.
      if (!deletionPending_) isDeletePhotoActive = false;
    }
  }
}

void AlbumPreviewVC::resetMatchCountLater() {
  // Runs on the main queue one second later, whichever command was heard.
  platform::asyncAfter(1.0, [] { sharedSpeechController().matchCount = 0; });
}

}  // namespace ftq
