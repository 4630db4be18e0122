#pragma once

// What the event editor remembers of the events the user saved: the
// caregiver, the beneficiaries, the alert rule of each event type and the
// places used last. Every place that makes a new event (the editor, the
// month calendar, the device event viewer) fills the new event's persons and
// alert rule from it with applyingLastUsedValues.
//
// Stored form: "tovquel.custodyEventViewControllerLastUsedValues", a
// dictionary holding the present fields under their own names. The alert
// rules by type travel as one array alternating an event type's code and an
// alert rule's code ("care", "BEFORE-HOURS-1", "call", ""...). An unknown
// event type or an odd-length array makes the record unreadable, and readers
// then use the empty record. No notification is posted when it changes.

#include "core/CustodyEvent.h"
#include "core/CustodyEventType.h"
#include "core/CustodyLocation.h"
#include "core/CustodyPerson.h"
#include "core/PersistentUserSettings.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

struct LastUsedValues {
    // The nick of the caregiver of the last saved event whose caregiver
    // changed; none when no person matched it.
    std::optional<QString> lastCaregiverNick;
    // The nicks of the beneficiaries of the last saved event whose
    // beneficiaries changed, in person order.
    std::optional<QStringList> lastBeneficiariesNicks;
    // Per event type, the code of the alert rule last saved for it.
    std::optional<std::map<CustodyEventType, QString>> rawAlertRulesByType;
    // The last used places, newest first, at most maximumCustodyLocations,
    // as stored location texts.
    std::optional<QStringList> rawCustodyLocations;

    static constexpr qsizetype maximumCustodyLocations = 12;
    // Two places closer than this with the same four texts are one place.
    static constexpr double nearDuplicateDistance = 500.0;

    bool operator==(const LastUsedValues&) const = default;

    static QString userDefaultsKey();
    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<LastUsedValues> fromPropertyList(const foundation::PlistValue& value);

    // The stored record, or the empty record when there is none or it cannot
    // be read (the settings store prints the decoding failure).
    static LastUsedValues load(const SettingsStore& store = SettingsStore::standard());

    // The remembered places that still read as known places, in order.
    std::vector<CustodyLocation> custodyLocations() const;

    // The first caregiver of the persons whose nick is the remembered one.
    std::optional<QString> caregiverIdentifier(const std::vector<CustodyPerson>& persons) const;
    // The persons, in list order, whose nick is one of the remembered ones
    // and whose type suits the event type: only children for care and calls,
    // caregivers and children for expenses and memos.
    QStringList beneficiaryIdentifiers(CustodyEventType type,
                                       const std::vector<CustodyPerson>& persons) const;

    // Remembers what the saved event changed against the event as it was
    // loaded: the caregiver's nick, the beneficiaries' nicks, the type's first
    // alert rule (an empty list forgets the type's rule) and, when the known
    // places differ, the saved event's places in front of the remembered ones
    // (as user-specified places, near-duplicates dropped, at most twelve).
    void update(const CustodyEvent& saved, const CustodyEvent& unedited,
                const std::vector<CustodyPerson>& persons);

    // The places without near-duplicates: a place within 500 metres of an
    // earlier kept one with the same title, street, locality and postal code
    // is dropped.
    static std::vector<CustodyLocation> removingNearDuplicates(
        const std::vector<CustodyLocation>& locations);
};

// A copy of the event with its defaults filled in from the remembered values
// and the persons (caregivers first, then children): an empty caregiver takes
// the remembered caregiver, else the first caregiver; empty beneficiaries take
// the remembered ones that suit the type, else the first child; an event
// without a first alert rule other than none takes its type's remembered rule.
CustodyEvent applyingLastUsedValues(const CustodyEvent& event, const LastUsedValues& values,
                                    const std::vector<CustodyPerson>& persons);
