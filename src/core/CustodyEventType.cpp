#include "core/CustodyEventType.h"

#include "core/Localization.h"

namespace {

struct TypeTexts {
    const char* title;
    const char* pluralTitle;
    const char* genreTitle;
    const char* scheduleTitle;
    const char* caregiverRoleTitle;
    const char* changeCaregiverActionName;
    const char* beneficiaryRoleTitle;
    const char* beneficiariesRoleTitle;
    const char* changeBeneficiaryActionName;
    const char* plannedStartDateRowTitle;
    const char* actualStartDateRowTitle;
};

const TypeTexts& textsOf(CustodyEventType type) {
    // clang-format off
    //                                  title, plural, genre, schedule,
    //                                  caregiver, change caregiver,
    //                                  beneficiary, beneficiaries, change beneficiary,
    //                                  start planned, start actual
    static constexpr TypeTexts care = {"PARENTING TIME", "PARENTING TIME", "PARENTING TIME / GENRE",
                                       "CUSTODY SCHEDULE",
                                       "CAREGIVER", "CHANGE CAREGIVER",
                                       "CHILD", "CHILDREN", "CHANGE CHILD",
                                       "FROM", "STARTED"};
    static constexpr TypeTexts call = {"CALL", "CALLS", "CALLS", "CALL SCHEDULE",
                                       "CAREGIVER", "CHANGE CAREGIVER",
                                       "CHILD", "CHILDREN", "CHANGE CHILD",
                                       "DATE", "DATE"};
    static constexpr TypeTexts expense = {"EXPENSE", "EXPENSES", "EXPENSES", "EXPENSES SCHEDULE",
                                          "PAYER", "CHANGE PAYER",
                                          "BENEFICIARY", "BENEFICIARIES", "CHANGE BENEFICIARY",
                                          "DUE", "PAID"};
    static constexpr TypeTexts memo = {"MEMO", "MEMOS", "MEMOS", "MEMOS SCHEDULE",
                                       "CAREGIVER", "CHANGE CAREGIVER",
                                       "PERSON", "PERSONS", "CHANGE PERSON",
                                       "DATE", "DATE"};
    // clang-format on
    switch (type) {
    case CustodyEventType::care:
        return care;
    case CustodyEventType::call:
        return call;
    case CustodyEventType::expense:
        return expense;
    case CustodyEventType::memo:
        return memo;
    }
    return care;
}

QString localizedKey(const char* key) {
    return localized(QString::fromLatin1(key));
}

}  // namespace

CustodyEventType custodyEventTypeFromStoredRawValue(const std::optional<QString>& rawValue) {
    return fromStoredCode(rawValue, CustodyEventType::care);
}

QString title(CustodyEventType type) {
    return localizedKey(textsOf(type).title);
}
QString defaultTitle(CustodyEventType type) {
    return localizedKey(textsOf(type).title);
}
QString pluralTitle(CustodyEventType type) {
    return localizedKey(textsOf(type).pluralTitle);
}
QString genreTitle(CustodyEventType type) {
    return localizedKey(textsOf(type).genreTitle);
}
QString scheduleTitle(CustodyEventType type) {
    return localizedKey(textsOf(type).scheduleTitle);
}

QString caregiverRoleTitle(CustodyEventType type) {
    return localizedKey(textsOf(type).caregiverRoleTitle);
}

QString changeCaregiverActionName(CustodyEventType type) {
    return localizedKey(textsOf(type).changeCaregiverActionName);
}

QString beneficiaryRoleTitle(CustodyEventType type) {
    return localizedKey(textsOf(type).beneficiaryRoleTitle);
}

QString beneficiariesRoleTitle(CustodyEventType type) {
    return localizedKey(textsOf(type).beneficiariesRoleTitle);
}

QString changeBeneficiaryActionName(CustodyEventType type) {
    return localizedKey(textsOf(type).changeBeneficiaryActionName);
}

QString startDateRowTitle(CustodyEventType type, bool planned) {
    const TypeTexts& texts = textsOf(type);
    return localizedKey(planned ? texts.plannedStartDateRowTitle : texts.actualStartDateRowTitle);
}

std::optional<bool> hasEditableDuration(CustodyEventType type) {
    switch (type) {
    case CustodyEventType::care:
        return std::nullopt;
    case CustodyEventType::call:
        return true;
    case CustodyEventType::expense:
    case CustodyEventType::memo:
        return false;
    }
    return std::nullopt;
}
