// The album browser: the album's photos newest first, select mode and its marks, Delete through the
// system's confirmation, E-mail with JPEG attachments, access, and the voice commands.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "FTQ/kit/GridVoiceScrolling.h"
#include "FTQ/shell/SpeechWords.h"
#include "album_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_io.h"
#include "platform/mail/mail_compose_view_controller.h"
#include "platform/media/image.h"
#include "platform/ui/alert_controller.h"
#include "support/scoped_environment.h"

namespace ftq::testing {
namespace {

using platform::ui::Color;

// Four photos go into the default album and two into "Holiday", so exactly four cells must appear,
// in the same order as the library's own list for the album.
TEST_F(AlbumTest, ShowsTheAlbumsPhotosNewestFirstAndNumbered) {
  seedAlbum(4);
  seedAlbum(2, "Holiday");  // another album's photos are not shown
  openAlbum();
  ASSERT_EQ(itemsShown(), 4);
  EXPECT_EQ(album->assets, albumPhotos());
  // Each neighbouring pair must have strictly decreasing creation dates, so two photos with equal
  // dates would fail this check.
  for (std::size_t i = 1; i < album->assets.size(); ++i)
    EXPECT_GT(album->assets[i - 1].creationDate, album->assets[i].creationDate);
  for (int item = 0; item < 4; ++item) {
    // Cell numbers count from 1: item 0 shows "1" and item 3 shows "4".
    EXPECT_EQ(numberShown(item), std::to_string(item + 1));
    // Thumbnails are as sharp as their cell: its side in the phone screen's pixels (3 a point).
    auto thumbnail = cell(item)->uiThumbnailImageView.lock();
    // Only the height is compared, rounded up: a cell 123.5 points wide expects ceil(370.5) = 371
    // pixels.
    EXPECT_EQ(album->images[static_cast<std::size_t>(item)].pixelHeight(),
              std::ceil(cell(item)->frame().width() * 3))
        << "a cell of " << cell(item)->frame().width() << " points";
    // The cell's image view must hold the same content as album->images at that index, so that
    // array is kept in grid order.
    EXPECT_EQ(thumbnail->image(), album->images[static_cast<std::size_t>(item)].content());
    // Outside select mode no mark shows.
    EXPECT_TRUE(cell(item)->uiSelectedImageView.lock()->isHidden());
  }
  // seletedNow holds one flag per photo, and every flag is false on opening.
  EXPECT_EQ(album->seletedNow, std::vector<bool>(4, false));
}

// Every original is overwritten with bytes that are not an image, so any sharp picture that shows
// here must come from the stored thumbnails.
TEST_F(AlbumTest, OpensSharpFromTheThumbnailsMadeAtSavingWithoutDecodingAnOriginal) {
  seedAlbum(3);
  // Originals that no longer decode: an opening that reads them would show placeholders.
  const auto originals = media::PhotoLibrary::shared().folder() / "Originals";
  // ASSERT stops the test if any original cannot be rewritten, since a surviving original would
  // let the test pass for the wrong reason.
  for (const auto& entry : std::filesystem::directory_iterator(originals))
    ASSERT_TRUE(platform::writeFileAtomically(entry.path(), std::string("not a picture")));
  // The album is opened once per device kind, and the expected pixel height follows each device's
  // screenScale() rather than a fixed 3.
  for (const bool phone : {true, false}) {
    useDevice(phone ? "phone" : "pad");
    openAlbum();
    ASSERT_EQ(itemsShown(), 3);
    for (int item = 0; item < 3; ++item) {
      const auto& shown = album->images[static_cast<std::size_t>(item)];
      EXPECT_EQ(shown.pixelHeight(), std::ceil(cell(item)->frame().width() * platform::ui::screenScale()))
          << (phone ? "phone" : "tablet") << ", photo " << item;
      // This samples the pixel at the middle column, two rows above the bottom edge; a dark gray
      // pixel there counts as the placeholder.
      EXPECT_NE(shown.pixelAt(shown.pixelWidth() / 2, shown.pixelHeight() - 2), Color::darkGray())
          << "photo " << item << " shows the placeholder on the " << (phone ? "phone" : "tablet");
    }
  }
}

// Nothing is seeded, so the album does not exist; console output is captured only around the
// opening.
TEST_F(AlbumTest, AnAlbumThatIsMissingLeavesTheGridEmpty) {
  platform::console::beginCapture();
  openAlbum();
  const auto lines = platform::console::endCapture();
  EXPECT_EQ(itemsShown(), 0);
  // std::find compares whole lines, so one captured line must be exactly this text.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "not find the album"), lines.end());
}

// selectModeMarking({0, 2}) turns select mode on and marks items 0 and 2 in that order.
TEST_F(AlbumTest, SelectModeOnClearsTheMarksAndOffHidesButKeepsThem) {
  seedAlbum(4);
  openAlbum();
  selectModeMarking({0, 2});
  EXPECT_TRUE(album->editMode);
  EXPECT_EQ(album->seletedNow, (std::vector<bool>{true, false, true, false}));
  auto mark = [&](int item) { return cell(item)->uiSelectedImageView.lock(); };
  EXPECT_FALSE(mark(0)->isHidden());
  // A marked cell shows "selected3" at full opacity, and an unmarked one shows "Unselected2" at
  // half opacity.
  EXPECT_EQ(mark(0)->imageName(), "selected3");
  EXPECT_EQ(mark(0)->alpha(), 1.0);
  EXPECT_EQ(mark(1)->imageName(), "Unselected2");
  EXPECT_EQ(mark(1)->alpha(), 0.5);
  auto select = album->uiSelectBtn.lock();
  // With marks present, the select button has a yellow border 2 points wide; once nothing is
  // marked, the checks below expect white.
  EXPECT_EQ(select->layer().borderColor, Color::yellow());
  EXPECT_EQ(select->layer().borderWidth, 2.0);

  tapButton("selectButton");  // off: hidden, kept
  EXPECT_FALSE(album->editMode);
  EXPECT_TRUE(mark(0)->isHidden());
  EXPECT_EQ(album->seletedNow, (std::vector<bool>{true, false, true, false}));
  // When select mode is off, the border width drops to 0.
  EXPECT_EQ(select->layer().borderWidth, 0.0);

  tapButton("selectButton");  // on again: cleared
  EXPECT_EQ(album->seletedNow, std::vector<bool>(4, false));
  EXPECT_EQ(select->layer().borderColor, Color::white());
  // Tapping the same photo twice toggles its flag on and back off.
  tapPhoto(3);
  tapPhoto(3);  // a second tap takes the mark away
  EXPECT_EQ(album->seletedNow, std::vector<bool>(4, false));
}

// Every case must leave the album on screen with its 3 photos and show no prompt; only the
// analytics events differ between cases.
TEST_F(AlbumTest, DeleteAndEmailActOnlyInSelectModeWithSomethingMarked) {
  struct Case {
    const char* name;
    bool selectMode;
    std::vector<int> marked;
    const char* button;
    std::vector<std::string> events;
  };
  // No case marks anything. Outside select mode the buttons log nothing; inside it, Delete logs
  // "Photo_Delete_Button_Selected" and E-mail logs "Photos_Send_3", where 3 is the album's photo
  // count.
  const std::vector<Case> cases = {
      {"delete outside select mode", false, {}, "deleteButton", {}},
      {"e-mail outside select mode", false, {}, "emailButton", {}},
      {"delete with nothing marked", true, {}, "deleteButton", {"Photo_Delete_Button_Selected"}},
      {"e-mail with nothing marked", true, {}, "emailButton", {"Photos_Send_3"}},
  };
  seedAlbum(3);
  useMailAccount(true);
  for (const auto& c : cases) {
    // Analytics are reset before each case so that eventNames() reports only that case's events.
    platform::telemetry::AnalyticsClient::resetForTesting();
    openAlbum();
    // marked is always empty here, so this call only turns select mode on.
    if (c.selectMode) selectModeMarking(c.marked);
    tapButton(c.button);
    EXPECT_EQ(eventNames(), c.events) << c.name;
    EXPECT_EQ(promptsShown(), 0) << c.name;
    EXPECT_EQ(driver.visibleViewController(), album.get()) << c.name;
    EXPECT_EQ(album->assets.size(), 3u) << c.name;
  }
}

// Twelve photos are seeded and marked in the order 5, 1, 9. The attachments must follow grid
// order, not tap order, and the event name carries 12, the album's photo count, not the 3 marked.
TEST_F(AlbumTest, EmailAttachesTheMarkedPhotosAsJpegsInGridOrderAndCountsAllPhotos) {
  seedAlbum(12);
  useMailAccount(true);
  openAlbum();
  selectModeMarking({5, 1, 9});
  tapButton("emailButton");
  EXPECT_EQ(eventNames(), std::vector<std::string>{"Photos_Send_12"});
  auto* composer = driver.visibleAs<platform::mail::MailComposeViewController>();
  ASSERT_NE(composer, nullptr);
  EXPECT_EQ(composer->subject(), "FTQ Photos");
  EXPECT_EQ(composer->messageBody(), "Sending e-mail by FTQ App!");
  EXPECT_TRUE(composer->toRecipients().empty());
  const auto& attachments = composer->attachments();
  ASSERT_EQ(attachments.size(), 3u);
  // Attachment n comes from item gridOrder[n]: Image1.jpg is item 1, Image2.jpg is item 5, and
  // Image3.jpg is item 9.
  const std::vector<int> gridOrder = {1, 5, 9};
  for (std::size_t n = 0; n < attachments.size(); ++n) {
    EXPECT_EQ(attachments[n].fileName, "Image" + std::to_string(n + 1) + ".jpg");
    EXPECT_EQ(attachments[n].mimeType, "image/jpeg");
    auto decoded = media::Image::decodeJPEG(attachments[n].data);
    ASSERT_TRUE(decoded) << n;
    const auto& asset = album->assets[static_cast<std::size_t>(gridOrder[n])];
    // The decoded width must equal the asset's full pixelWidth, so each attachment is made from
    // the photo itself rather than from the cell's thumbnail.
    EXPECT_EQ(decoded->pixelWidth(), asset.pixelWidth);
    // The photo itself: its colour where nothing is written on it.
    auto original = media::PhotoLibrary::shared().image(asset, false);
    // The pixel at (10, 850) is compared channel by channel with a tolerance of 0.05, which allows
    // for JPEG loss.
    const Color a = decoded->pixelAt(10, 850);
    const Color b = original->pixelAt(10, 850);
    EXPECT_NEAR(a.r, b.r, 0.05);
    EXPECT_NEAR(a.g, b.g, 0.05);
    EXPECT_NEAR(a.b, b.b, 0.05);
  }
  // Closing the composer, whatever the result, leaves the album as it was.
  ASSERT_TRUE(driver.tapText("Cancel"));
  drain();
  // "Delete Draft" is tapped only if it appears after Cancel.
  if (driver.findByText("Delete Draft")) driver.tapText("Delete Draft");
  drain();
  EXPECT_EQ(driver.visibleViewController(), album.get());
  // Only the length is checked here: there is still one flag for each of the 12 photos.
  EXPECT_EQ(album->seletedNow.size(), 12u);
}

// With no mail account, E-mail shows an alert with exactly one action; its title is read from the
// alert rather than assumed before tapping.
TEST_F(AlbumTest, WithoutAMailAccountTheWarningHasAnOkButton) {
  seedAlbum(2);
  useMailAccount(false);
  openAlbum();
  selectModeMarking({0});
  tapButton("emailButton");
  auto* alert = driver.visibleAs<platform::ui::AlertController>();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Could Not Send Email");
  // The message is compared exactly, including the two spaces after the first full stop.
  EXPECT_EQ(alert->message(),
            "Your device could not send e-mail.  Please check e-mail configuration and try again.");
  ASSERT_EQ(alert->actions().size(), 1u);
  ASSERT_TRUE(driver.tapText(alert->actions()[0]->title()));
  drain();
  EXPECT_EQ(driver.visibleViewController(), album.get());
}

// The marked photos are 1 and 3. Denying the system prompt must leave both the album and the
// library unchanged, keep select mode and its marks, and clear the pending deletion.
TEST_F(AlbumTest, ARefusedDeletionChangesNothing) {
  seedAlbum(4);
  openAlbum();
  const auto before = album->assets;
  selectModeMarking({1, 3});
  platform::console::beginCapture();
  tapButton("deleteButton");
  ASSERT_EQ(promptsShown(), 1);
  tapButton("systemPrompt.deny");
  const auto lines = platform::console::endCapture();
  EXPECT_EQ(album->assets, before);
  EXPECT_EQ(albumPhotos(), before);
  EXPECT_EQ(album->seletedNow, (std::vector<bool>{false, true, false, true}));
  EXPECT_TRUE(album->editMode);
  EXPECT_FALSE(album->isDeletionPending());
  // The refusal must write at least one console line that starts with "Error: ".
  EXPECT_TRUE(
      std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("Error: "); }));
}

