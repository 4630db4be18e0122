/*
 * Tests how custody events are found by search and how their texts are built: turning typed text
 * and an optional person into a search argument, which event fields a search matches, how
 * caregiver and beneficiary names are joined for each user interface component, and the plain-text
 * summary of an event. The fixture provides three stored persons and a builder for a school
 * location. Each test chooses the string table with useEnglish or useKeys before checking any
 * localized text, and uses the environment member when it needs another locale.
 */
#include "core/CustodyEvent.h"
#include "core/UserInterfaceComponent.h"

#include "CustodyEventFixture.h"
#include "CustodyPersonFixture.h"
#include "StringTableFixture.h"
#include "support/LogCapture.h"

#include "platform/foundation/Environment.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using eventfixture::berlin;
using eventfixture::decimal;
using eventfixture::validEvent;
using personfixture::stored;
using Type = CustodyEventType;
using Status = CustodyEventStatus;
using LocationType = CustodyLocation::LocationType;
using Argument = CustodyEvent::SearchArgument;

// Narrow no-break space (U+202F), which the expected time texts put between the clock time and AM
// or PM.
const QString narrowNbsp = QString(QChar(0x202F));

class CustodyEventSearchTest : public StringTableFixture {
protected:
    foundation::ScopedEnvironment environment;
    // Mum has two codes, MUM and MUM-S, so events that name her as MUM-S still resolve to her; she
    // is the owned caregiver, while Anna and Ben are created without those two arguments.
    CustodyPerson mum = stored(u"MUM"_s, u"Mum"_s, u"Mary Bell"_s, {u"MUM"_s, u"MUM-S"_s},
                               RecordAccessLevel::owned, CustodyPersonType::caregiver);
    CustodyPerson anna = stored(u"ANNA"_s, u"Anna"_s, u"Anna Bell"_s, {u"ANNA"_s});
    CustodyPerson ben = stored(u"BEN"_s, u"Ben"_s, u"Ben Bell"_s, {u"BEN"_s});

    // The school has a title, street, locality and coordinate; the type defaults to userSpecified,
    // and tests pass unknown to show that such a location is left out of search.
    static CustodyLocation school(LocationType type = LocationType::userSpecified) {
        CustodyLocation location;
        location.type = type;
        location.title = u"School"_s;
        location.street = u"Main Street 1"_s;
        location.locality = u"Potsdam"_s;
        location.coordinate = {52.4, 13.06};
        return location;
    }
};

TEST_F(CustodyEventSearchTest, SearchArgumentRecognisesTheBeginningOfDisagreement) {
    useEnglish();
    // Each term is a case-insensitive beginning of "Disagreement", and the empty term counts too,
    // so disagreement is true; text is kept exactly as typed and textUppercased is its upper-case
    // form.
    for (const QString& term : {u"dis"_s, u"DIS"_s, u"Disagreement"_s, u""_s}) {
        SCOPED_TRACE(term.toStdString());
        const Argument argument = Argument::initFromSearchText(term, std::nullopt);
        EXPECT_EQ(argument.text, term);
        EXPECT_EQ(argument.textUppercased, term.toUpper());
        EXPECT_EQ(argument.disagreement, true);
    }
    // "agree" is not a beginning of the word and "disagreements" runs past its end, so
    // disagreement stays nullopt rather than becoming false.
    for (const QString& term : {u"agree"_s, u"disagreements"_s}) {
        EXPECT_EQ(Argument::initFromSearchText(term, std::nullopt).disagreement, std::nullopt);
    }
    // A person passed with the text is kept in the argument as custodyPerson, whatever the text
    // is.
    const Argument named = Argument::initFromSearchText(u"an"_s, anna);
    EXPECT_EQ(named.custodyPerson, anna);
    // Upper case is the same in every locale (no Turkish dotted I).
    environment.setLocale(foundation::Locale(u"tr_TR"_s));
    // "ß" turns into "SS", so the upper-case text can be longer than the typed text.
    EXPECT_EQ(Argument::initFromSearchText(u"istanbul straße"_s, std::nullopt).textUppercased,
              u"ISTANBUL STRASSE"_s);
}

