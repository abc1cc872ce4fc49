/*
 * Builds a placeholder page from images, a button and a note, and closes it again. build() adds
 * the background first and lays the other parts over it. The "Done" button and the back handler
 * both go through close(), so either way out slides the overlay down and plays the click.
 */
#include "game/app/ComingSoonOverlay.h"

#include "engine/display/Image.h"
#include "engine/display/Text.h"
#include "engine/widgets/Button.h"
#include "game/app/Conventions.h"
#include "game/app/Services.h"

namespace brainlure {

ComingSoonOverlay::ComingSoonOverlay(Services& services, std::string titleImage, std::string note)
    : services_(services), titleImage_(std::move(titleImage)), note_(std::move(note)) {}

void ComingSoonOverlay::build() {
    const Layout& l = layout();
    auto& background = root().add<Image>("background.png");
    // The anchor goes to the corner so that the stretched image covers the visible area from its
    // origin.
    background.anchor = {0, 0};
    background.stretchTo({l.visibleWidth(), l.visibleHeight()});
    auto& title = root().add<Image>(titleImage_);
    title.moveTo(l.x(0.42f), l.y(0.07f));
    auto& done = root().add<Button>(ButtonLabel{.text = "Done", .font = FontSpec{34, true}});
    done.moveTo(l.x(0.88f), l.y(0.07f));
    done.setName("done");
    done.onRelease = [this] { close(); };
    auto& line = root().add<Image>("white_line_leaderboard.png");
    line.moveTo(l.x(0.5f), l.y(0.14f));
    auto& note = root().add<Text>(note_, FontSpec{30, false}, colors::white);
    note.setWrapWidth(l.x(0.8f));
    note.moveTo(l.x(0.5f), l.y(0.45f));
    installBackHandler([this] { close(); });
}

void ComingSoonOverlay::close() {
    services_.stage.hideOverlay(Effect::SlideDown, transition::kOverlay);
    playClick(services_);
}

}  // namespace brainlure
