#pragma once

// What the rating prompt's decision needs: when and in which version the
// application was first launched, and when each kind of rating interaction
// last happened.
//
// Stored form: "tovquel.appRatingSettings", a dictionary with
// "appInstallDate" (date), "appInstallVersion" (text) and
// "lastInteractionDateByType" (an array alternating an interaction code and
// its date); absent fields have no key. A record that cannot be decoded (an
// unknown interaction code, say) counts as absent.

#include "core/PersistentUserSettings.h"
#include "core/SettingsStore.h"
#include "core/StoredCode.h"

#include "platform/foundation/Date.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

struct AppRatingSettings {
    enum class InteractionType { requestStoreReview, openWriteReviewURL, dismissPrompt };

    std::optional<foundation::Date> appInstallDate;
    std::optional<QString> appInstallVersion;
    std::optional<std::map<InteractionType, foundation::Date>> lastInteractionDateByType;

    bool operator==(const AppRatingSettings&) const = default;

    static QString userDefaultsKey();
    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<AppRatingSettings> fromPropertyList(const foundation::PlistValue& value);

    static constexpr double minimumStoreReviewRequestInterval = 518400;  // 6 days

    // The number of stored events that count (scope "all": no removed spots,
    // no permanently deleted events); the shared store's by default.
    using EventCounter = std::function<std::int64_t()>;
    static std::int64_t storedEventCount();

    // Records the install date and version when they are missing; stores the
    // record in any case.
    static void recordAppInstallIfNeeded(const QString& runningVersion,
                                         const SettingsStore& store = SettingsStore::standard());
    // Whether the interaction may start now. Writes nothing.
    static bool shouldPromptForRating(InteractionType type,
                                      const EventCounter& eventCount = storedEventCount,
                                      const SettingsStore& store = SettingsStore::standard());
    // Stores now as the interaction's last date.
    static void recordInteraction(InteractionType type,
                                  const SettingsStore& store = SettingsStore::standard());
};

template <>
struct StoredCodes<AppRatingSettings::InteractionType> {
    static constexpr std::string_view typeName = "AppRatingSettings.InteractionType";
    static constexpr CodeEntry<AppRatingSettings::InteractionType> entries[] = {
        {AppRatingSettings::InteractionType::requestStoreReview, "RSR", "requestStoreReview"},
        {AppRatingSettings::InteractionType::openWriteReviewURL, "URL", "openWriteReviewURL"},
        {AppRatingSettings::InteractionType::dismissPrompt, "DIS", "dismissPrompt"},
    };
};

// A record of its own that nothing reads or writes yet.
struct AppPromotionSettings {
    std::optional<foundation::Date> macAppPromotionLastDismissedDate;

    bool operator==(const AppPromotionSettings&) const = default;

    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<AppPromotionSettings> fromPropertyList(
        const foundation::PlistValue& value);
};

// The store-review request. Linux has no such service: the default does
// nothing; the event editor calls it after shouldPromptForRating allows it.
class StoreReviewRequester {
public:
    virtual ~StoreReviewRequester() = default;
    virtual void requestReview() {}
};
