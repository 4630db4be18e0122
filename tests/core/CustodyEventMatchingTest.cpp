#include "core/CustodyEvent.h"

#include "CustodyEventFixture.h"
#include "CustodyPersonFixture.h"
#include "StringTableFixture.h"
#include "support/LogCapture.h"

#include "core/BeneficiariesNamedOnce.h"
#include "core/NamedColors.h"
#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using eventfixture::decimal;
using eventfixture::validEvent;
using foundation::Decimal;
using personfixture::stored;
using Access = RecordAccessLevel;

const std::string noCounterparts =
    "CustodyPerson.hasCommonIdentifiers: No counterpartIdentifiers\n";

// Anna is kept twice: in the user's own database ("ANNA") and in the other
// caregiver's shared one ("ANNA-S"); both records answer for both identifiers.
class CustodyEventMatchingTest : public StringTableFixture {
protected:
    foundation::ScopedEnvironment environment;
    CustodyPerson anna = stored(u"ANNA"_s, u"Anna"_s, u"Anna Bell"_s, {u"ANNA"_s, u"ANNA-S"_s});
    CustodyPerson annaShared = stored(u"ANNA-S"_s, u"Anna"_s, u"Anna Bell"_s,
                                      {u"ANNA"_s, u"ANNA-S"_s}, Access::sharedReadOnly);
    CustodyPerson ben = stored(u"BEN"_s, u"Ben"_s, u"Ben Bell"_s, {u"BEN"_s});
    CustodyPerson carl = stored(u"CARL"_s, u"Carl"_s, u"Carl Bell"_s, {u"CARL"_s});
    CustodyPerson mum = stored(u"MUM"_s, u"Mum"_s, u"Mary Bell"_s, {u"MUM"_s}, Access::owned,
                               CustodyPersonType::caregiver);

    static CustodyEvent eventFor(const QString& caregiver, const QStringList& beneficiaries,
                                 CustodyEventType type = CustodyEventType::care) {
        CustodyEvent event = validEvent(type);
        event.caregiver = caregiver;
        event.beneficiaries = beneficiaries;
        return event;
    }
};

TEST_F(CustodyEventMatchingTest, PersonTestsGoThroughCounterparts) {
    const CustodyEvent event = eventFor(u"MUM"_s, {u"ANNA-S"_s});
    LogCapture log;
    EXPECT_TRUE(mum.isEventCaregiver(event));
    EXPECT_FALSE(mum.isEventBeneficiary(event));
    EXPECT_TRUE(anna.isEventBeneficiary(event));
    EXPECT_FALSE(anna.isEventCaregiver(event));
    EXPECT_FALSE(ben.isEventBeneficiary(event));
    EXPECT_EQ(log.text(), "");

    const CustodyPerson clone = anna.cloned();
    EXPECT_FALSE(clone.isEventBeneficiary(event));
    EXPECT_EQ(log.text(), noCounterparts);

    // An event without caregiver matches no person, not even one without an
    // identifier.
    CustodyPerson unnamed = stored(QString(), u"X"_s, QString(), {QString()});
    EXPECT_FALSE(unnamed.isEventCaregiver(eventFor(QString(), {})));
}

TEST_F(CustodyEventMatchingTest, ToggleBeneficiary) {
    CustodyPerson child = stored(u"A"_s, u"Anna"_s, QString(), {u"A"_s, u"B"_s});
    CustodyEvent event = eventFor(u"MUM"_s, {u"B"_s, u"C"_s});
    EXPECT_TRUE(event.toggleBeneficiary(child));
    EXPECT_EQ(event.beneficiaries, QStringList{u"C"_s});
    EXPECT_TRUE(event.toggleBeneficiary(child));
    EXPECT_EQ(event.beneficiaries, (QStringList{u"A"_s, u"C"_s}));

    // Every counterpart goes at once, the others keep their order.
    event.beneficiaries = {u"Z"_s, u"B"_s, u"C"_s, u"A"_s};
    EXPECT_TRUE(event.toggleBeneficiary(child));
    EXPECT_EQ(event.beneficiaries, (QStringList{u"Z"_s, u"C"_s}));

    LogCapture log;
    const CustodyEvent before = event;
    EXPECT_FALSE(event.toggleBeneficiary(child.cloned()));
    EXPECT_EQ(event, before);
    EXPECT_EQ(log.text(), "CustodyEvent.isBeneficiary: No counterpartIdentifiers\n");
}

TEST_F(CustodyEventMatchingTest, HasBeneficiaryAmong) {
    const CustodyEvent event = eventFor(u"MUM"_s, {u"ANNA-S"_s, u"CARL"_s});
    LogCapture log;
    EXPECT_FALSE(event.hasBeneficiaryAmong({}));
    EXPECT_FALSE(event.hasBeneficiaryAmong({ben, anna.cloned()}));
    EXPECT_TRUE(event.hasBeneficiaryAmong({ben, anna}));
    EXPECT_TRUE(event.hasBeneficiaryAmong({carl}));
    EXPECT_FALSE(eventFor(u"MUM"_s, {}).hasBeneficiaryAmong({anna, ben}));
    EXPECT_EQ(log.text(), "");
}

