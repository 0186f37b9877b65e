#pragma once

#include <optional>
#include <string>

#include "platform/ui/view.h"

namespace platform::ui {

enum class ContentMode { scaleToFill, scaleAspectFit, scaleAspectFill, center };

// Shows an image resource by name (the renderer finds the file in the bundle).
class ImageView : public View {
 public:
  explicit ImageView(Rect frame = {});
  std::string_view platformClassName() const override { return "ImageView"; }
  std::string_view kind() const override { return "imageView"; }

  const std::optional<std::string>& imageName() const { return imageName_; }
  void setImageName(std::optional<std::string> name) { imageName_ = std::move(name); }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode) { contentMode_ = mode; }

  bool setAttribute(std::string_view name, const AttributeValue& value) override;
  void describeContent(std::vector<ViewProperty>& out) const override;

 private:
  std::optional<std::string> imageName_;
  ContentMode contentMode_ = ContentMode::scaleToFill;
};

}  // namespace platform::ui