TEST_F(AlbumTest, AnAcceptedDeletionRebuildsTheGridInSelectModeWithNothingMarked) {
  seedAlbum(4);
  openAlbum();
  // The select button shows the mode: no border while it is off, a border while it is on.
  auto select = album->uiSelectBtn.lock();
  EXPECT_EQ(select->layer().borderWidth, 0.0) << "select mode starts off";
  const auto before = album->assets;
  selectModeMarking({0, 2});
  tapButton("deleteButton");
  // A second press while the person is asked sends nothing more.
  tapButton("deleteButton");
  EXPECT_EQ(promptsShown(), 1);
  tapButton("systemPrompt.allow");
  // Photos 0 and 2 are removed from the library, and the two left keep their order.
  EXPECT_EQ(albumPhotos(), (std::vector{before[1], before[3]}));
  EXPECT_EQ(album->assets, albumPhotos());
  EXPECT_EQ(itemsShown(), 2);
  EXPECT_EQ(album->images.size(), 2u);
  // After the grid is rebuilt, seletedNow shrinks to the new count of 2 and every flag is false.
  EXPECT_EQ(album->seletedNow, std::vector<bool>(2, false));
  EXPECT_TRUE(album->editMode);
  EXPECT_EQ(select->layer().borderWidth, 2.0) << "the button still reads on";
  EXPECT_EQ(select->layer().borderColor, Color::white());
  // Marks stay visible in select mode even when nothing is marked, and the numbering restarts, so
  // item 1 now reads "2".
  EXPECT_FALSE(cell(0)->uiSelectedImageView.lock()->isHidden());
  EXPECT_EQ(numberShown(1), "2");
}

