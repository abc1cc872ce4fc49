#pragma once

#include <filesystem>
#include <memory>

#include "engine/stage/Screen.h"

namespace brainlure {

struct Services;
class Button;
class Image;
class PageStrip;
class PickerWheel;

// The options overlay: four switches (adverts, sound effects, music, notifications) that save
// their keys at once, and on two further pages of the same strip the study reminder: a date,
// a subject and the remind-me button. While adverts are on it shows a banner and a pop-up
// advert. Built afresh at every opening; "Done", the back key or a confirmed reminder close it.
class OptionsView final : public Screen {
public:
    explicit OptionsView(Services& services);
    ~OptionsView() override;

    void build() override;
    bool onFileDropped(const std::filesystem::path& file) override;

private:
    void buildFixedPart();
    void buildSwitchesPage();
    void buildDatePage();
    void buildSubjectPage();
    void startReminderButtonCheck();
    // Schedules the study reminder of the pickers' choices and confirms it (Remind Me).
    void pushnotification();
    void close();

    Services& services_;
    PageStrip* strip_ = nullptr;
    Button* scheduleReminder_ = nullptr;
    Image* panel_ = nullptr;
    PickerWheel* date_ = nullptr;
    PickerWheel* subject_ = nullptr;
    bool closing_ = false;
    // Alive as long as the overlay; the reminder's confirmation closes the overlay only while it
    // is.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brainlure
