/*
 * Checks CustodyEventType and CustodyEventStatus. It covers reading stored codes with a logged
 * fallback, code round trips, and the per-type and per-status titles from the string table. It
 * also covers the date row titles, the status groups and membership tests, and the text attributes
 * for print and screen. Tests pick raw keys or English texts through StringTableFixture. The
 * screen test removes named colours, so TearDown resets NamedColors before running the base
 * fixture's teardown.
 */
#include "core/CustodyDateType.h"
#include "core/CustodyEventStatus.h"
#include "core/CustodyEventType.h"
#include "core/NamedColors.h"
#include "support/LogCapture.h"

#include "StringTableFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using Type = CustodyEventType;
using Status = CustodyEventStatus;

class CustodyEventEnumerations : public StringTableFixture {
protected:
    // The base TearDown is called explicitly because overriding replaces it. Without the call, the
    // string table fixture's own cleanup would be skipped.
    void TearDown() override {
        NamedColors::reset();
        StringTableFixture::TearDown();
    }
};

TEST_F(CustodyEventEnumerations, StoredTypeCodesReadExactlyOrFallBackToCare) {
    struct Case {
        std::optional<QString> stored;
        Type expected;
        bool warns;
    };
    // Type codes must match exactly. A capitalised, padded, empty or missing text falls back to
    // care and logs exactly one warning line.
    const Case cases[] = {
        {u"care"_s, Type::care, false},
        {u"call"_s, Type::call, false},
        {u"expense"_s, Type::expense, false},
        {u"memo"_s, Type::memo, false},
        {u"Care"_s, Type::care, true},
        {u"memo "_s, Type::care, true},
        {u""_s, Type::care, true},
        {std::nullopt, Type::care, true},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        EXPECT_EQ(custodyEventTypeFromStoredRawValue(c.stored), c.expected)
            << c.stored.value_or(u"<none>"_s).toStdString();
        EXPECT_EQ(capture.text(),
                  c.warns ? "Wrong rawValue for CustodyEventType, defaulting to .care\n" : "");
    }
    // Encoding writes the code; decoding an unknown code fails.
    for (const Type type : allCases<Type>()) {
        EXPECT_EQ(fromCode<Type>(codeOf(type)), type);
    }
    // Unlike the stored reader, fromCode has no fallback: an unknown code gives nullopt.
    EXPECT_EQ(fromCode<Type>(u"Care"), std::nullopt);
    // allCases lists the four types in this order, and the row tables below follow it.
    EXPECT_EQ(allCases<Type>(), (std::vector{Type::care, Type::call, Type::expense, Type::memo}));
}

TEST_F(CustodyEventEnumerations, StoredStatusCodesReadExactlyOrFallBackToDeleted) {
    struct Case {
        std::optional<QString> stored;
        Status expected;
        bool warns;
    };
    // Status codes are three capital letters. A missing value, a lower-case code or an unknown
    // code falls back to permanentlyDeleted with a warning, while an empty string reads silently.
    const Case cases[] = {
        {u"PLA"_s, Status::planned, false},
        {u"CAN"_s, Status::canceled, false},
        {u"ACT"_s, Status::actual, false},
        {u"UNS"_s, Status::unscheduled, false},
        {u"VIS"_s, Status::virtualSpot, false},
        {u"RES"_s, Status::removedSpot, false},
        {u""_s, Status::permanentlyDeleted, false},  // the empty code is valid
        {std::nullopt, Status::permanentlyDeleted, true},
        {u"pla"_s, Status::permanentlyDeleted, true},
        {u"DEL"_s, Status::permanentlyDeleted, true},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        EXPECT_EQ(custodyEventStatusFromStoredRawValue(c.stored), c.expected)
            << c.stored.value_or(u"<none>"_s).toStdString();
        EXPECT_EQ(capture.text(),
                  c.warns
                      ? "Wrong rawValue for CustodyEventStatus, defaulting to .permanentlyDeleted\n"
                      : "");
    }
    EXPECT_EQ(codeOf(Status::permanentlyDeleted), u""_s);
    EXPECT_EQ(fromCode<Status>(u"XYZ"), std::nullopt);
    // Seven statuses in all, matching the rows of the tables below.
    EXPECT_EQ(allCases<Status>().size(), 7u);
}

