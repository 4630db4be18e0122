#pragma once

// One entry of the custody journal: a period of parenting time, a call, an
// expense or a memo, with its planned (scheduled) form and its actual form
// side by side.
//
// The record is a plain value: copying it copies every field, and nothing in
// it refers to a store object except the identity in `managedObjectID`. The
// store builds it from an Event object and writes it back; windows, reports
// and services work on copies.
//
// Invariants that `alignRelatedProperties` establishes and `isValid` tests:
// - planned, canceled, virtualSpot and removedSpot events carry actual dates
//   and amount equal to the planned ones; unscheduled events the reverse;
// - care lasts at least 300 seconds, a call at most 28,800 seconds, expenses
//   and memos end where they start (in both forms);
// - a deviation reason belongs only to a canceled, actual or unscheduled event;
// - an occurrence of a recurring event has both `recurrenceIdentifier` and
//   `recurrenceSpot`, and its identifier is the two joined without separator.
//
// The operations live in CustodyEvent.cpp (record, coding), CustodyEventDates.cpp
// (dates, validity, alignment, text clean-up), CustodyEventOccurrences.cpp and
// CustodyEventLocations.cpp (locations and the "show" link), CustodyEventMatching.cpp
// (persons and bar colours), CustodyEventTexts.cpp (labels, deviation and due
// texts) and CustodyEventSearch.cpp (search terms and the shared plain text).

#include "core/AlertRule.h"
#include "core/BestInterestTag.h"
#include "core/BlobContainer.h"
#include "core/CustodyDateLocation.h"
#include "core/CustodyDateType.h"
#include "core/CustodyDeviationReason.h"
#include "core/CustodyEventStatus.h"
#include "core/CustodyEventType.h"
#include "core/CustodyLocation.h"
#include "core/CustodyPerson.h"
#include "core/CustodyRecurrenceRule.h"
#include "core/RecordAccessLevel.h"
#include "core/StructuredLocation.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DateInterval.h"
#include "platform/foundation/Decimal.h"
#include "platform/foundation/PlistValue.h"
#include "platform/objectstore/ManagedObjectID.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

struct CustodyEvent {
    // --- Stored fields, in declaration order

    // The Event object the record was read from; none for a record that was
    // never read from the store.
    std::optional<objectstore::ManagedObjectID> managedObjectID;
    std::optional<foundation::Date> lastManagedObjectModificationDate;
    // The other caregiver whose shared database the record came from; empty
    // for the user's own records.
    QString sharingUserName;
    QString identifier;
    CustodyEventType type = CustodyEventType::care;
    RecordAccessLevel accessLevel = RecordAccessLevel::owned;
    CustodyEventStatus status = CustodyEventStatus::actual;
    QString title;
    QString notes;
    // On a recurring event: the notes each new occurrence receives.
    QString defaultNotes;
    foundation::Date dateFrom;
    foundation::Date dateTo;
    foundation::Date plannedDateFrom;
    foundation::Date plannedDateTo;
    foundation::Decimal amount;
    foundation::Decimal plannedAmount;
    QString currencyCode;
    // Person identifiers: the caregiver (empty when none is chosen) and the
    // children concerned.
    QString caregiver;
    QStringList beneficiaries;
    std::vector<AlertRule> alertRules;
    // On a recurring event: the alert rules each new occurrence receives.
    std::vector<AlertRule> defaultAlertRules;
    // On an occurrence: the series' identifier and the spot of its date.
    QString recurrenceIdentifier;
    QString recurrenceSpot;
    CustodyRecurrenceRule recurrenceRule;
    CustodyDeviationReason deviationReason = CustodyDeviationReason::none;
    QString category;
    bool starred = false;
    std::vector<BestInterestTag> bestInterestTags;
    CustodyLocation plannedLocationFrom;
    CustodyLocation plannedLocationTo;
    CustodyLocation locationFrom;
    CustodyLocation locationTo;
    QString urlString;
    // The attachments; none when they were not loaded with the record.
    std::optional<BlobContainer> blobContainer;

