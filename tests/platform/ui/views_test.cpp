/*
 * Exercises the view layer through its public behaviour: tree ownership and reparenting,
 * autoresizing arithmetic, hit testing, zooming and scrolling in a scroll view, deferred layout,
 * stack views, the property list and JSON snapshot a renderer reads, font and colour parsing,
 * control target–action, button state fallbacks, gesture recognizers, text-field delegate
 * questions counted in UTF-16 units, first-responder switching, and text-view caret movement.
 * Every fixture derives from UiTest, so each test starts with a reset application and main queue.
 * FontTest and ColorTest use plain TEST because they touch no shared state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/stack_view.h"
#include "platform/ui/text_editing.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view.h"
#include "ui_fixture.h"

namespace platform::ui {
namespace {

using ::testing::ElementsAre;
using testing::UiTest;

class ViewTreeTest : public UiTest {};

// The child is created inside a block so that, after the block, only the parent holds it. The weak
// pointer then shows the parent keeping it alive, and removal from the superview releasing it.
TEST_F(ViewTreeTest, IdsAreUniqueAndTheParentOwnsItsChildren) {
  auto parent = make<View>(Rect(0, 0, 100, 100));
  std::weak_ptr<View> weakChild;
  {
    auto child = make<Label>();
    weakChild = child;
    EXPECT_NE(child->id(), parent->id());
    parent->addSubview(child);
  }
  // ASSERT rather than EXPECT, because the lock() calls below would dereference null if the child
  // were gone.
  ASSERT_FALSE(weakChild.expired());
  EXPECT_EQ(weakChild.lock()->superview(), parent.get());
  weakChild.lock()->removeFromSuperview();
  EXPECT_TRUE(weakChild.expired());
}

TEST_F(ViewTreeTest, MovingAViewToAnotherParentTakesItOutOfTheFirst) {
  auto first = make<View>();
  auto second = make<View>();
  auto child = make<View>();
  first->addSubview(child);
  // Adding to a second parent detaches the child from the first. Adding `second`, now an ancestor
  // of `child`, as a subview of `child` would form a cycle and throws.
  second->addSubview(child);
  EXPECT_TRUE(first->subviews().empty());
  EXPECT_EQ(child->superview(), second.get());
  EXPECT_THROW(child->addSubview(second), std::invalid_argument);
}

// The vector keeps the children alive after removal, so their cleared superviews can be checked
// and one can be re-added.
TEST_F(ViewTreeTest, RemovingAllSubviewsLetsGoOfEachOne) {
  auto parent = make<View>();
  std::vector<std::shared_ptr<View>> children;
  for (int i = 0; i < 3; ++i) {
    children.push_back(make<View>());
    parent->addSubview(children.back());
  }
  parent->removeAllSubviews();
  EXPECT_TRUE(parent->subviews().empty());
  for (const auto& child : children) EXPECT_EQ(child->superview(), nullptr);
  parent->addSubview(children[0]);
  EXPECT_EQ(children[0]->superview(), parent.get());
}

// The superview link does not keep the parent alive, and it reads null once the parent is
// destroyed.
TEST_F(ViewTreeTest, AChildOutlivingItsParentForgetsIt) {
  auto child = make<View>();
  {
    auto parent = make<View>();
    parent->addSubview(child);
  }
  EXPECT_EQ(child->superview(), nullptr);
}

struct AutoresizingCase {
  const char* name;
  std::uint32_t mask;
  // Gives each case the name used as the suffix of its generated test name.
  Rect expected;  // child at (10, 20, 30, 40) in a 100 × 100 parent grown to 200 × 150
};

class AutoresizingTest : public ViewTreeTest, public ::testing::WithParamInterface<AutoresizingCase> {};

// The parent grows by 100 points in width and 50 in height, and each flexible part of the child
// takes a share of that growth.
TEST_P(AutoresizingTest, SharesTheGrowthAmongFlexibleParts) {
  auto parent = make<View>(Rect(0, 0, 100, 100));
  auto child = make<View>(Rect(10, 20, 30, 40));
  child->setAutoresizingMask(GetParam().mask);
  parent->addSubview(child);
  parent->setFrame(Rect(0, 0, 200, 150));
  EXPECT_EQ(child->frame(), GetParam().expected);
}

// Worked results: width 30 + 100 = 130; height 40 + 50 = 90; left margin x 10 + 100 = 110; top
// margin y 20 + 50 = 70. A flexible bottom margin absorbs all the growth below the child, so its
// frame is unchanged. For allHorizontal, the shares 10 : 30 : 60 give x 20 and width 60.
INSTANTIATE_TEST_SUITE_P(
    Masks, AutoresizingTest,
    ::testing::Values(
        AutoresizingCase{"none", kAutoresizingNone, Rect(10, 20, 30, 40)},
        AutoresizingCase{"width", kFlexibleWidth, Rect(10, 20, 130, 40)},
        AutoresizingCase{"widthAndHeight", kFlexibleWidth | kFlexibleHeight, Rect(10, 20, 130, 90)},
        AutoresizingCase{"leftMargin", kFlexibleLeftMargin, Rect(110, 20, 30, 40)},
        AutoresizingCase{"bottomMargin", kFlexibleBottomMargin, Rect(10, 20, 30, 40)},
        AutoresizingCase{"topMargin", kFlexibleTopMargin, Rect(10, 70, 30, 40)},
        // Left margin 10 and right margin 60 share 100 points as 1 : 6.
        AutoresizingCase{"bothMargins", kFlexibleLeftMargin | kFlexibleRightMargin,
                         Rect(10 + 100.0 / 7, 20, 30, 40)},
        // Left 10, width 30, right 60: 100 points shared as 1 : 3 : 6.
        AutoresizingCase{"allHorizontal", kFlexibleLeftMargin | kFlexibleWidth | kFlexibleRightMargin,
                         Rect(20, 20, 60, 40)}),
    [](const auto& info) { return std::string(info.param.name); });

// Middle widens 100 → 300. Leaf's parent therefore grows by 200, so the flexible leaf also becomes
// 300 wide.
TEST_F(ViewTreeTest, AutoresizingReachesGrandchildren) {
  auto root = make<View>(Rect(0, 0, 100, 100));
  auto middle = make<View>(Rect(0, 0, 100, 100));
  auto leaf = make<View>(Rect(0, 0, 100, 10));
  middle->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  leaf->setAutoresizingMask(kFlexibleWidth);
  root->addSubview(middle);
  middle->addSubview(leaf);
  root->setFrame(Rect(0, 0, 300, 100));
  EXPECT_EQ(leaf->frame(), Rect(0, 0, 300, 10));
}

// The subview added last is on top. Hidden views are skipped, a view with interaction disabled
// yields to its parent, and a point outside the root's 100 × 100 bounds hits nothing.
TEST_F(ViewTreeTest, HitTestFindsTheTopmostInteractiveView) {
  auto root = make<View>(Rect(0, 0, 100, 100));
  auto under = make<View>(Rect(0, 0, 50, 50));
  auto over = make<View>(Rect(0, 0, 50, 50));
  root->addSubview(under);
  root->addSubview(over);
  EXPECT_EQ(root->hitTest({10, 10}), over.get());
  over->setHidden(true);
  EXPECT_EQ(root->hitTest({10, 10}), under.get());
  under->setUserInteractionEnabled(false);
  EXPECT_EQ(root->hitTest({10, 10}), root.get());
  EXPECT_EQ(root->hitTest({150, 10}), nullptr);
}

// A scroll view whose delegate zooms one content view.
struct ZoomingScroller : ScrollViewDelegate {
  // The frame origin (10, 20) is the offset that TouchesAndConversionsFollowTheZoom adds to
  // scroll-view coordinates to get root coordinates.
  std::shared_ptr<ScrollView> scroller = make<ScrollView>(Rect(10, 20, 200, 100));
  std::shared_ptr<View> content = make<View>(Rect(0, 0, 400, 300));
  int zooms = 0;
  ZoomingScroller() {
    // Registers itself as the delegate, so the scroll view asks it which view to zoom and reports
    // each zoom through didZoom.
    scroller->setScrollDelegate(this);
    scroller->addSubview(content);
  }
  View* viewForZooming(ScrollView&) override { return content.get(); }
  void didZoom(ScrollView&) override { ++zooms; }
};

// Requested scales are clamped to [0.3, 0.6]: 0.1 shows as 0.3 and 2.0 as 0.6. didZoom fires on
// every call, including clamped ones, which gives the count of 3.
TEST_F(ViewTreeTest, ZoomStaysWithinItsLimitsAndScalesTheContent) {
  ZoomingScroller zooming;
  auto& scroller = *zooming.scroller;
  scroller.setMinimumZoomScale(0.3);
  scroller.setMaximumZoomScale(0.6);
  struct Case {
    double wanted;
    double shown;
  };
  for (const auto& c : std::vector<Case>{{0.5, 0.5}, {0.1, 0.3}, {2.0, 0.6}}) {
    scroller.setZoomScale(c.wanted);
    EXPECT_DOUBLE_EQ(scroller.zoomScale(), c.shown) << c.wanted;
    EXPECT_DOUBLE_EQ(zooming.content->scale(), c.shown) << c.wanted;
    // The content keeps its frame in unscaled points; the scroll view scrolls through its scaled size.
    EXPECT_EQ(zooming.content->frame(), Rect(0, 0, 400, 300));
    // The content size is the unscaled frame times the scale, for example 400 × 0.6 = 240.
    EXPECT_DOUBLE_EQ(scroller.contentSize().width, 400 * c.shown) << c.wanted;
    EXPECT_DOUBLE_EQ(scroller.contentSize().height, 300 * c.shown) << c.wanted;
  }
  EXPECT_EQ(zooming.zooms, 3);

  // Without a zoomed view nothing zooms.
  auto plain = make<ScrollView>(Rect(0, 0, 100, 100));
  // This scroll view has no delegate and so no view to zoom. The scale stays 1 even though 2 lies
  // within its limits.
  plain->setMaximumZoomScale(4);
  plain->setZoomScale(2);
  EXPECT_DOUBLE_EQ(plain->zoomScale(), 1);
}

// Scrolling to a point of the content brings it to the top left where the content allows, and stops at the
// content's edges: a grid smaller than the view stays where it is, and a far cell stays in sight.
TEST_F(ViewTreeTest, ScrollingToAPointNeverScrollsPastTheContent) {
  // The view is 330 × 200, so 1000 × 600 content allows offsets up to 670 × 400. A top inset of 40
  // permits y = −40. A left inset of 50 moves x 300 to 250. A bottom inset of 120 raises the y
  // limit to 600 + 120 − 200 = 520, so 500 fits.
  auto scroller = make<ScrollView>(Rect(0, 0, 330, 200));
  struct Case {
    const char* name;
    Size content;
    EdgeInsets insets;
    Point wanted;
    Point offset;
  };
  const Case cases[] = {
      {"content smaller than the view stays put", {200, 150}, {}, {100, 100}, {0, 0}},
      {"a point inside comes to the top left", {1000, 600}, {}, {300, 100}, {300, 100}},
      {"the last column stops at the right edge", {1000, 600}, {}, {900, 500}, {670, 400}},
      {"a top inset: the point comes just below it", {1000, 600}, {40, 0, 0, 0}, {0, 0}, {0, -40}},
      {"a left inset: the point comes just beside it", {1000, 600}, {0, 50, 0, 0}, {300, 100}, {250, 100}},
      {"a bottom inset gives room past the end", {1000, 600}, {0, 0, 120, 0}, {0, 500}, {0, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scroller->setContentSize(c.content);
    scroller->setContentInset(c.insets);
    // Resets the offset so that each case starts from the origin rather than from the previous
    // case's result.
    scroller->setContentOffset({});
    scroller->scrollToTopLeft(c.wanted);
    EXPECT_EQ(scroller->contentOffset(), c.offset);
  }
}

TEST_F(ViewTreeTest, TouchesAndConversionsFollowTheZoom) {
  ZoomingScroller zooming;
  zooming.scroller->setMinimumZoomScale(0.5);
  // Equal minimum and maximum pin the scale at 0.5.
  zooming.scroller->setMaximumZoomScale(0.5);
  zooming.scroller->setZoomScale(0.5);
  auto root = make<View>(Rect(0, 0, 400, 400));
  root->addSubview(zooming.scroller);
  auto farCell = make<View>(Rect(300, 100, 100, 100));
  zooming.content->addSubview(farCell);

  // Drawn at half size, the cell at (300, 100) of the content lies at (150, 50) of the scroll view.
  EXPECT_EQ(root->hitTest({10 + 175, 20 + 75}), farCell.get());
  // In scroll-view coordinates the cell covers x 150–200 and y 50–100, which is 160–210 and 70–120
  // in the root. Root point (150, 95) lies at content x 280, left of the cell at 300, so the
  // content view itself is hit.
  EXPECT_EQ(root->hitTest({10 + 140, 20 + 75}), zooming.content.get());
  EXPECT_EQ(farCell->frameInRoot(), Rect(160, 70, 50, 50));

  auto properties = zooming.content->properties();
  // The zoom scale is reported to the renderer as a property of the zoomed view, not folded into
  // its frame.
  EXPECT_THAT(properties, ::testing::Contains(ViewProperty{"transformScale", 0.5}));
}

// setNeedsLayout only marks the view. The pass runs on the next main-queue turn, and only for
// views under the key window. The second runUntilIdle checks that the mark is cleared after one
// pass.
TEST_F(ViewTreeTest, LayoutPassRunsOnTheNextTurnOnlyForViewsInTheWindow) {
  struct CountingView : View {
    int passes = 0;
    void layoutSubviews() override { ++passes; }
  };
  auto inWindow = make<CountingView>();
  Application::shared().keyWindow().addSubview(inWindow);
  auto outside = make<CountingView>();
  inWindow->setNeedsLayout();
  outside->setNeedsLayout();
  EXPECT_EQ(inWindow->passes, 0);
  runUntilIdle();
  EXPECT_EQ(inWindow->passes, 1);
  EXPECT_EQ(outside->passes, 0);
  runUntilIdle();
  EXPECT_EQ(inWindow->passes, 1);
}

// Hidden b takes no slot and no spacing. Two views and one 10-point gap share 320: (320 − 10) / 2
// = 155 each, and c starts at 155 + 10 = 165.
TEST_F(ViewTreeTest, StackViewFillsEquallyAndSkipsHiddenViews) {
  auto stack = make<StackView>(Rect(0, 0, 320, 40));
  stack->setDistribution(StackView::Distribution::fillEqually);
  stack->setSpacing(10);
  auto a = make<View>();
  auto b = make<View>();
  auto c = make<View>();
  stack->addArrangedSubview(a);
  stack->addArrangedSubview(b);
  stack->addArrangedSubview(c);
  b->setHidden(true);
  stack->layoutIfNeeded();
  EXPECT_EQ(a->frame(), Rect(0, 0, 155, 40));
  EXPECT_EQ(c->frame(), Rect(165, 0, 155, 40));
}

TEST_F(ViewTreeTest, RendererReadsKindTextFontAndLayer) {
  auto label = make<Label>(Rect(1, 2, 3, 4));
  label->setText("Hello");
  label->setFont(Font::boldSystem(20));
  label->layer().borderWidth = 2;
  label->setAccessibilityIdentifier("greeting");
  auto properties = label->properties();
  // Returns an empty AttributeValue when a key is missing. std::get on it then throws
  // std::bad_variant_access, which fails the test.
  auto find = [&](const std::string& name) {
    for (const auto& [key, value] : properties) {
      if (key == name) return value;
    }
    return AttributeValue{};
  };
  EXPECT_EQ(std::get<std::string>(find("kind")), "label");
  EXPECT_EQ(std::get<std::string>(find("text")), "Hello");
  EXPECT_EQ(std::get<Font>(find("font")), Font::boldSystem(20));
  // Layer attributes are exported under "layer."-prefixed keys.
  EXPECT_EQ(std::get<double>(find("layer.borderWidth")), 2);
  EXPECT_EQ(std::get<std::string>(find("accessibilityIdentifier")), "greeting");
  EXPECT_EQ(std::get<Rect>(find("frame")), Rect(1, 2, 3, 4));
}

// Each check searches for a fragment of the JSON, so key order matters only inside a fragment. The
// font fragment shows that a label given only text reports the default System font at 17, not
// bold.
TEST_F(ViewTreeTest, SnapshotGivesTheRendererTheWholeTreeAsJson) {
  auto root = make<View>(Rect(0, 0, 100, 50));
  root->setBackgroundColor(Color::black());
  auto label = make<Label>(Rect(5, 5, 90, 20));
  label->setText("Ready");
  root->addSubview(label);
  std::string json = snapshotJson(*root);
  EXPECT_NE(json.find(R"("kind":"view")"), std::string::npos);
  EXPECT_NE(json.find(R"("backgroundColor":"#000000FF")"), std::string::npos);
  EXPECT_NE(json.find(R"("subviews":[{"id":")" + label->id()), std::string::npos);
  EXPECT_NE(json.find(R"("text":"Ready","font":{"name":"System","size":17.0,"bold":false})"),
            std::string::npos);
  EXPECT_NE(json.find(R"("frame":[5.0,5.0,90.0,20.0])"), std::string::npos);
}

// named gives an empty result for an unknown face, while namedOrSystem substitutes the system font
// at the requested size.
TEST(FontTest, UnknownFacesFallBackToTheSystemFont) {
  EXPECT_EQ(Font::named("HelveticaNeue-Medium", 14)->name, "HelveticaNeue-Medium");
  EXPECT_FALSE(Font::named("NoSuchFace", 14));
  EXPECT_EQ(Font::namedOrSystem("NoSuchFace", 14), Font::system(14));
}

TEST(ColorTest, ParsesNamesAndHex) {
  EXPECT_EQ(Color::parse("black"), Color::black());
  // An eight-digit hex carries alpha, where 0x80 is 128 of 255. A six-digit hex is opaque, as the
  // "FF" tail of yellow's hex shows. Too few digits and unknown names parse to nothing.
  EXPECT_EQ(Color::parse("#FF000080"), Color::rgba(1, 0, 0, 128.0 / 255));
  EXPECT_EQ(Color::parse("#00FF00"), Color::green());
  EXPECT_FALSE(Color::parse("#12"));
  EXPECT_FALSE(Color::parse("mauve-ish"));
  EXPECT_EQ(Color::yellow().hex(), "#FFFF00FF");
}

// Controls ------------------------------------------------------------------------------------------------

class ControlTest : public UiTest {
 protected:
  // Deriving from Object lets Target be registered as a control target. The log records which
  // actions reached it.
  struct Target : Object {
    std::vector<std::string> log;
  };
  std::shared_ptr<Target> target = std::make_shared<Target>();
};

TEST_F(ControlTest, TheSameTargetAndSelectorAreSentOncePerEvent) {
  auto button = make<Button>();
  // Builds an action that appends its label to the shared target's log.
  auto record = [this](const std::string& what) {
    return [this, what](Object*) { target->log.push_back(what); };
  };
  EXPECT_TRUE(button->addTarget(target, "tapped:", ControlEvent::touchUpInside, record("tapped")));
  // An identical target, selector and event is refused, and the first action stays. A different
  // event or a different target counts as a new registration.
  EXPECT_FALSE(button->addTarget(target, "tapped:", ControlEvent::touchUpInside, record("tapped again")));
  EXPECT_TRUE(button->addTarget(target, "tapped:", ControlEvent::touchDown, record("down")));
  auto other = std::make_shared<Target>();
  EXPECT_TRUE(button->addTarget(other, "tapped:", ControlEvent::touchUpInside, record("other")));
  button->simulateTap();
  // touchDown actions fire before touchUpInside ones, and actions for the same event fire in
  // registration order.
  EXPECT_THAT(target->log, ElementsAre("down", "tapped", "other"));
}

TEST_F(ControlTest, AGoneTargetReceivesNothingAndADisabledControlSendsNothing) {
  auto button = make<Button>();
  int sent = 0;
  {
    // Once this target is destroyed its action never runs, so the button does not keep its targets
    // alive.
    auto shortLived = std::make_shared<Target>();
    button->addTarget(shortLived, "tapped:", ControlEvent::touchUpInside, [&](Object*) { ++sent; });
  }
  button->simulateTap();
  EXPECT_EQ(sent, 0);

  button->addTarget(target, "tapped:", ControlEvent::touchUpInside, [&](Object*) { ++sent; });
  button->setEnabled(false);
  // A disabled control reports the tap as not handled and sends no actions.
  EXPECT_FALSE(button->simulateTap());
  EXPECT_EQ(sent, 0);
}

// Titles and colours resolve by state: the exact state first, then a fallback (disabled + selected
// uses selected), and normal last. An attributed title replaces the plain one and also sets the
// label's font.
TEST_F(ControlTest, ButtonShowsTheTitleAndColourOfItsStateWithNormalAsFallback) {
  auto button = make<Button>(Rect(), Button::Type::custom);
  button->setTitle("Normal");
  button->setTitle("Chosen", kControlStateSelected);
  button->setTitleColor(Color::red());
  EXPECT_EQ(button->currentTitle(), "Normal");
  button->setSelected(true);
  EXPECT_EQ(button->currentTitle(), "Chosen");
  EXPECT_EQ(button->titleLabel().text(), "Chosen");
  EXPECT_EQ(button->currentTitleColor(), Color::red());
  button->setEnabled(false);
  EXPECT_EQ(button->currentTitle(), "Chosen");  // disabled + selected falls back to selected
  button->setAttributedTitle(AttributedText{"Underlined", Font::system(14), Color::white(), 1});
  EXPECT_EQ(button->currentTitle(), "Underlined");
  EXPECT_EQ(button->titleLabel().font(), Font::system(14));

  // A colour of its own for the highlighted state shows while a touch holds the button.
  auto key = make<Button>(Rect(), Button::Type::custom);
  key->setTitle("5");
  key->setTitleColor(Color::blue(), kControlStateHighlighted);
  key->setHighlighted(true);
  EXPECT_EQ(key->titleLabel().textColor(), Color::blue());
  key->setHighlighted(false);
  // This button never set a normal colour, so white is the default for a custom button.
  EXPECT_EQ(key->titleLabel().textColor(), Color::white());
  key->setTitleColor(Color::blue(), kControlStateHighlighted);
  // Setting nullopt removes the highlighted colour, and the highlighted state falls back to the
  // default again.
  key->setTitleColor(std::nullopt, kControlStateHighlighted);
  key->setHighlighted(true);
  EXPECT_EQ(key->titleLabel().textColor(), Color::white());
}

// A recognizer passes itself as the sender, and addGestureRecognizer sets its view. A long press
// fires its action at both began and ended, and the state is read inside the action to show which
// phase fired.
TEST_F(ControlTest, GestureRecognizerSendsItsActionsWithItselfAsSender) {
  auto view = make<View>();
  auto tap = std::make_shared<TapGestureRecognizer>();
  Object* sender = nullptr;
  tap->addTarget(target, "handleTap:", [&](Object* s) { sender = s; });
  view->addGestureRecognizer(tap);
  tap->recognizeTap({1, 1});
  EXPECT_EQ(sender, tap.get());
  EXPECT_EQ(tap->view(), view.get());

  auto press = std::make_shared<LongPressGestureRecognizer>();
  std::vector<GestureRecognizer::State> states;
  press->addTarget(target, "pressed:", [&](Object*) { states.push_back(press->state()); });
  press->pressBegan({0, 0});
  press->pressEnded();
  EXPECT_THAT(states, ElementsAre(GestureRecognizer::State::began, GestureRecognizer::State::ended));
}

// Text fields --------------------------------------------------------------------------------------------

// Refuses digits and anything that would make the text longer than `limit` UTF-16 units; records every
// question it was asked.
class LimitingDelegate : public TextFieldDelegate {
 public:
  explicit LimitingDelegate(int limit) : limit_(limit) {}
  std::optional<bool> shouldChangeCharactersInRange(TextField& field, TextRange range,
                                                    const std::string& replacement) override {
    asked.push_back({range, replacement});
    if (!replacement.empty() && std::isdigit(static_cast<unsigned char>(replacement[0]))) return false;
    // Worked example: with "ab😀" (4 units), inserting "c" at the end gives 4 − 0 + 1 = 5 > 4, so
    // it is refused. A deletion has an empty replacement, which skips the digit check.
    int length = utf16Length(field.text()) - range.length + utf16Length(replacement);
    return length <= limit_;
  }
  void didBeginEditing(TextField&) override { events.push_back("begin"); }
  void didEndEditing(TextField&) override { events.push_back("end"); }

  // Each question the field asked: the range in UTF-16 units and the proposed replacement.
  std::vector<std::pair<TextRange, std::string>> asked;
  std::vector<std::string> events;

 private:
  int limit_;
};

class TextFieldTest : public UiTest {
 protected:
  std::shared_ptr<TextField> field = make<TextField>();
  // A limit of 4 UTF-16 units, which the tests below fill exactly with "ab" and one emoji.
  LimitingDelegate delegate{4};
  TextFieldTest() { field->setDelegate(&delegate); }
};

// "b" is asked at 3 because the emoji occupies units 1–2. The first deletion removes "b". The
// second removes both units of the emoji together, asking about {1, 2}.
TEST_F(TextFieldTest, RangesCountUtf16UnitsSoAnEmojiTakesTwo) {
  EXPECT_TRUE(field->insertText("a"));
  EXPECT_TRUE(field->insertText("\U0001F600"));  // 😀: a surrogate pair
  EXPECT_TRUE(field->insertText("b"));
  ASSERT_EQ(delegate.asked.size(), 3u);
  EXPECT_EQ(delegate.asked[1].first, (TextRange{1, 0}));
  EXPECT_EQ(delegate.asked[2].first, (TextRange{3, 0}));
  EXPECT_EQ(field->text(), "a\U0001F600b");

  EXPECT_TRUE(field->deleteBackward());
  EXPECT_TRUE(field->deleteBackward());
  EXPECT_EQ(delegate.asked.back(), (std::pair<TextRange, std::string>{{1, 2}, ""}));
  EXPECT_EQ(field->text(), "a");
}

TEST_F(TextFieldTest, RefusedCharactersNeverAppearAndSendNoEditingChanged) {
  int changes = 0;
  auto owner = std::make_shared<Object>();
  field->addTarget(owner, "changed:", ControlEvent::editingChanged, [&](Object*) { ++changes; });
  // Of these, "a", "b" and the emoji are accepted. The digit is refused outright, and "c" is
  // refused by length.
  for (std::string c : {"a", "1", "b", "\U0001F600", "c"}) field->insertText(c);
  // "c" would make 5 units: refused like the digit.
  EXPECT_EQ(field->text(), "ab\U0001F600");
  // One editingChanged per accepted insertion; refused ones send none.
  EXPECT_EQ(changes, 3);
}

TEST_F(TextFieldTest, OnlyOneFieldIsFirstResponder) {
  auto other = make<TextField>();
  EXPECT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(Application::shared().firstResponder(), field.get());
  // Taking first responder ends editing in the previous field. Only `field` has the recording
  // delegate, so the log shows its begin and then its end.
  EXPECT_TRUE(other->becomeFirstResponder());
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(Application::shared().firstResponder(), other.get());
  EXPECT_THAT(delegate.events, ElementsAre("begin", "end"));

  auto container = make<View>();
  container->addSubview(other);
  // endEditing resigns the first responder found in the container's subtree.
  EXPECT_TRUE(container->endEditing(false));
  EXPECT_EQ(Application::shared().firstResponder(), nullptr);
}

TEST_F(TextFieldTest, ADelegateCanRefuseToBeginEditing) {
  struct Refusing : TextFieldDelegate {
    std::optional<bool> shouldBeginEditing(TextField&) override { return false; }
  } refusing;
  // Replaces the limiting delegate, so the refusal here comes only from shouldBeginEditing.
  field->setDelegate(&refusing);
  EXPECT_FALSE(field->becomeFirstResponder());
  // Text cannot be inserted into a field that is not editing.
  EXPECT_FALSE(field->insertText("x"));
  EXPECT_EQ(field->text(), "");
}


// The keys move a text view's caret by whole characters (a surrogate pair is one), by lines, to a line's
// ends and the text's; typing and deleting happen at the caret.
TEST_F(ViewTreeTest, TheKeysMoveATextViewsCaretAndTypingHappensThere) {
  // Units of "ab😀c\ndefg": a 0, b 1, smiley 2–3, c 4, the line break 5, d 6 through g 9, end 10.
  // Moving right from 2 jumps to 4 over the pair, and down from 1 keeps column 1 to reach 7. Up
  // from the first line goes to 0, and down from the last line goes to 10. lineEnd from 1 stops at
  // 5, before the break.
  auto notes = std::make_shared<TextView>(Rect(0, 0, 300, 100));
  Application::shared().keyWindow().addSubview(notes);
  // "ab😀c", a line break, then "defg": positions in UTF-16 units, the smiley two of them.
  notes->setText("ab\U0001F600c\ndefg");
  EXPECT_EQ(notes->selectedRange(), (TextRange{10, 0})) << "a new text puts the caret at its end";
  EXPECT_FALSE(notes->moveCaret(CaretMove::left)) << "only while it edits";
  ASSERT_TRUE(notes->becomeFirstResponder());
  struct Case {
    int from;
    CaretMove move;
    int to;
  };
  const Case cases[] = {
      {0, CaretMove::left, 0},      {0, CaretMove::right, 1},    {2, CaretMove::right, 4},
      {4, CaretMove::left, 2},      {10, CaretMove::right, 10},  {1, CaretMove::down, 7},
      {7, CaretMove::up, 1},        {1, CaretMove::up, 0},       {7, CaretMove::down, 10},
      {7, CaretMove::lineStart, 6}, {1, CaretMove::lineEnd, 5},  {7, CaretMove::lineEnd, 10},
      {7, CaretMove::textStart, 0}, {1, CaretMove::textEnd, 10}, {1, CaretMove::pageDown, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.from << " by " << static_cast<int>(c.move));
    notes->setSelectedRange({c.from, 0});
    ASSERT_TRUE(notes->moveCaret(c.move));
    EXPECT_EQ(notes->selectedRange().location, c.to);
  }
  // The caret at 4 sits just after the smiley, so deletion removes units 2–3 and leaves the caret
  // at 2. "X" is then typed there, and the caret moves to 3.
  notes->setSelectedRange({4, 0});
  EXPECT_TRUE(notes->deleteBackward());
  EXPECT_EQ(notes->text(), "abc\ndefg") << "the whole smiley goes";
  EXPECT_TRUE(notes->insertText("X"));
  EXPECT_EQ(notes->text(), "abXc\ndefg");
  EXPECT_EQ(notes->selectedRange(), (TextRange{3, 0}));
  notes->setSelectedRange({0, 0});
  EXPECT_FALSE(notes->deleteBackward()) << "nothing before the caret";
  // "abXc\ndefg" has 9 units, so location 50 clamps to 9 and the length collapses to 0.
  notes->setSelectedRange({50, 3});
  EXPECT_EQ(notes->selectedRange(), (TextRange{9, 0})) << "held within the text";
}

}  // namespace
}  // namespace platform::ui
