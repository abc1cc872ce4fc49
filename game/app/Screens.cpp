#include "game/app/Screens.h"

#include <memory>

#include "engine/display/Image.h"
#include "engine/display/Text.h"
#include "game/app/Services.h"
#include "game/app/splash_screen.h"

namespace brainlure {
namespace {

class HomeScreen final : public Screen {
public:
    explicit HomeScreen(Services& services) : services_(services) {}
    void build() override {
        auto& background = root().add<Image>("background.png");
        background.anchor = {0, 0};
        background.stretchTo({layout().visibleWidth(), layout().visibleHeight()});
        auto& logo = root().add<Image>("logo.png");
        logo.moveTo(layout().x(0.5f), layout().y(0.22f));
        auto& title = root().add<Text>("Brainlure", FontSpec{64, true});
        title.moveTo(layout().x(0.5f), layout().y(0.45f));
        services_.stage.onPhysicalButoonPress.install([this] { services_.system.requestClose(); });
    }

private:
    Services& services_;
};

template <typename ScreenType>
void add(Services& services, std::string_view name, ScreenKind kind = ScreenKind::Full) {
    services.stage.registerScreen(std::string(name), kind,
                                  [&services] { return std::make_unique<ScreenType>(services); });
}

}  // namespace

void registerGameScreens(Services& services) {
    add<splash_screen>(services, screens::kSplash);
    add<HomeScreen>(services, screens::kHome);
}

}  // namespace brainlure