    bool operator==(const CustodyEvent&) const = default;

    // --- Making records (CustodyEvent.cpp)

    // A new identifier: an upper-case UUID text (8-4-4-4-12).
    static QString newIdentifier();

    // A new owned, actual event of the type: the type's default title, all
    // four dates the current time, zero amounts in the locale's currency, no
    // persons, the default rule and empty locations, and an empty attachment
    // container. Not aligned: callers align after setting their dates.
    static CustodyEvent initNew(CustodyEventType type, const QString& identifier);

    // A copy that is a new owned event: a new identifier, no store identity,
    // never an occurrence (a virtual occurrence becomes planned), the actual
    // device locations of another caregiver's record left out, and copies of
    // the attachments with new identifiers.
    static CustodyEvent initDuplicating(const CustodyEvent& source);

    // Whether the two records hold the same content: every field except the
    // store identity, modification date, sharing user name, identifier, type
    // and access level. Locations and rules compare by their stored forms;
    // attachments only when both records carry them.
    bool hasSameContent(const CustodyEvent& other) const;

    // The rule an event gets where it has none: unit none with the current
    // calendar's first weekday and time zone.
    static CustodyRecurrenceRule defaultRecurrenceRule();
    // The currency code of the environment's locale ("USD" for en_US); empty
    // when the locale has none.
    static QString currentCurrencyCode();

    // --- Encoded form (CustodyEvent.cpp)
    //
    // A dictionary with every field but the store identity under its name;
    // codes as their texts, locations and the rule as nested dictionaries,
    // amounts as decimal texts. An unknown code, a missing field or a field
    // of the wrong kind fails the decode.
    std::optional<foundation::PlistValue> toPropertyList() const;
    static std::optional<CustodyEvent> fromPropertyList(const foundation::PlistValue& value);

    // --- Dates, validity and alignment (CustodyEventDates.cpp)

    // The limits of an expense's amounts: 0.01 and 9,999,999.99.
    static const foundation::Decimal& minimumAmount();
    static const foundation::Decimal& maximumAmount();

    static constexpr double minimumCareDuration = 300.0;
    static constexpr double maximumCallDuration = 28800.0;
    static constexpr qint64 maximumAttachmentsSize = 5242880;
    static constexpr qsizetype maximumTitleLength = 144;
    static constexpr qsizetype maximumURLLength = 2048;
    static constexpr qsizetype maximumImportedNotesLength = 18000;

    // The actual and planned intervals. An end before its start prints
    // "Error in CustodyEvent.dateInterval: Invalid dates" (or
    // plannedDateInterval) and gives the zero-length interval at the start.
    foundation::DateInterval dateInterval() const;
    foundation::DateInterval plannedDateInterval() const;

    // The date the type names; dateFrom when none is given.
    foundation::Date date(std::optional<CustodyDateType> dateType = std::nullopt) const;

    // Whether the event may have the status unscheduled: it does not repeat,
    // is no occurrence, and is actual or unscheduled.
    bool canBeUnscheduled() const;

    // Whether the event may be saved: the fourteen rules on status, title,
    // persons, lengths, amounts, deviation reason, recurrence and attachments.
    bool isValid() const;

    // Brings the related fields in line: copies the plan into the actual form
    // (or the reverse for unscheduled events) by status, enforces the length
    // limits of the type, clears a deviation reason where the status allows
    // none and the planned locations of an unscheduled event. An event that
    // is still invalid afterwards is reported with a line, never refused.
    void alignRelatedProperties();

    // A copy in which one date is changed: the start of a pair moves the
    // event (care keeps its end), the end of a pair keeps its start; the
    // type's length limits apply, then the copy is aligned.
    CustodyEvent updatingDate(CustodyDateType dateType, foundation::Date newDate) const;

