#pragma once

// The configuration intents of configurable widgets: an intent keeps its
// parameters in its own storage (a map of names to values, which the host
// stores per widget instance), a response carries a code and an optional
// user activity, and an enumeration resolution result says how a value was
// resolved. Nothing here handles an intent: a widget only reads the values.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace widgetkit {

class Intent {
public:
    Intent() = default;
    explicit Intent(QVariantMap parameters) : m_parameters(std::move(parameters)) {}
    virtual ~Intent() = default;

    // The stored parameters, as the host keeps them.
    const QVariantMap& parameters() const { return m_parameters; }

protected:
    // An integer parameter; 0 when it holds none or no integer.
    qint64 integerParameter(const QString& name) const;
    void setIntegerParameter(const QString& name, qint64 value);

private:
    QVariantMap m_parameters;
};

// The user activity a response may carry: a type and its values.
struct UserActivity {
    QString activityType;
    QVariantMap userInfo;
};

class IntentResponse {
public:
    IntentResponse() = default;
    virtual ~IntentResponse() = default;

    const std::optional<UserActivity>& userActivity() const { return m_userActivity; }
    void setUserActivity(std::optional<UserActivity> activity) {
        m_userActivity = std::move(activity);
    }

private:
    std::optional<UserActivity> m_userActivity;
};

class EnumResolutionResult {
public:
    enum class Kind { success, confirmationRequired, needsValue, notRequired, unsupported };

    static EnumResolutionResult successWithResolvedValue(qint64 value) {
        return EnumResolutionResult(Kind::success, value);
    }
    static EnumResolutionResult confirmationRequiredWithValueToConfirm(qint64 value) {
        return EnumResolutionResult(Kind::confirmationRequired, value);
    }
    static EnumResolutionResult needsValue() { return EnumResolutionResult(Kind::needsValue, 0); }
    static EnumResolutionResult notRequired() { return EnumResolutionResult(Kind::notRequired, 0); }
    static EnumResolutionResult unsupported() { return EnumResolutionResult(Kind::unsupported, 0); }

    Kind kind() const { return m_kind; }
    qint64 resolvedValue() const { return m_value; }

protected:
    EnumResolutionResult(Kind kind, qint64 value) : m_kind(kind), m_value(value) {}

private:
    Kind m_kind;
    qint64 m_value;
};

}  // namespace widgetkit