// Only the middle photo's thumbnail is damaged. The photo must still have an entry in images and
// seletedNow so that indices line up, and tapping item 2 must open the pager at index 2 with all
// three assets.
TEST_F(AlbumTest, APhotoWithoutAThumbnailKeepsItsPlaceSoActionsReachTheRightPhoto) {
  seedAlbum(3);
  const auto photos = albumPhotos();
  // The middle photo's thumbnail is damaged.
  auto index =
      nlohmann::json::parse(*platform::readFile(media::PhotoLibrary::shared().folder() / "index.json"));
  // The stored entry is found by localIdentifier, and its thumbnail path is relative to the
  // library folder.
  for (const auto& stored : index["assets"]) {
    if (stored["localIdentifier"] == photos[1].localIdentifier)
      platform::writeFileAtomically(
          media::PhotoLibrary::shared().folder() / stored["thumbnail"].get<std::string>(),
          std::string("not a picture"));
  }
  openAlbum();
  ASSERT_EQ(album->assets, photos);
  ASSERT_EQ(album->images.size(), 3u);
  ASSERT_EQ(album->seletedNow.size(), 3u);
  EXPECT_EQ(itemsShown(), 3);
  tapPhoto(2);
  auto* pager = driver.visibleAs<PhotoPresentorVC>();
  ASSERT_NE(pager, nullptr);
  EXPECT_EQ(pager->index, 2);
  EXPECT_EQ(pager->assets, photos);
}