    // One clean line of at most 144 characters; "UNTITLED" (localised) when
    // nothing is left.
    static QString sanitizedTitle(const QString& text);
    // Whether the clean line is not empty and shorter than 145 characters.
    static bool isValidTitle(const QString& text);
    // Illegal characters removed, tabs made blanks, trimmed at both ends;
    // inner line breaks kept.
    static QString sanitizedNotes(const QString& text);
    // Notes from a device calendar: sanitized, then cut to their first 18,000
    // characters.
    static QString sanitizedImportedNotes(const QString& text);
    // Only URL characters kept (see isURLAllowedCharacter), "https://" put in
    // front of a text without "://", at most 2,048 characters.
    static QString sanitizedURLString(const QString& text);

    // --- Occurrences (CustodyEventOccurrences.cpp)

    // The occurrence of the recurring event at a repetition date: a virtual
    // planned event whose identifier is the series' identifier followed by
    // the spot, with the series' planned interval moved to the date. None,
    // with a line, when the spot is empty.
    static std::optional<CustodyEvent> initWithRecurringEvent(const CustodyEvent& recurringEvent,
                                                              foundation::Date repetitionDate,
                                                              const QString& spot);

    // --- Locations and link (CustodyEventLocations.cpp)

    // The stored location of the date type.
    const CustodyLocation& location(CustodyDateType dateType) const;
    // That location, or none when its type is unknown.
    std::optional<CustodyLocation> knownLocation(CustodyDateType dateType) const;
    // The known locations in the order locationFrom, plannedLocationFrom,
    // locationTo, plannedLocationTo.
    std::vector<CustodyLocation> knownLocations() const;
    // The place of the date where the event's type and status give it one.
    std::optional<CustodyDateLocation> dateLocation(CustodyDateType dateType) const;
    // The actual start's place, else the planned start's.
    std::optional<CustodyDateLocation> dateLocationFrom() const;
    // The actual end's place, else the planned end's.
    std::optional<CustodyDateLocation> dateLocationTo() const;

    // The place of the event in a device calendar: the actual start location
    // for actual and unscheduled events, else the planned one; none when it
    // is unknown or has no title.
    std::optional<StructuredLocation> structuredLocation() const;

    // The text of the link that shows the event in the application:
    // "corvinta2://show?ceid=<identifier>" with "&csrid=<rule identifier>"
    // when an export rule's identifier is given, values percent-encoded with
    // hyphens as "%2D". It is kept as text because a QUrl decodes "%2D" back
    // to "-", and other programs compare the link literally.
    std::optional<QString> showURL(const std::optional<QString>& exportRuleIdentifier = {}) const;

    struct ShowURLComponents {
        QString eventIdentifier;
        std::optional<QString> exportRuleIdentifier;
        bool operator==(const ShowURLComponents&) const = default;
    };
    // Reads a "show" link back, with hyphens written as "%2D" or as they
    // are: none unless the scheme is "corvinta2", the host "show" and the
    // query holds a non-empty "ceid".
    static std::optional<ShowURLComponents> showURLComponents(const QUrl& url);

    static QString showURLScheme() { return QStringLiteral("corvinta2"); }

    // --- Persons (CustodyEventMatching.cpp)
    //
    // Persons are matched through their counterpart identifiers (see
    // CustodyPerson::isEventCaregiver / isEventBeneficiary).

