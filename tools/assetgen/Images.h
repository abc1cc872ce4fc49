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

// The application icon of the desktop: the logo's brain on its hook, without the word, on a
// rounded square of the night sky; `size` pixels square.
SurfacePtr drawAppIcon(int size, const Manifest& manifest, Fonts& fonts);

}  // namespace assetgen