// The thumbnails are kept from one opening to the next, but never outlive the picture they were made of.
TEST_F(AlbumTest, ALaterOpeningShowsAChangedPhotosNewPictureAndNoDeletedPhoto) {
  seedAlbum(3);
  const auto photos = albumPhotos();
  openAlbum();
  ASSERT_EQ(album->images.size(), 3u);
  // The first opening's images are kept for comparison after the album is opened a second time.
  const auto firstShown = album->images;
  // The middle photo's thumbnail is replaced, as the library replaces a thumbnail it makes again.
  const auto red = Color{1, 0, 0, 1};
  auto index =
      nlohmann::json::parse(*platform::readFile(media::PhotoLibrary::shared().folder() / "index.json"));
  for (const auto& stored : index["assets"]) {
    if (stored["localIdentifier"] == photos[1].localIdentifier) {
      // A solid red 512 by 384 JPEG at quality 0.9 replaces the middle photo's thumbnail file.
      ASSERT_TRUE(platform::writeFileAtomically(
          media::PhotoLibrary::shared().folder() / stored["thumbnail"].get<std::string>(),
          *media::Image::filled(512, 384, red).jpegData(0.9)));
    }
  }
  openAlbum();
  ASSERT_EQ(album->images.size(), 3u);
  // For the photos whose files did not change, the second opening must show the identical bitmaps.
  EXPECT_EQ(album->images[0].bitmap(), firstShown[0].bitmap()) << "an unchanged photo is shown as kept";
  EXPECT_EQ(album->images[2].bitmap(), firstShown[2].bitmap()) << "an unchanged photo is shown as kept";
  const auto& changed = album->images[1];
  // The centre pixel must read clearly red; the thresholds of 0.9 and 0.1 allow for JPEG loss.
  const auto centre = changed.pixelAt(changed.pixelWidth() / 2, changed.pixelHeight() / 2);
  EXPECT_GT(centre.r, 0.9);
  EXPECT_LT(centre.g, 0.1);
  EXPECT_LT(centre.b, 0.1);

  // The middle photo is deleted and the album opened again, so a kept thumbnail for a deleted
  // photo must not come back.
  selectModeMarking({1});
  tapButton("deleteButton");
  tapButton("systemPrompt.allow");
  openAlbum();
  EXPECT_EQ(album->assets, (std::vector{photos[0], photos[2]}));
  EXPECT_EQ(album->images.size(), 2u);
  EXPECT_EQ(itemsShown(), 2);
}

