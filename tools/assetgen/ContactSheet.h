// One picture of every image, on a checkerboard, with its file name under it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Canvas.h"

namespace assetgen {

SurfacePtr contactSheet(const std::vector<std::pair<std::string, SDL_Surface*>>& images,
                        Fonts& fonts);

}  // namespace assetgen
