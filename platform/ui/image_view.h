#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/view.h"

namespace platform::ui {

enum class ContentMode { scaleToFill, scaleAspectFit, scaleAspectFill, center };

// Pixels held in memory (a photo, a drawn image). A renderer fetches them by their address; they are never
// written into the screen's description.
class ImageContent {
 public:
  virtual ~ImageContent() = default;
  // "/memory-images/<name>", unique among the images of the process and unguessable: it is handed out only
  // in the screen's description.
  virtual std::string address() const = 0;
  // In points.
  virtual Size pointSize() const = 0;
};

// Shows an image resource by name (the renderer finds the file in the bundle) or an image in memory; the
// image in memory wins when both are set.
class ImageView : public View {
 public:
  explicit ImageView(Rect frame = {});
  std::string_view platformClassName() const override { return "ImageView"; }
  std::string_view kind() const override { return "imageView"; }

  const std::optional<std::string>& imageName() const { return imageName_; }
  void setImageName(std::optional<std::string> name) { imageName_ = std::move(name); }
  const std::shared_ptr<const ImageContent>& image() const { return image_; }
  void setImage(std::shared_ptr<const ImageContent> image) { image_ = std::move(image); }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode) { contentMode_ = mode; }

  bool setAttribute(std::string_view name, const AttributeValue& value) override;
  void describeContent(std::vector<ViewProperty>& out) const override;

 private:
  std::optional<std::string> imageName_;
  std::shared_ptr<const ImageContent> image_;
  ContentMode contentMode_ = ContentMode::scaleToFill;
};

}  // namespace platform::ui