// With access not yet decided, the grid stays empty until the prompt is allowed, and then it fills
// without another opening.
TEST_F(AlbumTest, AccessGrantedOnFirstOpeningShowsThePhotosAtOnce) {
  seedAlbum(3);
  media::Privacy::setStatus(media::PrivacyResource::photoLibrary, media::AuthorizationStatus::notDetermined);
  openAlbum();
  EXPECT_EQ(itemsShown(), 0);
  tapButton("systemPrompt.allow");
  EXPECT_EQ(itemsShown(), 3);
  EXPECT_EQ(numberShown(2), "3");
}

TEST_F(AlbumTest, DeniedAccessShowsTheWarningWithAnOkButton) {
  // Denied and restricted access must both produce the same warning, built from the localized
  // "warning" and "photoAccessMessage" texts, and must leave the grid empty after OK.
  for (auto status : {media::AuthorizationStatus::denied, media::AuthorizationStatus::restricted}) {
    seedAlbum(1);
    media::Privacy::setStatus(media::PrivacyResource::photoLibrary, status);
    openAlbum();
    auto* alert = driver.visibleAs<platform::ui::AlertController>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), platform::ui::localizedText("warning"));
    EXPECT_EQ(alert->message(), platform::ui::localizedText("photoAccessMessage"));
    ASSERT_EQ(alert->actions().size(), 1u);
    ASSERT_TRUE(driver.tapText("OK"));
    drain();
    EXPECT_EQ(driver.visibleViewController(), album.get());
    EXPECT_EQ(itemsShown(), 0);
  }
}

