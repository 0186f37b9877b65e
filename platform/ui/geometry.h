/*
 * Plain value types for positions, sizes, insets, rectangles, text ranges and table index paths,
 * each with defaulted equality. Rect keeps an origin and a size and derives its edges from them.
 * Its min edges count as inside and its max edges as outside, so contains and intersects agree on
 * half-open bounds.
 */
#pragma once

#include <algorithm>
#include <compare>

namespace platform::ui {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}
  Rect(Point origin, Size size) : origin(origin), size(size) {}

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  // Zero or negative width or height counts as empty, and contains is then never true, since maxX
  // would not exceed minX.
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  // Open intersection: rectangles that only touch at an edge do not intersect.
  bool intersects(const Rect& other) const {
    return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() && other.minY() < maxY();
  }
  Rect insetBy(const EdgeInsets& insets) const {
    // Width and height clamp at zero when insets exceed them: width 10 with left 6 and right 6
    // gives 0, while x still moves by 6.
    return Rect(x() + insets.left, y() + insets.top, std::max(0.0, width() - insets.left - insets.right),
                std::max(0.0, height() - insets.top - insets.bottom));
  }
  Rect offsetBy(double dx, double dy) const { return Rect(x() + dx, y() + dy, width(), height()); }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// A range of text in UTF-16 code units, as the platform's text delegates count.
struct TextRange {
  int location = 0;
  int length = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A row (or item) in a section of a table or collection view.
struct IndexPath {
  int section = 0;
  int row = 0;
  int item() const { return row; }
  // Ordering compares section first and then row, in declaration order; item is only another name
  // for row.
  friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

}  // namespace platform::ui
