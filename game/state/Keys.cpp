/*
 * Settles one preference key at start-up, choosing what to save from whether the key was present
 * before the call.
 */
#include "game/state/Keys.h"

#include "platform/api/PreferenceStore.h"

namespace brainlure {

void applyStartupRule(PreferenceStore& prefs, const KeyRule& rule) {
    const auto value = prefs.get(rule.key);
    switch (rule.rule) {
        case StartupRule::ResetToZero:
            prefs.save(rule.key, 0);
            break;
        case StartupRule::ZeroIfMissing:
            if (!value) prefs.save(rule.key, 0);
            break;
        case StartupRule::TrueIfMissing:
            if (!value) prefs.save(rule.key, true);
            break;
        case StartupRule::OneIfMissing:
            if (!value) prefs.save(rule.key, 1);
            break;
        case StartupRule::OneIfMissingOrZero:
            if (!value || prefs.number(rule.key) == 0) prefs.save(rule.key, 1);
            break;
        case StartupRule::ZeroIfMissingElseOne:
            // Only presence counts, not the value: the first run on a missing key saves 0, the
            // next finds that 0 present and saves 1, and it stays 1 from then on.
            prefs.save(rule.key, value ? 1 : 0);
            break;
        case StartupRule::FalseIfMissingElseTrue:
            prefs.save(rule.key, value.has_value());
            break;
    }
}

}  // namespace brainlure