// The first denial warns once. Coming back still denied shows no second warning, and coming back
// authorized fills the grid.
TEST_F(AlbumTest, PhotosAllowedInSettingsShowWhenTheApplicationIsBack) {
  seedAlbum(3);
  media::Privacy::setStatus(media::PrivacyResource::photoLibrary, media::AuthorizationStatus::denied);
  openAlbum();
  ASSERT_TRUE(driver.tapText("OK"));
  drain();
  answerInSettings(media::PrivacyResource::photoLibrary, media::AuthorizationStatus::denied);
  EXPECT_EQ(driver.visibleViewController(), album.get()) << "no second warning";
  EXPECT_EQ(itemsShown(), 0);
  answerInSettings(media::PrivacyResource::photoLibrary, media::AuthorizationStatus::authorized);
  EXPECT_EQ(driver.visibleViewController(), album.get());
  ASSERT_EQ(itemsShown(), 3);
  EXPECT_EQ(numberShown(2), "3");
  // Coming back once more shows the same photos, once each.
  answerInSettings(media::PrivacyResource::photoLibrary, media::AuthorizationStatus::authorized);
  EXPECT_EQ(itemsShown(), 3);
  EXPECT_EQ(album->assets, albumPhotos());
}

// A question still open when the answer is changed in Settings must be closed: authorized shows
// all 3 photos with no warning, and denied shows none and warns.
TEST_F(AlbumTest, APhotosQuestionAnsweredInTheSettingsEndsWithThatAnswer) {
  struct Case {
    media::AuthorizationStatus settingsAnswer;
    int photosShown;
    bool warned;
  };
  for (const Case& c : {Case{media::AuthorizationStatus::authorized, 3, false},
                        Case{media::AuthorizationStatus::denied, 0, true}}) {
    SCOPED_TRACE(media::authorizationStatusName(c.settingsAnswer));
    seedAlbum(3);
    media::Privacy::setStatus(media::PrivacyResource::photoLibrary, media::AuthorizationStatus::notDetermined);
    openAlbum();
    ASSERT_EQ(promptsShown(), 1);
    answerInSettings(media::PrivacyResource::photoLibrary, c.settingsAnswer);
    EXPECT_EQ(promptsShown(), 0);
    EXPECT_EQ(itemsShown(), c.photosShown);
    auto* alert = driver.visibleAs<platform::ui::AlertController>();
    // The warning appears only in the denied case.
    EXPECT_EQ(alert != nullptr, c.warned);
    if (alert) {
      EXPECT_EQ(alert->message(), platform::ui::localizedText("photoAccessMessage"));
    }
  }
}

// Back pops the album, leaving one screen on the stack, and resets matchCount from 3 to 0.
TEST_F(AlbumTest, BackLeavesForTheScreenBelow) {
  seedAlbum(1);
  openAlbum();
  sharedSpeechController().matchCount = 3;
  tapButton("backButton");
  EXPECT_EQ(driver.navigationStack().size(), 1u);
  EXPECT_EQ(sharedSpeechController().matchCount, 0);
}

// A spoken command word, as the voice-command controller hands it over; a stored command runs as the
// controller would run it, and the latch opens again a second later.
class AlbumVoiceTest : public AlbumTest {
 protected:
  // This sets matchCount to 1 as the controller would, then passes the word with empty text. A
  // true return means the command was stored, so it is run through handleVoiceCommand. The return
  // value lets tests tell stored commands from ones acted on at once.
  bool say(const std::string& word) {
    sharedSpeechController().matchCount = 1;
    const bool stored = album->speechRecognized(word, "");
    if (stored) album->handleVoiceCommand();
    drain();
    return stored;
  }
  // This looks up the spoken word for a command key; loadSpeechKeys() is dereferenced, so the word
  // list must load.
  std::string wordOf(const char* command) const { return speechWord(*loadSpeechKeys(), command); }
};

