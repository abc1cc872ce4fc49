#pragma once

#include <filesystem>

#include "engine/stage/Screen.h"

namespace brainlure {

struct Services;

// The about overlay: the title, "Done" and the about text, a picture in a scrolling area under
// the separator line; a pop-up advert while adverts are on. Built afresh at every opening;
// "Done" or the back key close it.
class aboutView final : public Screen {
public:
    explicit aboutView(Services& services);
    void build() override;
    bool onFileDropped(const std::filesystem::path& file) override;

    // Where the about text's centre sits within the scrolling area's content, as a fraction of
    // the visible height: 46.5 % on a tablet (short or not), 38 % on a short screen, 34 %
    // otherwise.
    static float textCentre(const Layout& layout);

private:
    void close();

    Services& services_;
    bool closing_ = false;
};

}  // namespace brainlure
