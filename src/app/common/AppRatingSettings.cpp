#include "app/common/AppRatingSettings.h"

#include "platform/foundation/Log.h"
#include "core/SettingsKeys.h"
#include "database/CloudKitStore.h"

#include "platform/foundation/Environment.h"

using foundation::Date;
using foundation::PlistArray;
using foundation::PlistKeyedDecoder;
using foundation::PlistKeyedEncoder;
using foundation::PlistValue;
using InteractionType = AppRatingSettings::InteractionType;

QString AppRatingSettings::userDefaultsKey() { return settingskeys::appRatingSettings.key; }

std::optional<PlistValue> AppRatingSettings::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encodeIfPresent("appInstallDate", appInstallDate);
    fields.encodeIfPresent("appInstallVersion", appInstallVersion);
    if (lastInteractionDateByType) {
        PlistArray pairs;
        for (const auto& [type, date] : *lastInteractionDateByType) {
            pairs.emplace_back(codeOf(type));
            pairs.emplace_back(date);
        }
        fields.encode("lastInteractionDateByType", PlistValue(std::move(pairs)));
    }
    return fields.value();
}

std::optional<AppRatingSettings> AppRatingSettings::fromPropertyList(const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    AppRatingSettings settings;
    settings.appInstallDate = fields.decodeIfPresent<Date>("appInstallDate");
    settings.appInstallVersion = fields.decodeIfPresent<QString>("appInstallVersion");
    const std::optional<PlistValue> pairs =
        fields.decodeIfPresent<PlistValue>("lastInteractionDateByType");
    if (!fields.ok()) {
        return std::nullopt;
    }
    if (pairs) {
        const PlistArray* items = pairs->array();
        if (!items || items->size() % 2 != 0) {
            return std::nullopt;
        }
        settings.lastInteractionDateByType.emplace();
        for (std::size_t i = 0; i < items->size(); i += 2) {
            const std::optional<QString> code = (*items)[i].toText();
            const std::optional<Date> date = (*items)[i + 1].toDate();
            const std::optional<InteractionType> type =
                code ? fromCode<InteractionType>(*code) : std::nullopt;
            if (!type || !date) {
                return std::nullopt;
            }
            (*settings.lastInteractionDateByType)[*type] = *date;
        }
    }
    return settings;
}

std::int64_t AppRatingSettings::storedEventCount() {
    return CloudKitStore::shared().custodyEventCount(EventScope::all, std::nullopt);
}

void AppRatingSettings::recordAppInstallIfNeeded(const QString& runningVersion,
                                                 const SettingsStore& store) {
    AppRatingSettings settings = loadUserSettings<AppRatingSettings>(store);
    if (!settings.appInstallVersion) {
        settings.appInstallVersion = runningVersion;
    }
    if (!settings.appInstallDate) {
        settings.appInstallDate = foundation::now();
    }
    saveUserSettings(settings, store);
}

bool AppRatingSettings::shouldPromptForRating(InteractionType type, const EventCounter& eventCount,
                                              const SettingsStore& store) {
    if (type == InteractionType::dismissPrompt) {
        printLine(QStringLiteral(
            "Error in AppRatingSettings.shouldPromptForRating: Unsupported interactionType"));
        return false;
    }
    const AppRatingSettings settings = loadUserSettings<AppRatingSettings>(store);
    const auto lastDate = [&settings](InteractionType of) -> std::optional<Date> {
        if (!settings.lastInteractionDateByType) {
            return std::nullopt;
        }
        const auto found = settings.lastInteractionDateByType->find(of);
        if (found == settings.lastInteractionDateByType->end()) {
            return std::nullopt;
        }
        return found->second;
    };
    if (type == InteractionType::openWriteReviewURL && lastDate(InteractionType::dismissPrompt)) {
        return false;
    }
    if (!settings.appInstallDate) {
        printLine(QStringLiteral("Error in AppRatingSettings: No appInstallDate"));
        return false;
    }
    const Date now = foundation::now();
    const double threshold = type == InteractionType::requestStoreReview ? 864000 : 6480000;
    if (now.timeIntervalSince(*settings.appInstallDate) < threshold) {
        return false;
    }
    if (!eventCount || eventCount() < 10) {
        return false;
    }
    if (type == InteractionType::openWriteReviewURL) {
        return true;
    }
    const std::optional<Date> lastRequest = lastDate(InteractionType::requestStoreReview);
    return !lastRequest || now.timeIntervalSince(*lastRequest) >= minimumStoreReviewRequestInterval;
}

void AppRatingSettings::recordInteraction(InteractionType type, const SettingsStore& store) {
    AppRatingSettings settings = loadUserSettings<AppRatingSettings>(store);
    std::map<InteractionType, Date> dates =
        settings.lastInteractionDateByType.value_or(std::map<InteractionType, Date>{});
    dates[type] = foundation::now();
    settings.lastInteractionDateByType = std::move(dates);
    saveUserSettings(settings, store);
}

std::optional<PlistValue> AppPromotionSettings::toPropertyList() const {
    PlistKeyedEncoder fields;
    fields.encodeIfPresent("macAppPromotionLastDismissedDate", macAppPromotionLastDismissedDate);
    return fields.value();
}

std::optional<AppPromotionSettings> AppPromotionSettings::fromPropertyList(
    const PlistValue& value) {
    PlistKeyedDecoder fields(value);
    AppPromotionSettings settings;
    settings.macAppPromotionLastDismissedDate =
        fields.decodeIfPresent<Date>("macAppPromotionLastDismissedDate");
    if (!fields.ok()) {
        return std::nullopt;
    }
    return settings;
}
