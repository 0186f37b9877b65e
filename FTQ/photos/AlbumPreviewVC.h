#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/shell/HomeVC.h"
#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/foundation/notification_center.h"
#include "platform/mail/mail_compose_view_controller.h"
#include "platform/media/image.h"
#include "platform/media/photo_library.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace ftq {

// One thumbnail of the album grid with its number and, in select mode, its selection mark.
class CustomAlbumCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "customAlbumCollectionViewCell";
  static void registerClass();

  std::weak_ptr<platform::ui::ImageView> uiThumbnailImageView;
  std::weak_ptr<platform::ui::ImageView> uiSelectedImageView;
  std::weak_ptr<platform::ui::Label> uiAssessmentSequenceLabel;

  void awakeFromNib() override;
  void bringNumberToFront();
};

// The application's album "FTQ" as a grid of numbered thumbnails, newest first. In select mode the user
// marks photos and deletes them from the photo library (the system asks first) or mails them as JPEG
// attachments; outside select mode a tap opens the full-screen pager at the tapped photo.
//
// Entry i of `assets`, `images` and `seletedNow` always belongs to the same photo, grid item i.
class AlbumPreviewVC : public ScreenBase,
                       public AlbumImageInput,
                       public SpeechControllerDelegate,
                       public platform::ui::CollectionViewDataSource,
                       public platform::ui::CollectionViewDelegate,
                       public platform::mail::MailComposeDelegate {
 public:
  static constexpr const char* kAlbumTitle = "FTQ";
  static constexpr const char* kGoPager = "goPhotoPresentorVC";
  static constexpr double kThumbnailSide = 50;
  static constexpr double kJpegQuality = 0.7;

  static void registerClass();

  std::weak_ptr<platform::ui::CollectionView> uiCollectionView;
  std::weak_ptr<platform::ui::Button> uiBackBtn;
  std::weak_ptr<platform::ui::Button> uiDeleteBtn;
  std::weak_ptr<platform::ui::Button> uiEmailBtn;
  std::weak_ptr<platform::ui::Button> uiSelectBtn;
  // Set while a deletion started by voice runs.
  bool isDeletePhotoActive = false;
  // Handed in by the home screen; not used here.
  std::optional<std::string> imageFromAlbum;
  std::vector<platform::media::Image> images;
  std::vector<bool> seletedNow;
  std::vector<platform::media::Asset> assets;
  std::optional<platform::ui::IndexPath> selectedIndexPath;
  bool editMode = false;
  std::string voiceTaskName;
  int currentIndexPathrow = 0;
  int lowestIndexPath = 0;

  void setImageFromAlbum(std::optional<std::string> image) override { imageFromAlbum = std::move(image); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void prepare(platform::ui::StoryboardSegue& segue, platform::ui::Object* sender) override;

  void clickSelect(platform::ui::Object* sender);
  void clcikDelete(platform::ui::Object* sender);
  void clickEmail(platform::ui::Object* sender);
  void clickBack(platform::ui::Object* sender);

  // Asks for access when needed, then loads the album (see load).
  void loadAlbum();
  // Appends the album's photos, newest first, with their thumbnails and cleared marks, and shows them.
  void load();
  // Forgets the thumbnails kept from earlier openings: the next opening makes them all afresh.
  static void forgetKeptThumbnails();
  // The side of a grid cell in points.
  double thumbnailSide();

  int numberOfItems(platform::ui::CollectionView& collection, int section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& collection,
                                                                platform::ui::IndexPath path) override;
  std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView& collection,
                                                platform::ui::IndexPath path) override;
  void didSelectItem(platform::ui::CollectionView& collection, platform::ui::IndexPath path) override;

  void mailComposeControllerDidFinish(platform::mail::MailComposeViewController& controller,
                                      platform::mail::MailComposeResult result,
                                      const std::optional<platform::Error>& error) override;

  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override;

  // The mail of the marked photos, in grid order: "Image1.jpg", "Image2.jpg", ... (made whether or not the
  // device can send it).
  std::shared_ptr<platform::mail::MailComposeViewController> makeMailComposer();
  bool isDeletionPending() const { return deletionPending_; }

 private:
  bool anyMarked() const;
  void reloadGrid();
  void styleSelectButton(bool on);
  void toggleMark(int row);
  void finishDeletion(bool success, const std::optional<platform::Error>& error);
  void showAlert(const std::string& title, const std::string& message);
  // Access refused: the photos show once the person allows them in the settings and comes back.
  void refusedAccess();
  void initScrollPosition();
  void resetMatchCountLater();

  // A deletion waits for the person's answer and the library: further presses are ignored until then.
  bool deletionPending_ = false;
  double laidOutWidth_ = 0;
  std::shared_ptr<platform::ui::AlertController> pendingAlert_;
  platform::ObserverToken accessFromSettingsObserver_;
};

}  // namespace ftq
