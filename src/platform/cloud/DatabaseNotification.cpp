#include "platform/cloud/CloudContainer.h"

namespace cloud {

namespace {
const QString typeKey = QStringLiteral("notificationType");
const QString databaseType = QStringLiteral("database");
const QString subscriptionKey = QStringLiteral("subscriptionID");
const QString scopeKey = QStringLiteral("databaseScope");
constexpr qsizetype maxSubscriptionIDLength = 255;
}  // namespace

foundation::PlistDictionary DatabaseNotification::userInfo() const {
    return {{typeKey, databaseType},
            {subscriptionKey, subscriptionID},
            {scopeKey, foundation::PlistValue(static_cast<int>(databaseScope))}};
}

std::optional<DatabaseNotification> DatabaseNotification::fromUserInfo(
    const foundation::PlistDictionary& userInfo) {
    const auto text = [&](const QString& key) -> std::optional<QString> {
        const auto found = userInfo.find(key);
        return found == userInfo.end() ? std::nullopt : found->second.toText();
    };
    const auto scopeEntry = userInfo.find(scopeKey);
    const std::int64_t scope =
        scopeEntry == userInfo.end() ? 0 : scopeEntry->second.toInteger().value_or(0);
    // A database notification may carry no subscription identifier: it reads
    // with an empty one.
    const std::optional<QString> subscription =
        userInfo.contains(subscriptionKey) ? text(subscriptionKey) : QString();
    if (text(typeKey) != databaseType || !subscription ||
        subscription->size() > maxSubscriptionIDLength ||
        (scope != static_cast<int>(DatabaseScope::privateScope) &&
         scope != static_cast<int>(DatabaseScope::sharedScope))) {
        return std::nullopt;
    }
    return DatabaseNotification{*subscription, static_cast<DatabaseScope>(scope)};
}

}  // namespace cloud