TEST_F(CustodyEventEnumerations, TypeTitlesAreKeysAndHaveEnglishTexts) {
    useKeys();
    struct Row {
        Type type;
        QStringList texts;  // title, default, plural, genre, schedule, caregiver,
                            // change caregiver, beneficiary, beneficiaries,
                            // change beneficiary, start planned, start actual
    };
    // Under useKeys, each text function returns its string table key. Titles are compared in the
    // order the struct's comment gives, and startDateRowTitle's true selects the planned start.
    const Row rows[] = {
        {Type::care,
         {u"PARENTING TIME"_s, u"PARENTING TIME"_s, u"PARENTING TIME"_s,
          u"PARENTING TIME / GENRE"_s, u"CUSTODY SCHEDULE"_s, u"CAREGIVER"_s, u"CHANGE CAREGIVER"_s,
          u"CHILD"_s, u"CHILDREN"_s, u"CHANGE CHILD"_s, u"FROM"_s, u"STARTED"_s}},
        {Type::call,
         {u"CALL"_s, u"CALL"_s, u"CALLS"_s, u"CALLS"_s, u"CALL SCHEDULE"_s, u"CAREGIVER"_s,
          u"CHANGE CAREGIVER"_s, u"CHILD"_s, u"CHILDREN"_s, u"CHANGE CHILD"_s, u"DATE"_s,
          u"DATE"_s}},
        {Type::expense,
         {u"EXPENSE"_s, u"EXPENSE"_s, u"EXPENSES"_s, u"EXPENSES"_s, u"EXPENSES SCHEDULE"_s,
          u"PAYER"_s, u"CHANGE PAYER"_s, u"BENEFICIARY"_s, u"BENEFICIARIES"_s,
          u"CHANGE BENEFICIARY"_s, u"DUE"_s, u"PAID"_s}},
        {Type::memo,
         {u"MEMO"_s, u"MEMO"_s, u"MEMOS"_s, u"MEMOS"_s, u"MEMOS SCHEDULE"_s, u"CAREGIVER"_s,
          u"CHANGE CAREGIVER"_s, u"PERSON"_s, u"PERSONS"_s, u"CHANGE PERSON"_s, u"DATE"_s,
          u"DATE"_s}},
    };
    QStringList keys;
    for (const Row& row : rows) {
        const QStringList actual = {
            title(row.type),
            defaultTitle(row.type),
            pluralTitle(row.type),
            genreTitle(row.type),
            scheduleTitle(row.type),
            caregiverRoleTitle(row.type),
            changeCaregiverActionName(row.type),
            beneficiaryRoleTitle(row.type),
            beneficiariesRoleTitle(row.type),
            changeBeneficiaryActionName(row.type),
            startDateRowTitle(row.type, true),
            startDateRowTitle(row.type, false),
        };
        EXPECT_EQ(actual, row.texts) << codeOf(row.type).toStdString();
        keys += actual;
    }
    // hasEditableDuration has three outcomes: nullopt for care, true for call, false for expense
    // and memo.
    EXPECT_EQ(hasEditableDuration(Type::care), std::nullopt);
    EXPECT_EQ(hasEditableDuration(Type::call), true);
    EXPECT_EQ(hasEditableDuration(Type::expense), false);
    EXPECT_EQ(hasEditableDuration(Type::memo), false);

    // Status titles join the key list. The removed statuses have empty titles, which are dropped
    // before the lookup.
    for (const Status status : allCases<Status>()) {
        keys.append(title(status));
    }
    keys.removeAll(QString());
    // ENDED and TO come only from rowTitle, used in the next test, so they are added by hand to
    // cover those keys too.
    keys += {u"ENDED"_s, u"TO"_s};
    // An empty result means every collected key has an English text.
    EXPECT_EQ(missingEnglishEntries(keys), QStringList());

    // With English selected, the same functions return readable texts instead of keys.
    useEnglish();
    EXPECT_EQ(title(Type::care), u"Parenting Time"_s);
    EXPECT_EQ(pluralTitle(Type::expense), u"Expenses"_s);
    EXPECT_EQ(title(Status::canceled), u"Canceled"_s);
}