TEST_F(CustodyEventSearchTest, MatchesTitleNotesPersonsDisagreementAndPlaces) {
    useEnglish();
    CustodyEvent event = validEvent(Type::care);
    event.title = u"Weekend at grandma's"_s;
    event.notes = u"Bring the bike"_s;
    event.caregiver = u"MUM-S"_s;
    event.beneficiaries = {u"ANNA"_s};
    event.locationFrom = school();
    event.plannedLocationFrom = school();
    event.locationTo = school(LocationType::unknown);
    event.locationTo.title = u"Harbour"_s;
    // The disputed copy differs only in its deviation reason, so each pair of disagreement cases
    // tests that one field.
    CustodyEvent disputed = event;
    disputed.deviationReason = CustodyDeviationReason::disagreement;

    auto term = [](const QString& text, std::optional<CustodyPerson> person = std::nullopt) {
        return Argument::initFromSearchText(text, person);
    };
    // The "xyz" cases match nothing in the text, so only the person decides: Anna is a beneficiary
    // and Ben has no role. The school's street and locality are searched, but the Harbour title on
    // a location of type unknown is not. An agreed event matches the empty term nowhere.
    const struct {
        const char* name;
        const CustodyEvent& event;
        Argument argument;
        bool expected;
    } cases[] = {
        {"title, any case", event, term(u"GRANDMA"_s), true},
        {"notes", event, term(u"bike"_s), true},
        {"caregiver through a counterpart", event, term(u"m"_s, mum), true},
        {"beneficiary", event, term(u"xyz"_s, anna), true},
        {"other person", event, term(u"xyz"_s, ben), false},
        {"disagreement term on a disputed event", disputed, term(u"disag"_s), true},
        {"disagreement term on an agreed event", event, term(u"disag"_s), false},
        {"pickup locality", event, term(u"potsdam"_s), true},
        {"pickup street", event, term(u"main str"_s), true},
        {"only in a location of type unknown", event, term(u"harbour"_s), false},
        {"empty term is found nowhere", event, term(u""_s), false},
        {"nowhere", event, term(u"zoo"_s), false},
    };
    // The cases hold references to event and disputed, which stay alive for the whole loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event.matches(c.argument), c.expected);
    }
    // The empty term stands for a disagreement.
    EXPECT_TRUE(disputed.matches(term(u""_s)));
}

// showsNick tells for each component whether persons are shown by their short names ("Mum") or by
// their full names ("Mary Bell").
TEST_F(CustodyEventSearchTest, CaregiversBeneficiariesText) {
    using Component = UserInterfaceComponent;
    const struct {
        Component component;
        bool nick;
    } components[] = {
        {Component::eventSummary, true},
        {Component::reportHeaderNames, false},
        {Component::reportHeaderNicks, true},
        {Component::calendar, true},
        {Component::timeline, true},
        {Component::reportTimelineRow, false},
        {Component::widget, true},
    };
    // In both name forms the caregivers come first, then a colon, then the beneficiaries joined by
    // commas, in the order they are passed.
    for (const auto& c : components) {
        SCOPED_TRACE(static_cast<int>(c.component));
        EXPECT_EQ(showsNick(c.component), c.nick);
        EXPECT_EQ(caregiversBeneficiariesText(c.component, {mum}, {anna, ben}),
                  c.nick ? u"Mum: Anna, Ben"_s : u"Mary Bell: Anna Bell, Ben Bell"_s);
    }
    // The captured log must stay empty for all calls that have persons in both roles, and must get
    // one error line for each call with an empty role.
    LogCapture log;
    // When one person is both the only caregiver and the only beneficiary, only that name is
    // given, with no colon.
    EXPECT_EQ(caregiversBeneficiariesText(Component::eventSummary, {mum}, {mum}), u"Mum"_s);
    // The same persons in another order play both roles.
    EXPECT_EQ(caregiversBeneficiariesText(Component::eventSummary, {mum, anna}, {anna, mum}),
              u"Anna, Mum"_s);
    // Two caregivers are joined by a comma before the colon and keep the order given, Ben before
    // Mum.
    EXPECT_EQ(caregiversBeneficiariesText(Component::eventSummary, {ben, mum}, {anna}),
              u"Ben, Mum: Anna"_s);
    EXPECT_EQ(log.text(), "");
    const std::string notEnough =
        "Error in UserInterfaceComponent.caregiversBeneficiariesText: Not enough persons\n";
    // With no caregiver the result is nullopt and the error is logged; the log is cleared
    // afterwards so the next check sees only its own line.
    EXPECT_EQ(caregiversBeneficiariesText(Component::eventSummary, {}, {anna}), std::nullopt);
    EXPECT_EQ(log.text(), notEnough);
    log.clear();
    // An empty beneficiary list fails the same way, here in a component that shows full names.
    EXPECT_EQ(caregiversBeneficiariesText(Component::reportTimelineRow, {mum}, {}), std::nullopt);
    EXPECT_EQ(log.text(), notEnough);
}

