// Drawing routines for every kind of image in the manifest.
#pragma once

#include <string>
#include <vector>

#include "Canvas.h"
#include "Manifest.h"

namespace assetgen {

// Draws the asset at its natural size. Throws std::runtime_error for an unknown kind or a
// field its routine cannot use.
SurfacePtr drawImage(const Asset& asset, const Manifest& manifest, Fonts& fonts);

std::vector<std::string> imageKinds();

// The logo (brain-and-lure mark above the word Brainlure), fitted into box; shared with the
// share picture.
void drawLogo(Painter& p, const Rect& box, const Manifest& manifest);

}  // namespace assetgen