TEST_F(CustodyEventEnumerations, RowTitlesPairStartAndEndByType) {
    useKeys();
    using D = CustodyDateType;
    struct Row {
        Type type;
        QStringList titles;  // dateFrom, plannedDateFrom, dateTo, plannedDateTo
    };
    // Care and call end rows read ENDED and TO. Call start rows read DATE. Expense repeats PAID
    // and DUE for start and end. Memo reads DATE throughout.
    const Row rows[] = {
        {Type::care, {u"STARTED"_s, u"FROM"_s, u"ENDED"_s, u"TO"_s}},
        {Type::call, {u"DATE"_s, u"DATE"_s, u"ENDED"_s, u"TO"_s}},
        {Type::expense, {u"PAID"_s, u"DUE"_s, u"PAID"_s, u"DUE"_s}},
        {Type::memo, {u"DATE"_s, u"DATE"_s, u"DATE"_s, u"DATE"_s}},
    };
    for (const Row& row : rows) {
        QStringList titles;
        for (const D dateType : allCustodyDateTypes) {
            titles.append(rowTitle(dateType, row.type));
        }
        EXPECT_EQ(titles, row.titles) << codeOf(row.type).toStdString();
    }
}

TEST_F(CustodyEventEnumerations, StatusTitlesAndSets) {
    useKeys();
    // Unscheduled shares the ACTUAL title and virtualSpot shares PLANNED. Both removed statuses
    // have an empty title.
    const std::pair<Status, QString> titles[] = {
        {Status::planned, u"PLANNED"_s},     {Status::canceled, u"CANCELED"_s},
        {Status::actual, u"ACTUAL"_s},       {Status::unscheduled, u"ACTUAL"_s},
        {Status::virtualSpot, u"PLANNED"_s}, {Status::removedSpot, u""_s},
        {Status::permanentlyDeleted, u""_s},
    };
    for (const auto& [status, expected] : titles) {
        EXPECT_EQ(title(status), expected);
    }

    using V = std::vector<Status>;
    // The group functions are compared as vectors, so the order of their members matters as well
    // as membership.
    EXPECT_EQ(plannedStatuses(), (V{Status::planned, Status::virtualSpot}));
    EXPECT_EQ(actualStatuses(), (V{Status::actual, Status::unscheduled}));
    EXPECT_EQ(scheduledStatuses(),
              (V{Status::planned, Status::canceled, Status::actual, Status::virtualSpot}));
    EXPECT_EQ(concludedStatuses(), (V{Status::actual, Status::unscheduled, Status::canceled}));
    EXPECT_EQ(deviationStatuses(), (V{Status::canceled, Status::actual, Status::unscheduled}));
    EXPECT_EQ(removedStatuses(), (V{Status::removedSpot, Status::permanentlyDeleted}));

    struct Membership {
        Status status;
        bool planned, actual, scheduled, concluded;
    };
    // Unscheduled is actual and concluded but not scheduled. Canceled is scheduled and concluded
    // but neither planned nor actual. The removed statuses belong to none of the four groups.
    const Membership rows[] = {
        {Status::planned, true, false, true, false},
        {Status::canceled, false, false, true, true},
        {Status::actual, false, true, true, true},
        {Status::unscheduled, false, true, false, true},
        {Status::virtualSpot, true, false, true, false},
        {Status::removedSpot, false, false, false, false},
        {Status::permanentlyDeleted, false, false, false, false},
    };
    for (const Membership& row : rows) {
        EXPECT_EQ(isPlanned(row.status), row.planned) << caseNameOf(row.status).toStdString();
        EXPECT_EQ(isActual(row.status), row.actual) << caseNameOf(row.status).toStdString();
        EXPECT_EQ(isScheduled(row.status), row.scheduled) << caseNameOf(row.status).toStdString();
        EXPECT_EQ(isConcluded(row.status), row.concluded) << caseNameOf(row.status).toStdString();
    }
}