TEST_F(AlbumVoiceTest, SelectNumbersAndDeleteWorkTheMarks) {
  seedAlbum(5);
  openAlbum();
  // "select" is stored and turns select mode on, but matchCount stays 1 until one second has
  // passed.
  EXPECT_TRUE(say(wordOf("select")));
  EXPECT_TRUE(album->editMode);
  EXPECT_EQ(sharedSpeechController().matchCount, 1);
  driver.advance(1.0);
  EXPECT_EQ(sharedSpeechController().matchCount, 0) << "the latch opens a second later";

  // Spoken numbers count from 1, so "4" marks item 3. With 5 photos, "6" and "0" are outside the
  // grid and change nothing. Numbers act at once, so say() returns false.
  EXPECT_FALSE(say("4"));
  EXPECT_FALSE(say("6"));
  EXPECT_FALSE(say("0"));
  EXPECT_EQ(album->seletedNow, (std::vector<bool>{false, false, false, true, false}))
      << "a spoken number marks that photo; numbers outside the grid do nothing";
  // With an empty word, the text "2" is used; it marks item 1, and the next "4" unmarks item 3.
  EXPECT_FALSE(album->speechRecognized("", "2")) << "the text serves when the word is empty";
  EXPECT_FALSE(say("4"));
  EXPECT_EQ(album->seletedNow, (std::vector<bool>{false, true, false, false, false}));

  const auto before = album->assets;
  // A spoken delete is stored, raises the library's prompt, and sets isDeletePhotoActive until the
  // prompt is answered.
  EXPECT_TRUE(say(wordOf("delete")));
  ASSERT_EQ(promptsShown(), 1) << "the library asks before it deletes";
  EXPECT_TRUE(album->isDeletePhotoActive);
  EXPECT_TRUE(say(wordOf("delete")));
  EXPECT_EQ(promptsShown(), 1) << "a second spoken delete while asked sends nothing more";
  tapButton("systemPrompt.allow");
  EXPECT_FALSE(album->isDeletePhotoActive);
  // Allowing the prompt removes only before[1], the one marked photo.
  EXPECT_EQ(album->assets, (std::vector{before[0], before[2], before[3], before[4]}));

  // A second "select" turns select mode off, after which spoken numbers mark nothing.
  EXPECT_TRUE(say(wordOf("select")));
  EXPECT_FALSE(album->editMode) << "select again leaves select mode";
  EXPECT_FALSE(say("1"));
  EXPECT_EQ(album->seletedNow, std::vector<bool>(4, false)) << "numbers mark only in select mode";
}

// A delete with nothing marked is still stored, but it neither prompts nor sets
// isDeletePhotoActive, so a delete after marking photo 1 prompts normally.
TEST_F(AlbumVoiceTest, SpokenDeleteWithNothingMarkedLeavesTheNextOneFree) {
  seedAlbum(2);
  openAlbum();
  say(wordOf("select"));
  EXPECT_TRUE(say(wordOf("delete")));
  EXPECT_EQ(promptsShown(), 0);
  EXPECT_FALSE(album->isDeletePhotoActive);
  say("1");
  EXPECT_TRUE(say(wordOf("delete")));
  EXPECT_EQ(promptsShown(), 1);
}

TEST_F(AlbumVoiceTest, EmailActsAtOnceAndBackLeaves) {
  seedAlbum(3);
  useMailAccount(true);
  openAlbum();
  say(wordOf("select"));
  say("2");
  // E-mail is acted on at once rather than stored, and the composer holds one attachment for the
  // one marked photo.
  EXPECT_FALSE(say(wordOf("email"))) << "e-mail is not stored";
  auto* composer = driver.visibleAs<platform::mail::MailComposeViewController>();
  ASSERT_NE(composer, nullptr);
  EXPECT_EQ(composer->attachments().size(), 1u);
  composer->dismiss(false);
  drain();
  ASSERT_EQ(driver.visibleViewController(), album.get());

  // "back" also acts at once: it pops to one screen and resets matchCount from 2 to 0.
  sharedSpeechController().matchCount = 2;
  EXPECT_FALSE(album->speechRecognized(wordOf("back"), ""));
  drain();
  EXPECT_EQ(driver.navigationStack().size(), 1u);
  EXPECT_EQ(sharedSpeechController().matchCount, 0);
}