TEST_F(CustodyEventSearchTest, SummaryOfAnActualParentingTime) {
    useEnglish();
    CustodyEvent event = validEvent(Type::care);
    event.title = u"Weekend"_s;
    event.caregiver = u"MUM-S"_s;
    event.beneficiaries = {u"ANNA"_s, u"BEN"_s};
    // Planned and actual start are the same; the actual end is one hour after the planned end.
    // Friday 17:00 to Sunday 18:00 is 49 hours over two nights, and the length is one hour longer
    // than planned.
    event.dateFrom = event.plannedDateFrom = berlin(2026, 3, 6, 17);
    event.plannedDateTo = berlin(2026, 3, 8, 17);
    event.dateTo = berlin(2026, 3, 8, 18);
    event.notes = u"Bring the bike."_s;
    event.urlString = u"https://school.example/plan"_s;
    // Only the actual pickup has text, so it gives the single location line and its map link,
    // which carries the coordinate with six decimals and the title as the query.
    event.locationFrom = school();
    event.plannedLocationTo = school();
    event.plannedLocationTo.title.clear();
    event.plannedLocationTo.street.clear();
    event.plannedLocationTo.locality.clear();  // no text: no lines at all

    // Blank lines split the summary into blocks: title and persons, dates with length and
    // deviation, notes, link, then places.
    const QStringList expected = {
        u"Weekend"_s,
        u"Mum: Ben, Anna"_s,  // in the order of the person list
        u""_s,
        u"Started: Fri, 3/6/26 at 5:00"_s + narrowNbsp + u"PM"_s,
        u"Ended: Sun, 3/8/26 at 6:00"_s + narrowNbsp + u"PM"_s,
        u"49h (2 night(s))"_s,
        u"1h longer."_s,
        u""_s,
        u"Bring the bike."_s,
        u""_s,
        u"https://school.example/plan"_s,
        u""_s,
        u"Actual Pickup: School, Main Street 1, Potsdam"_s,
        u"https://maps.apple.com/?ll=52.400000,13.060000&q=School"_s,
    };
    EXPECT_EQ(event.plainTextSummary({ben, mum, anna}), expected.join(u'\n'));
}