TEST_F(CustodyEventEnumerations, PrintAttributesAreGreysWithStrikethroughForCanceled) {
    const QColor black = QColor::fromRgbF(0, 0, 0, 1);
    struct Row {
        Status status;
        std::optional<double> white;  // foreground grey
        bool struck;
        int count;
    };
    // Planned and virtual get greys of 0.3 and 0.4. Actual, unscheduled and canceled get 0.0.
    // Canceled alone adds a black single strikethrough, for three attributes. The removed statuses
    // get no attributes at all.
    const Row rows[] = {
        {Status::planned, 0.3, false, 1},
        {Status::canceled, 0.0, true, 3},
        {Status::actual, 0.0, false, 1},
        {Status::unscheduled, 0.0, false, 1},
        {Status::virtualSpot, 0.4, false, 1},
        {Status::removedSpot, std::nullopt, false, 0},
        {Status::permanentlyDeleted, std::nullopt, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(caseNameOf(row.status).toStdString());
        const TextAttributes attributes = printTextAttributes(row.status);
        EXPECT_EQ(attributes.count(), row.count);
        if (row.white) {
            ASSERT_TRUE(attributes.foregroundColor);
            // Compared within 1e-3 because QColor stores its components as integers, so 0.3 does
            // not come back exactly.
            EXPECT_NEAR(attributes.foregroundColor->redF(), *row.white, 1e-3);
            EXPECT_EQ(attributes.foregroundColor->redF(), attributes.foregroundColor->blueF());
            EXPECT_EQ(attributes.foregroundColor->alphaF(), 1.0);
        }
        if (row.struck) {
            EXPECT_EQ(attributes.strikethroughColor, black);
            EXPECT_EQ(attributes.strikethroughStyle, TextAttributes::strikethroughSingle);
        }
        // No status sets a background for print.
        EXPECT_FALSE(attributes.backgroundColor);
    }
}

TEST_F(CustodyEventEnumerations, ScreenAttributesUseNamedColoursOrDropTheForeground) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QColor label = *NamedColors::color(NamedColors::labelColorName(), appearance);
        const QColor planned = *NamedColors::color(u"PlannedCustodyEvent_Screen"_s, appearance);
        const QColor virtualColor =
            *NamedColors::color(u"VirtualCustodyEvent_Screen"_s, appearance);
        for (const Status status : allCases<Status>()) {
            SCOPED_TRACE(caseNameOf(status).toStdString());
            const TextAttributes attributes = screenTextAttributes(status, appearance);
            // Every status gets four attributes on screen: a label-coloured strikethrough whose
            // style is 1 only for canceled, a transparent background, and a foreground.
            EXPECT_EQ(attributes.count(), 4);
            EXPECT_EQ(attributes.strikethroughColor, label);
            // The optional is dereferenced, so a background is expected for every status even
            // though it has alpha 0.
            EXPECT_EQ(attributes.backgroundColor->alpha(), 0);
            EXPECT_EQ(attributes.strikethroughStyle, status == Status::canceled ? 1 : 0);
            // Planned and virtual take their own named screen colours. Every other status uses the
            // label colour.
            const QColor expected = status == Status::planned       ? planned
                                    : status == Status::virtualSpot ? virtualColor
                                                                    : label;
            EXPECT_EQ(attributes.foregroundColor, expected);
        }
    }
    // The label colour must differ between the appearances to stay readable.
    EXPECT_NE(NamedColors::color(NamedColors::labelColorName(), Appearance::light),
              NamedColors::color(NamedColors::labelColorName(), Appearance::dark));

    // Once these named colours are removed, planned and virtual drop the foreground and keep three
    // attributes, while canceled still has four. The removal lasts until TearDown resets
    // NamedColors.
    NamedColors::remove(u"PlannedCustodyEvent_Screen"_s);
    NamedColors::remove(u"VirtualCustodyEvent_Screen"_s);
    for (const Status status : {Status::planned, Status::virtualSpot}) {
        const TextAttributes attributes = screenTextAttributes(status);
        EXPECT_EQ(attributes.count(), 3);
        EXPECT_FALSE(attributes.foregroundColor);
    }
    EXPECT_EQ(screenTextAttributes(Status::canceled).count(), 4);
}

}  // namespace