TEST_F(CustodyEventMatchingTest, BeneficiariesCountFactorCountsDistinctPersons) {
    const struct {
        const char* name;
        QStringList beneficiaries;
        std::vector<CustodyPerson> selection;
        Decimal expected;
    } cases[] = {
        {"one of two", {u"ANNA"_s, u"BEN"_s}, {anna}, decimal("0.5")},
        {"both", {u"ANNA"_s, u"BEN"_s}, {ben, anna}, Decimal(1)},
        {"none selected", {u"ANNA"_s, u"BEN"_s}, {carl}, Decimal(0)},
        {"empty selection", {u"ANNA"_s, u"BEN"_s}, {}, Decimal(0)},
        {"one of three", {u"ANNA"_s, u"BEN"_s, u"CARL"_s}, {anna}, Decimal(1) / Decimal(3)},
        {"through a counterpart", {u"ANNA-S"_s, u"BEN"_s}, {anna}, decimal("0.5")},
        // Two records of the same child in the selection are one child.
        {"selected twice, one of two", {u"ANNA"_s, u"BEN"_s}, {anna, annaShared}, decimal("0.5")},
        {"selected twice, the only child", {u"ANNA"_s}, {anna, annaShared}, Decimal(1)},
        // One child named twice among the beneficiaries is one beneficiary.
        {"named twice", {u"ANNA"_s, u"ANNA"_s}, {anna}, Decimal(1)},
        {"named by both counterparts", {u"ANNA"_s, u"ANNA-S"_s, u"BEN"_s}, {anna}, decimal("0.5")},
        {"named by both counterparts, other child",
         {u"ANNA"_s, u"ANNA-S"_s, u"BEN"_s},
         {ben, anna},
         Decimal(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eventFor(u"MUM"_s, c.beneficiaries).beneficiariesCountFactor(c.selection),
                  c.expected);
    }

    LogCapture log;
    EXPECT_EQ(eventFor(u"MUM"_s, {}).beneficiariesCountFactor({anna}), std::nullopt);
    EXPECT_EQ(log.text(), "Error in CustodyEvent.beneficiariesCountFactor: No beneficiaries\n");
}

TEST_F(CustodyEventMatchingTest, DistinctBeneficiariesCountMatchesTheFactor) {
    const struct {
        const char* name;
        QStringList beneficiaries;
        long long expected;
    } cases[] = {
        {"none", {}, 0},
        {"two children", {u"ANNA"_s, u"BEN"_s}, 2},
        {"named twice", {u"ANNA"_s, u"ANNA"_s, u"BEN"_s}, 2},
        {"named by both counterparts", {u"ANNA"_s, u"ANNA-S"_s, u"BEN"_s}, 2},
        {"not listed", {u"ANNA"_s, u"DORA"_s}, 2},
    };
    const std::vector<CustodyPerson> everybody{mum, anna, ben, carl};
    LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CustodyEvent event = eventFor(u"MUM"_s, c.beneficiaries);
        EXPECT_EQ(event.distinctBeneficiariesCount(everybody), c.expected);
        if (c.expected > 0) {
            // One listed child's share is one part of that count.
            EXPECT_EQ(*event.beneficiariesCountFactor({anna}) * Decimal(c.expected), Decimal(1));
        }
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(CustodyEventMatchingTest, BeneficiaryPersonsNamedOnceGroupLikeTheDistinctCount) {
    const auto nicks = [](const std::vector<CustodyPerson>& persons) {
        QStringList texts;
        for (const CustodyPerson& person : persons) {
            texts.append(person.identifier);
        }
        return texts;
    };
    const struct {
        const char* name;
        std::vector<CustodyPerson> persons;
        QStringList beneficiaries;
        QStringList expected;
    } cases[] = {
        {"own record and shared copy",
         {mum, anna, annaShared, ben},
         {u"ANNA"_s, u"BEN"_s},
         {u"ANNA"_s, u"BEN"_s}},
        {"shared copy listed first", {annaShared, anna, ben}, {u"ANNA-S"_s}, {u"ANNA-S"_s}},
        {"named by both counterparts", {anna, annaShared}, {u"ANNA"_s, u"ANNA-S"_s}, {u"ANNA"_s}},
        {"list order", {carl, ben}, {u"BEN"_s, u"CARL"_s}, {u"CARL"_s, u"BEN"_s}},
        {"none listed", {mum, carl}, {u"BEN"_s}, {}},
    };
    LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CustodyEvent event = eventFor(u"MUM"_s, c.beneficiaries);
        const std::vector<CustodyPerson> named = beneficiaryPersonsNamedOnce(event, c.persons);
        EXPECT_EQ(nicks(named), c.expected);
        EXPECT_EQ(static_cast<long long>(named.size()),
                  c.expected.isEmpty() ? 0 : event.distinctBeneficiariesCount(c.persons));
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(CustodyEventMatchingTest, ReportDeviationSurvivesAChildListedTwice) {
    useKeys();
    CustodyEvent event = eventFor(u"MUM"_s, {u"ANNA"_s}, CustodyEventType::expense);
    event.plannedAmount = Decimal(4);
    event.amount = Decimal(10);
    const std::optional<Decimal> factor = event.beneficiariesCountFactor({anna, annaShared});
    ASSERT_TRUE(factor);
    LogCapture log;
    EXPECT_EQ(event.deviationText(false, false, true, true, *factor), u"6.00 MORE."_s);
    EXPECT_EQ(log.text(), "");

    event.beneficiaries = {u"ANNA"_s, u"BEN"_s};
    EXPECT_EQ(event.deviationText(false, false, true, true,
                                  *event.beneficiariesCountFactor({anna, annaShared})),
              u"3.00 MORE."_s);
}

TEST_F(CustodyEventMatchingTest, ResolvingPersons) {
    const CustodyEvent event = eventFor(u"MUM"_s, {u"ANNA-S"_s, u"GONE"_s});

    const CustodyEvent emptied = event.resolvingPersons({});
    EXPECT_EQ(emptied.caregiver, QString());
    EXPECT_EQ(emptied.beneficiaries, QStringList());

    const CustodyEvent resolved = event.resolvingPersons({ben, mum, anna, anna});
    EXPECT_EQ(resolved.caregiver, u"MUM"_s);
    EXPECT_EQ(resolved.beneficiaries, QStringList{u"ANNA"_s});
    EXPECT_EQ(resolved.identifier, event.identifier);
    EXPECT_EQ(resolved.title, event.title);

    EXPECT_EQ(event.resolvingPersons({annaShared, anna}).beneficiaries,
              (QStringList{u"ANNA"_s, u"ANNA-S"_s}));
}

TEST_F(CustodyEventMatchingTest, ClonedSharedPersons) {
    CustodyPerson mumShared = stored(u"MUM-S"_s, u"Mum"_s, u"Mary Bell"_s, {u"MUM"_s, u"MUM-S"_s},
                                     Access::sharedReadOnly, CustodyPersonType::caregiver);
    CustodyPerson mumOwned = mumShared;
    mumOwned.identifier = u"MUM"_s;
    mumOwned.accessLevel = Access::owned;
    CustodyPerson benIdentifierOnly = ben;
    benIdentifierOnly.accessLevel = Access::sharedIdentifierOnly;
    const CustodyEvent event = eventFor(u"MUM"_s, {u"ANNA"_s, u"BEN"_s});

    // The first matching caregiver decides.
    EXPECT_TRUE(event.clonedSharedPersons({mumOwned, mumShared}).isEmpty());

    const QMap<QString, CustodyPerson> clones =
        event.clonedSharedPersons({mumShared, mumOwned, anna, annaShared, benIdentifierOnly});
    EXPECT_EQ(clones.keys(), (QStringList{u"ANNA-S"_s, u"MUM-S"_s}));
    const CustodyPerson& mumClone = clones.value(u"MUM-S"_s);
    EXPECT_NE(mumClone.identifier, u"MUM-S"_s);
    EXPECT_EQ(mumClone.accessLevel, Access::owned);
    EXPECT_EQ(mumClone.nick, u"Mum"_s);
    EXPECT_FALSE(mumClone.counterpartIdentifiers);
    EXPECT_EQ(clones.value(u"ANNA-S"_s).name, u"Anna Bell"_s);
}

TEST_F(CustodyEventMatchingTest, BarColorsFromThePersonPalette) {
    const QStringList& palette = ColorEncoded::paletteColorNames();
    const QColor red = *NamedColors::color(NamedColors::redColorName());
    auto coloured = [](CustodyPerson person, qint64 index) {
        person.colorEncoded.index = index;
        person.colorEncoded.version = u"1"_s;  // the version is not looked at
        return person;
    };
    const CustodyEvent event = eventFor(u"MUM"_s, {u"ANNA"_s, u"BEN"_s, u"CARL"_s});
    const std::vector<CustodyPerson> persons = {coloured(mum, 0), coloured(carl, 14),
                                                coloured(anna, -1), coloured(ben, palette.size())};

    EXPECT_EQ(event.barColors(CustodyPersonRole::caregiver, persons),
              QList<QColor>{*NamedColors::color(palette.at(0))});
    EXPECT_EQ(event.barColors(CustodyPersonRole::beneficiary, persons),
              (QList<QColor>{*NamedColors::color(palette.at(14)), red, red}));
    EXPECT_TRUE(event.barColors(CustodyPersonRole::caregiver, {anna, ben}).isEmpty());

    NamedColors::remove(palette.at(14));
    EXPECT_EQ(event.barColors(CustodyPersonRole::beneficiary, {coloured(carl, 14)}),
              QList<QColor>{red});
    NamedColors::reset();
}

}  // namespace