// With useKeys every localized text is its upper-case key, so the expected lines show keys such as
// FROM and SCHEDULED PICKUP; the date format key is checked at the loop to stay unchanged.
TEST_F(CustodyEventSearchTest, SummaryOfEachEventType) {
    useKeys();
    const QString at = u"[WEEKDAY], [DATE] AT [TIME]"_s;
    auto line = [](const QString& title, const QString& dateTime) {
        return title + u": "_s + dateTime;
    };
    // Monday 2 March 2026, 10:00 to 12:00.
    const QString start = u"Mon, 3/2/26 AT 10:00"_s + narrowNbsp + u"AM"_s;
    const QString end = u"Mon, 3/2/26 AT 12:00"_s + narrowNbsp + u"PM"_s;
    const std::vector<CustodyPerson> persons = {mum, anna};

    // A planned care event shows the row titles FROM and TO, its 2h length and only the scheduled
    // pickup, with no deviation line.
    CustodyEvent planned = validEvent(Type::care, Status::planned);
    planned.title = u"Visit"_s;
    planned.caregiver = u"MUM"_s;
    planned.beneficiaries = {u"ANNA"_s};
    planned.plannedLocationFrom = school();
    planned.locationTo = school();  // an actual place of a planned event is not shown

    // With the caregiver cleared there is no persons line. The planned length is 2700 s (45') and
    // the actual length 1200 s (20'), giving "20'" and "25' SHORTER."; although both locations are
    // set, the summary has no end row and no place lines.
    CustodyEvent call = validEvent(Type::call);
    call.title = u"Call"_s;
    call.caregiver.clear();
    call.plannedDateTo = call.plannedDateFrom + 2700;
    call.dateTo = call.dateFrom + 1200;
    call.locationFrom = call.plannedLocationFrom = school();

    // An expense shows its amount after the title with two decimals, and its place under the
    // ACTUAL LOCATION title; with no beneficiaries there is no persons line.
    CustodyEvent books = validEvent(Type::expense);
    books.title = u"Books"_s;
    books.amount = books.plannedAmount = decimal("12.5");
    books.beneficiaries.clear();
    books.locationFrom = school();
    // With the title cleared only the amount in parentheses is left, and a default location gives
    // neither place lines nor the blank line before them.
    CustodyEvent untitled = books;
    untitled.title.clear();
    untitled.locationFrom = CustodyLocation();

    // Caregiver and beneficiary are both Mum, so the persons line is just "Mum"; the canceled
    // status gives "CANCELED." and the notes keep their inner line break.
    CustodyEvent memo = validEvent(Type::memo, Status::canceled);
    memo.title = u"Note"_s;
    memo.caregiver = u"MUM"_s;
    memo.beneficiaries = {u"MUM"_s};
    memo.notes = u"Line one\nLine two"_s;

    const struct {
        const char* name;
        CustodyEvent event;
        QStringList expected;
    } cases[] = {
        {"planned care",
         planned,
         {u"Visit"_s, u"Mum: Anna"_s, u""_s, line(u"FROM"_s, start), line(u"TO"_s, end), u"2h"_s,
          u""_s, u"SCHEDULED PICKUP: School, Main Street 1, Potsdam"_s,
          u"https://maps.apple.com/?ll=52.400000,13.060000&q=School"_s}},
        {"call without caregiver, no end and no places",
         call,
         {u"Call"_s, line(startDateRowTitle(Type::call, false), start), u"20'"_s,
          u"25' SHORTER."_s}},
        {"expense",
         books,
         {u"Books (12.50)"_s, line(startDateRowTitle(Type::expense, false), start), u""_s,
          u"ACTUAL LOCATION: School, Main Street 1, Potsdam"_s,
          u"https://maps.apple.com/?ll=52.400000,13.060000&q=School"_s}},
        {"untitled expense",
         untitled,
         {u"(12.50)"_s, line(startDateRowTitle(Type::expense, false), start)}},
        {"canceled memo about the caregiver",
         memo,
         {u"Note"_s, u"Mum"_s, u""_s, line(startDateRowTitle(Type::memo, false), start),
          u"CANCELED."_s, u""_s, u"Line one\nLine two"_s}},
    };
    // The key table must leave the date format as it is, so the AT in the expected start and end
    // texts comes from that key.
    ASSERT_EQ(at, localized(at));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event.plainTextSummary(persons), c.expected.join(u'\n'));
    }
}

}  // namespace
