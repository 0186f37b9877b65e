/*
 * Keeps an attributed text's runs sorted, disjoint and merged as attributes are added, and lets a
 * Label set and describe its text. addRun validates a range against the text's UTF-16 length.
 * withRunAdded then rebuilds the whole list: it cuts at every boundary, layers the old run and
 * then the added one over each piece, drops bare pieces and merges equal neighbours.
 */
#include "platform/ui/label.h"

#include <algorithm>
#include <stdexcept>

#include "platform/foundation/text.h"

namespace platform::ui {
namespace {

int utf16Length(std::string_view text) {
  return static_cast<int>(platform::toUTF16(text).size());
}

int rangeEnd(const TextRange& range) {
  return range.location + range.length;
}

const AttributeRun* runCovering(const std::vector<AttributeRun>& runs, int position) {
  for (const auto& run : runs) {
    // Ranges are half-open: a run at 2 with length 3 covers positions 2, 3 and 4 but not 5.
    if (run.range.location <= position && position < rangeEnd(run.range)) return &run;
  }
  return nullptr;
}

// The attributes `above` sets win over those of `below`; the range stays below's.
void layOver(AttributeRun& below, const AttributeRun& above) {
  if (above.font) below.font = above.font;
  if (above.foregroundColor) below.foregroundColor = above.foregroundColor;
}

bool sameAttributes(const AttributeRun& a, const AttributeRun& b) {
  return a.font == b.font && a.foregroundColor == b.foregroundColor;
}

// Cuts the text at every run's ends, so each piece lies inside at most one old run and is either wholly
// inside or wholly outside the added one; then joins neighbours that ended up alike.
std::vector<AttributeRun> withRunAdded(const std::vector<AttributeRun>& runs, const AttributeRun& added) {
  std::vector<int> cuts{added.range.location, rangeEnd(added.range)};
  for (const auto& run : runs) {
    cuts.push_back(run.range.location);
    cuts.push_back(rangeEnd(run.range));
  }
  std::ranges::sort(cuts);
  // Duplicate cut points would yield zero-length pieces, so equal values are removed after
  // sorting.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  std::vector<AttributeRun> result;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    AttributeRun piece{TextRange{cuts[i], cuts[i + 1] - cuts[i]}};
    // Old runs are disjoint and every old boundary is a cut, so a piece's start finds at most one
    // run and the piece never straddles two.
    if (const auto* old = runCovering(runs, piece.range.location)) layOver(piece, *old);
    // Example: a red run [0,5) plus bold [3,8) cuts at 0, 3, 5 and 8, giving [0,3) red, [3,5) red
    // and bold, and [5,8) bold.
    if (added.range.location <= piece.range.location && rangeEnd(piece.range) <= rangeEnd(added.range))
      layOver(piece, added);
    // Pieces in gaps and outside the added range carry nothing and are dropped, so no run is left
    // without attributes.
    if (!piece.font && !piece.foregroundColor) continue;
    if (!result.empty() && rangeEnd(result.back().range) == piece.range.location &&
        sameAttributes(result.back(), piece)) {
      result.back().range.length += piece.range.length;
    } else {
      result.push_back(std::move(piece));
    }
  }
  return result;
}

void addRun(AttributedText& text, const AttributeRun& added) {
  const TextRange& range = added.range;
  // Negative positions and ends past the text throw before any run changes, so a failed call
  // leaves the runs as they were.
  if (range.location < 0 || range.length < 0 || rangeEnd(range) > utf16Length(text.text))
    throw std::out_of_range("attribute range beyond the end of \"" + text.text + "\"");
  if (range.length == 0) return;
  text.runs = withRunAdded(text.runs, added);
}

}  // namespace

// AttributedText

AttributedText& AttributedText::addForegroundColor(Color color, TextRange range) {
  addRun(*this, AttributeRun{range, std::nullopt, color});
  return *this;
}

AttributedText& AttributedText::addFont(Font font, TextRange range) {
  addRun(*this, AttributeRun{range, std::move(font), std::nullopt});
  return *this;
}

const AttributeRun* AttributedText::runAt(int position) const {
  return runCovering(runs, position);
}

// Label

void Label::setText(std::string text) {
  text_ = std::move(text);
  // Plain text drops the runs, so they cannot point past the end of the new text.
  attributedText_.reset();
}

void Label::setAttributedText(AttributedText text) {
  // When the attributed text has no whole-text font or colour, the label keeps its current one.
  text_ = text.text;
  if (text.font) setFont(*text.font);
  if (text.foregroundColor) setTextColor(*text.foregroundColor);
  attributedText_ = std::move(text);
}

bool Label::setAttribute(std::string_view name, const AttributeValue& value) {
  if (name == "text") {
    // The comma operator runs the setter and then answers true; a value of the wrong type falls
    // through to View's handling.
    if (auto text = attributeAs<std::string>(value)) return setText(*text), true;
  } else if (name == "numberOfLines") {
    if (auto number = attributeAs<double>(value)) return setNumberOfLines(static_cast<int>(*number)), true;
  } else if (name == "adjustsFontSizeToFitWidth") {
    if (auto flag = attributeAs<bool>(value)) return setAdjustsFontSizeToFitWidth(*flag), true;
  } else if (name == "minimumScaleFactor") {
    if (auto number = attributeAs<double>(value)) return setMinimumScaleFactor(*number), true;
  } else if (setTextStyleAttribute(name, value)) {
    return true;
  }
  return View::setAttribute(name, value);
}

// The runs go out as "textRun.<i>.location" and ".length" (UTF-16 units, which is how a page's strings
// count too), with ".font" and ".color" where the run sets them.
void Label::describeContent(std::vector<ViewProperty>& out) const {
  out.emplace_back("text", text_);
  describeTextStyle(out);
  out.emplace_back("numberOfLines", static_cast<double>(numberOfLines_));
  out.emplace_back("adjustsFontSizeToFitWidth", adjustsFontSizeToFitWidth_);
  out.emplace_back("minimumScaleFactor", minimumScaleFactor_);
  // Underline and runs go out only for attributed text.
  if (!attributedText_) return;
  out.emplace_back("underlineStyle", static_cast<double>(attributedText_->underlineStyle));
  const auto& runs = attributedText_->runs;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::string prefix = "textRun." + std::to_string(i) + ".";
    out.emplace_back(prefix + "location", static_cast<double>(runs[i].range.location));
    out.emplace_back(prefix + "length", static_cast<double>(runs[i].range.length));
    if (runs[i].font) out.emplace_back(prefix + "font", *runs[i].font);
    if (runs[i].foregroundColor) out.emplace_back(prefix + "color", *runs[i].foregroundColor);
  }
}

}  // namespace platform::ui