// An unknown stored command must still reset matchCount to 0 one second later.
TEST_F(AlbumVoiceTest, TheLatchOpensAgainAfterEveryStoredCommandEvenWithoutTheWordList) {
  seedAlbum(2);
  openAlbum();
  album->voiceTaskName = "SOMETHING NOBODY SAID";
  sharedSpeechController().matchCount = 1;
  album->handleVoiceCommand();
  driver.advance(1.0);
  EXPECT_EQ(sharedSpeechController().matchCount, 0) << "an unknown stored command";

  // A bundle without the word list.
  const std::filesystem::path shipped = std::getenv("FTQ_RESOURCES");
  const auto bundle = container.root() / "bundle";
  std::filesystem::create_directories(bundle);
  std::filesystem::copy_file(shipped / "Info.plist", bundle / "Info.plist");
  ScopedEnvironment environment;
  environment.set("FTQ_RESOURCES", bundle.c_str());
  // The main bundle is reset so it reads the new FTQ_RESOURCES folder, and loadSpeechKeys() must
  // then fail.
  platform::Bundle::main().resetForTesting();
  ASSERT_FALSE(loadSpeechKeys());
  album->voiceTaskName = "SELECT";
  sharedSpeechController().matchCount = 1;
  album->handleVoiceCommand();
  driver.advance(1.0);
  EXPECT_EQ(sharedSpeechController().matchCount, 0) << "without the word list";
  // Without the word list, "SELECT" does not turn select mode on, but the latch still resets.
  EXPECT_FALSE(album->editMode);
}

// The album is opened with 4 photos and then with 40. Each pass seeds only the difference from
// what is already stored, so the second pass adds 36.
TEST_F(AlbumTest, VoiceScrollingStartsFiveBeforeTheLastPhotoInViewOnlyBeyondTheFirstScreenful) {
  for (int photos : {4, 40}) {
    seedAlbum(photos - static_cast<int>(albumPhotos().size()));
    openAlbum();
    const auto visible = grid().indexPathsForVisibleItems();
    ASSERT_FALSE(visible.empty());
    const int last = visible.back().row;
    // If the last visible row is above 8, scrolling starts five rows before it: a last row of 14
    // gives 9, and 4 photos, whose last row is 3, give 0.
    const int expected = last > 8 ? last - 5 : 0;
    EXPECT_EQ(album->currentIndexPathrow, expected) << photos;
    EXPECT_EQ(album->lowestIndexPath, expected) << photos;
    if (photos == 40) {
      EXPECT_GT(expected, 0) << "a phone shows more than nine thumbnails";
    }
  }
}

// voiceScrollTarget(current, lowest, count, down) tries a step of 9 and then a step of 3, staying
// between lowest and count - 1.
TEST(GridVoiceScrolling, StepsOfNineElseThreeWithinTheGrid) {
  struct Case {
    int current, lowest, count;
    bool down;
    std::optional<int> target;
  };
  // Going down in 30 photos: 0+9 = 9, 20+9 = 29, and 22+9 = 31 is past the last row so 22+3 = 25
  // is used, while from 27 both 36 and 30 are past it. Going up: 15-9 = 6; from 10 with lowest 6,
  // 1 is too low so 7 is used; from 8, both -1 and 5 fall below 6. An empty grid has no target.
  const std::vector<Case> cases = {
      {0, 0, 30, true, 9},   {20, 0, 30, true, 29},
      {22, 0, 30, true, 25}, {27, 0, 30, true, std::nullopt},
      {15, 0, 30, false, 6}, {8, 6, 30, false, std::nullopt},
      {10, 6, 30, false, 7}, {0, 0, 0, true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(voiceScrollTarget(c.current, c.lowest, c.count, c.down), c.target)
        << c.current << " " << c.lowest << " " << c.down;
  }
}

}  // namespace
}  // namespace ftq::testing
