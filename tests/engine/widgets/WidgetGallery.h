#pragma once

#include "engine/display/Node.h"

namespace brainlure::testing {

// Fills `root` with one of every widget, laid out on the 640 x 1136 content area as one
// finished-looking screen, for a look at the widgets together (rendered to a picture by the
// desktop painter) and for tests that every part of it can be found and touched.
// Control names: back, done, start, challenge, next, home, switch_sound, switch_music,
// name_field, question_box, reminder_date (with month, day, year), questions (row_1 ...),
// spinner, pages. The table and the text box are the scroll views of the screen.
void buildWidgetGallery(Group& root);

}  // namespace brainlure::testing
