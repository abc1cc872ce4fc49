// Icons and subject emblems: single-colour shapes drawn into a square box.
#pragma once

#include <string>
#include <vector>

#include "Canvas.h"

namespace assetgen {

// Throws std::runtime_error for a name it does not know.
Shape glyph(const std::string& name, const Rect& box);
std::vector<std::string> glyphNames();

// The stylised brain of the logo, in a box about 1.3 times as wide as it is high.
Shape brainSilhouette(const Rect& box);
// The brain's folds as polylines, and the width to stroke them with.
std::vector<std::vector<Point>> brainFolds(const Rect& box);
double brainFoldWidth(const Rect& box);

// A star with `points` tips, pointing up.
std::vector<Point> starPoints(Point centre, double outer, double inner, int points);

}  // namespace assetgen