    // Removes the person from the beneficiaries (every counterpart identifier
    // of it) when it is one, else adds its own identifier and sorts. A person
    // without counterpart identifiers changes nothing: false with the line
    // "CustodyEvent.isBeneficiary: No counterpartIdentifiers".
    bool toggleBeneficiary(const CustodyPerson& person);
    // Whether a beneficiary is among the counterpart identifiers of the
    // listed persons (persons without any are skipped silently).
    bool hasBeneficiaryAmong(const std::vector<CustodyPerson>& persons) const;
    // The share of the event that falls to the listed persons: the distinct
    // beneficiaries they match divided by the distinct beneficiaries. The
    // same person counts once however often it is listed or named, so the
    // share never exceeds 1. None, with the line "Error in
    // CustodyEvent.beneficiariesCountFactor: No beneficiaries", when the
    // event has no beneficiary.
    std::optional<foundation::Decimal> beneficiariesCountFactor(
        const std::vector<CustodyPerson>& persons) const;
    // The number of distinct beneficiaries as beneficiariesCountFactor counts
    // them, grouped by the listed persons; 0 (without a line) when the event
    // has none. Per-person shares divide by it, so they add up to the whole.
    long long distinctBeneficiariesCount(const std::vector<CustodyPerson>& persons) const;
    // A copy whose caregiver is emptied unless a listed person matches it and
    // whose beneficiaries are the own identifiers of the matching listed
    // persons, sorted, each once.
    CustodyEvent resolvingPersons(const std::vector<CustodyPerson>& persons) const;
    // Owned clones of the shared read-only persons the event refers to (the
    // first matching caregiver, every matching beneficiary), keyed by the
    // identifier of the shared person.
    QMap<QString, CustodyPerson> clonedSharedPersons(
        const std::vector<CustodyPerson>& persons) const;
    // One colour per listed person playing the role, in list order: the
    // person's palette colour, red when it has none.
    QList<QColor> barColors(CustodyPersonRole role,
                            const std::vector<CustodyPerson>& persons) const;

    // --- Texts (CustodyEventTexts.cpp)

    // The title ("UNTITLED" when empty) with the event's length for care and
    // calls ("Visit (2h 30')", blanks made no-break spaces; nights for care
    // when crossed) or its amount for expenses ("Books: 12.50").
    QString titleWithPrimaryValue() const;
    // How the actual form differs from the plan: "CANCELED", "NO
    // CONVERSATION", "UNSCHEDULED", or the amount, length and start parts
    // ("2 NIGHT(S) LONGER, 1h LATER"), "AS SCHEDULED" when nothing differs.
    // In sentence style each part ends in "." and parts are joined by a
    // blank, else by ", ". Expenses scale their amount difference by the
    // factor, which must lie in (0, 1]: outside it prints "Invalid
    // beneficiariesCountFactor" and gives none.
    std::optional<QString> deviationText(bool showUnscheduled, bool showAsScheduled,
                                         bool showCanceled, bool sentenceStyle,
                                         const foundation::Decimal& beneficiariesCountFactor) const;
    // "TODAY", "TOMORROW", "IN 3 DAY(S)" …: from today to the planned start's
    // day in the current calendar.
    QString dueText() const;
    // The row title of one of the event's dates in the shared plain text.
    QString dateRowTitle(CustodyDateType dateType) const;

    // --- Search and share text (CustodyEventSearch.cpp)

    // One search term of the timelines.
    struct SearchArgument {
        QString text;
        // `text` upper-cased by the locale-independent Unicode mapping.
        QString textUppercased;
        // The person the term names, when the caller found one.
        std::optional<CustodyPerson> custodyPerson;
        // True when the term begins the localised "DISAGREEMENT"; never false.
        std::optional<bool> disagreement;

        static SearchArgument initFromSearchText(const QString& text,
                                                 const std::optional<CustodyPerson>& person);
    };
    // Whether the term is in the title, names the caregiver or a beneficiary,
    // is in the notes, names a disagreement the event has, or is in the start
    // or end place. Case-insensitive; an empty term is found in no text.
    bool matches(const SearchArgument& argument) const;
    // The texts a search looks in, upper-cased as matches() compares them: a
    // list that searches the same events on every keystroke keeps them.
    struct SearchTexts {
        QString title;
        QString notes;
        QString placeFrom;
        QString placeTo;
    };
    SearchTexts searchTexts() const;
    // matches() with the event's searchTexts().
    bool matches(const SearchArgument& argument, const SearchTexts& texts) const;

    // The multi-line plain text the editor shares: heading, persons, dates,
    // length, deviation, notes, link and places.
    QString plainTextSummary(const std::vector<CustodyPerson>& allPersons) const;
};

// Whether the character may stand in a URL text that the record keeps: the
// printable ASCII characters except the blank, the double quote, "<", ">",
// the backslash, "^", the backquote, "{", "|" and "}" (the characters allowed
// in any part of a URL, plus "#" and "%").
bool isURLAllowedCharacter(char32_t codePoint);
