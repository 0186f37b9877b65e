#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FTQ/shell/ScreenBase.h"
#include "FTQ/shell/SpeechController.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"

namespace ftq {

// What the album screen takes from the home screen. The album lives in a subsystem after the shell, so
// the home screen knows it by this input alone.
class AlbumImageInput {
 public:
  virtual ~AlbumImageInput() = default;
  // The image's resource name; nothing when no image is handed over.
  virtual void setImageFromAlbum(std::optional<std::string> image) = 0;
};

// The main menu: four tiles (new assessment, stored assessments, trial locations, photo album) and the
// theme switch. It stays under every screen opened from it, so they can return to it. On loading it gives
// the one-time low-power advice and, while Bold Text is on, a warning.
class HomeVC : public ScreenBase, public SpeechControllerDelegate {
 public:
  static constexpr const char* kBoldTextWarning =
      "Warning ! The font setting of your mobile device would cause abnormal UI, please go to Settings → "
      "General → Accessibility → Locate Bold Text and toggle to 'Off'.";

  static void registerClass();

  // Every new home screen starts the dark theme.
  HomeVC();

  std::vector<std::shared_ptr<platform::ui::Button>> uiBtnCollection;
  std::weak_ptr<platform::ui::View> LeftTopView;
  std::weak_ptr<platform::ui::View> RightTopView;
  std::weak_ptr<platform::ui::View> LeftBottomView;
  std::weak_ptr<platform::ui::View> RightBottomView;
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  // Handed to the album screen; nothing fills it.
  std::optional<std::string> imageFromAlbum;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void prepare(platform::ui::StoryboardSegue& segue, platform::ui::Object* sender) override;

  void createAssessment(platform::ui::Object* sender);
  void loadAssessment(platform::ui::Object* sender);
  void openTrialsLocation(platform::ui::Object* sender);
  void openAlbum(platform::ui::Object* sender);
  void changeStyle(platform::ui::Object* sender);

  // The advice is followed by `next` once the user has closed it.
  void showLowPowerAdvice(std::function<void()> next = {});
  void showBoldTextWarningIfNeeded();

  bool speechRecognized(const std::string& word, const std::string& text) override;
  void handleVoiceCommand() override {}

 private:
  void drawTileBorders();
  void openScreen(const std::string& segue);
};

// Back to the home screen lower in the screen's navigation stack, animated; nothing when there is none.
void popToHome(platform::ui::ViewController& screen);

}  // namespace ftq
