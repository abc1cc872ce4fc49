#include "game/options/aboutView.h"

#include <algorithm>

#include "engine/display/Image.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/ScrollView.h"
#include "game/app/Conventions.h"
#include "game/app/Services.h"
#include "game/custom/DroppedFile.h"
#include "game/state/Keys.h"

namespace brainlure {
namespace {

constexpr float kSeparatorY = 0.18f;

}  // namespace

aboutView::aboutView(Services& services) : services_(services) {}

float aboutView::textCentre(const Layout& layout) {
    if (layout.isTablet()) return 0.465f;
    return layout.isShort() ? 0.38f : 0.34f;
}

void aboutView::build() {
    // 1. The advert session and a pop-up while adverts are on; this overlay has no banner.
    if (services_.prefs.isTrue(keys::kAdsActive)) {
        services_.adverts.startSession(
            services_.config.advertAppId(services_.system.platformName()));
        services_.adverts.showPopup();
    }
    // 2. The content.
    const Layout& l = layout();
    auto& background = root().add<Image>("background.png");
    background.anchor = {0, 0};
    background.stretchTo({l.visibleWidth(), l.visibleHeight()});
    auto& title = root().add<Image>("AboutThinkarc.png");
    title.moveTo(l.x(0.4f), l.y(0.07f));
    auto& done = root().add<Button>(ButtonLabel{.text = "Done", .font = FontSpec{34, true}});
    done.moveTo(l.x(0.88f), l.y(0.07f));
    done.setName("done");
    done.onRelease = [this] { close(); };

    // As wide and as high as the screen, its top on the separator, so its lower part lies
    // below the screen's edge; the content is one screen high.
    const float top = l.y(kSeparatorY);
    auto& area =
        root().add<ScrollView>(Size{l.visibleWidth(), l.visibleHeight()}, ScrollAxes::Vertical);
    area.anchor = {0, 0};
    area.moveTo(0, top);
    area.setScrollBarShown(true);
    area.setContentSize(Size{l.visibleWidth(), l.visibleHeight()});
    auto& text = area.add<Image>("text_about.png");
    const float centre = l.y(textCentre(l));
    // Drawn smaller where the whole text would not fit between the separator and the screen's
    // bottom edge at its natural size.
    const float room = 2 * std::min(centre, l.visibleHeight() - top - centre) - l.y(0.01f);
    text.setScale(std::min(1.0f, room / text.naturalSize().height));
    text.moveTo(l.x(0.5f), centre);

    // Over the scrolling area.
    auto& separator = root().add<Image>("white_line_leaderboard.png");
    separator.stretchTo({l.visibleWidth(), separator.naturalSize().height});
    separator.moveTo(l.x(0.5f), top);

    // 3.
    installBackHandler([this] { close(); });
}

void aboutView::close() {
    // Once: a back key during the slide down finds nothing more to do.
    if (closing_) return;
    closing_ = true;
    services_.stage.hideOverlay(Effect::SlideDown, transition::kOverlay);
    playClick(services_);
}

bool aboutView::onFileDropped(const std::filesystem::path&) {
    return tellWhereToDrop(services_);
}

}  // namespace brainlure
