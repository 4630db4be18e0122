/*
 * Tests the custody person record: the stored codes for person type, roles and access levels, with
 * the caregiver fallback, and localised titles. It covers new and cloned persons, matching through
 * counterpart identifiers, the comparison of editable properties, filtering children, and the
 * property-list round trip. `stored` builds a person as the store delivers it, with a managed
 * object ID and the blob container parented on the identifier. Much of the suite pins down how an
 * absent counterpart list behaves: it never matches and it logs. Log captures are cleared between
 * steps, so each expected line belongs to the calls just above it.
 */
#include "core/CustodyPerson.h"

#include "StringTableFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

using namespace Qt::Literals::StringLiterals;
using Purpose = BlobItem::Purpose;

// The line logged each time a person whose counterpart list is absent is asked to match.
const std::string noCounterparts = "CustodyPerson.hasCommonIdentifiers: No counterpartIdentifiers";

// The counterpart list is kept in the given order, which the concatenation checks further down
// depend on.
CustodyPerson stored(const QString& identifier, CustodyPersonType type, const QString& nick,
                     QStringList counterparts) {
    CustodyPerson person;
    person.managedObjectID = objectstore::ManagedObjectID(u"Person"_s, 1, false);
    person.identifier = identifier;
    person.type = type;
    person.nick = nick;
    person.counterpartIdentifiers = std::move(counterparts);
    person.blobContainer.parentIdentifier = identifier;
    return person;
}

BlobItem item(const QString& identifier, Purpose purpose) {
    // The identifier doubles as data (UTF-8) and title, so items stay distinguishable when
    // compared.
    return BlobItem{identifier, identifier.toUtf8(), u"public.jpeg"_s, purpose, identifier};
}

bool isUpperCaseUuid(const QString& text) {
    // The 8-4-4-4-12 hexadecimal form in upper case only; a lower-case UUID fails.
    static const QRegularExpression form(
        u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    return form.match(text).hasMatch();
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search resumes one past each match start, so overlapping occurrences are counted as
    // well.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Only the exact lower-case words "child" and "caregiver" decode without logging. Any other text,
// a different case or a missing value gives caregiver plus one log line. Role codes are
// three-letter words, and an unknown code decodes to nullopt.
TEST(CustodyPersonTypeTest, StoredCodesAndFallback) {
    LogCapture log;
    EXPECT_EQ(custodyPersonTypeFromStoredRawValue(u"child"_s), CustodyPersonType::child);
    EXPECT_EQ(custodyPersonTypeFromStoredRawValue(u"caregiver"_s), CustodyPersonType::caregiver);
    EXPECT_EQ(log.text(), "");
    for (const std::optional<QString>& raw :
         {std::optional<QString>(u"parent"_s), std::optional<QString>(u"Child"_s),
          std::optional<QString>()}) {
        log.clear();
        EXPECT_EQ(custodyPersonTypeFromStoredRawValue(raw), CustodyPersonType::caregiver);
        EXPECT_EQ(log.text(), "Wrong rawValue for CustodyPersonType, defaulting to .caregiver\n");
    }
    EXPECT_EQ(codeOf(CustodyPersonRole::caregiver), u"RCA"_s);
    EXPECT_EQ(fromCode<CustodyPersonRole>(u"RBE"), CustodyPersonRole::beneficiary);
    EXPECT_EQ(fromCode<CustodyPersonRole>(u"RXX"), std::nullopt);
    EXPECT_EQ(fromCode<RecordAccessLevel>(u"sharedReadOnly"), RecordAccessLevel::sharedReadOnly);
}

class CustodyPersonTextsTest : public StringTableFixture {};

// With keys in use the titles come back as their keys, and each key must have an English entry.
// useEnglish then switches to the English text.
TEST_F(CustodyPersonTextsTest, TitlesAreLocalisedKeysWithEnglishEntries) {
    useKeys();
    EXPECT_EQ(pluralTitle(CustodyPersonType::caregiver), u"CAREGIVERS"_s);
    EXPECT_EQ(pluralTitle(CustodyPersonType::child), u"CHILDREN"_s);
    EXPECT_EQ(addButtonTitle(CustodyPersonType::caregiver), u"ADD CAREGIVER"_s);
    EXPECT_EQ(addButtonTitle(CustodyPersonType::child), u"ADD CHILD"_s);
    EXPECT_TRUE(
        missingEnglishEntries({u"CAREGIVERS"_s, u"CHILDREN"_s, u"ADD CAREGIVER"_s, u"ADD CHILD"_s})
            .isEmpty());
    useEnglish();
    EXPECT_EQ(addButtonTitle(CustodyPersonType::child), u"Add Child"_s);
}

// A new person is owned, has a fresh upper-case UUID as identifier and blob parent, no store ID,
// no counterparts, no items and the default colour. Two calls never share an identifier.
TEST(CustodyPersonTest, NewPersonIsOwnedUnstoredAndNamedByAnUpperCaseUuid) {
    const CustodyPerson person = CustodyPerson::initNew(CustodyPersonType::child);
    EXPECT_TRUE(isUpperCaseUuid(person.identifier)) << person.identifier.toStdString();
    EXPECT_EQ(person.type, CustodyPersonType::child);
    EXPECT_EQ(person.accessLevel, RecordAccessLevel::owned);
    EXPECT_EQ(person.blobContainer.parentIdentifier, person.identifier);
    EXPECT_TRUE(person.blobContainer.items.empty());
    EXPECT_FALSE(person.managedObjectID);
    EXPECT_FALSE(person.counterpartIdentifiers);
    EXPECT_EQ(person.colorEncoded, ColorEncoded());
    EXPECT_NE(CustodyPerson::initNew(CustodyPersonType::child).identifier, person.identifier);
}

// A match needs any identifier shared with the person's counterpart list, so both copies of Anna
// match B7 and the caregiver does not. An empty query matches nothing without logging. Both
// filters keep input order.
TEST(CustodyPersonTest, MatchingThroughCounterpartIdentifiers) {
    // Two shared copies of the child Anna carry each other's identifiers; the
    // caregiver Anna is a person of its own.
    const QStringList annas = {u"A1"_s, u"B7"_s};
    const CustodyPerson own = stored(u"A1"_s, CustodyPersonType::child, u"Anna"_s, annas);
    const CustodyPerson shared = stored(u"B7"_s, CustodyPersonType::child, u"Anna"_s, annas);
    const CustodyPerson parent =
        stored(u"C3"_s, CustodyPersonType::caregiver, u"Anna"_s, {u"C3"_s});

    LogCapture log;
    EXPECT_TRUE(own.hasCommonIdentifiers({u"B7"_s}));
    EXPECT_TRUE(shared.hasCommonIdentifiers({u"X"_s, u"A1"_s}));
    EXPECT_FALSE(parent.hasCommonIdentifiers(annas));
    EXPECT_TRUE(own.hasCommonIdentifiers(*shared.counterpartIdentifiers));
    EXPECT_FALSE(own.hasCommonIdentifiers({}));
    EXPECT_EQ(log.text(), "");

    const std::vector<CustodyPerson> persons = {parent, own, shared};
    const auto matching = CustodyPerson::filterHavingCommonIdentifiers(persons, {u"B7"_s});
    ASSERT_EQ(matching.size(), 2u);
    EXPECT_EQ(matching[0].identifier, u"A1"_s);
    EXPECT_EQ(matching[1].identifier, u"B7"_s);
    const auto others = CustodyPerson::filterNotHavingCommonIdentifiers(persons, {u"B7"_s});
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].identifier, u"C3"_s);
}

// An empty identifier never counts as common, even when both sides hold one. The person with D4
// matches only through D4.
TEST(CustodyPersonTest, EmptyIdentifiersNeverMatch) {
    // A stored person without an identifier is not the caregiver of an event
    // without one.
    const CustodyPerson nameless = stored(u""_s, CustodyPersonType::caregiver, u"X"_s, {u""_s});
    EXPECT_FALSE(nameless.hasCommonIdentifiers({u""_s}));
    const CustodyPerson other = stored(u""_s, CustodyPersonType::caregiver, u"X"_s, {u""_s});
    EXPECT_FALSE(containsPerson({other}, nameless));
    const CustodyPerson mixed =
        stored(u"D4"_s, CustodyPersonType::caregiver, u"X"_s, {u""_s, u"D4"_s});
    EXPECT_TRUE(mixed.hasCommonIdentifiers({u""_s, u"D4"_s}));
    EXPECT_FALSE(mixed.hasCommonIdentifiers({u""_s}));
}

// A clone has no counterpart list. Matching it returns false and logs once per call.
// filterNotHavingCommonIdentifiers keeps it, logging once. counterpartIdentifiers concatenates the
// lists in input order, but empties the whole result and logs when any person lacks a list.
TEST(CustodyPersonTest, PersonsWithoutCounterpartsMatchNothingAndSaySo) {
    const CustodyPerson anna =
        stored(u"A1"_s, CustodyPersonType::child, u"Anna"_s, {u"A1"_s, u"B7"_s});
    const CustodyPerson ben = stored(u"B2"_s, CustodyPersonType::child, u"Ben"_s, {u"B2"_s});
    const CustodyPerson clone = anna.cloned();

    LogCapture log;
    EXPECT_FALSE(clone.hasCommonIdentifiers({clone.identifier}));
    EXPECT_FALSE(clone.hasCommonIdentifiers({u"A1"_s}));
    EXPECT_EQ(occurrences(log.text(), noCounterparts + "\n"), 2u);

    log.clear();
    const auto kept = CustodyPerson::filterNotHavingCommonIdentifiers({anna, clone}, {u"A1"_s});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].identifier, clone.identifier);
    EXPECT_EQ(log.text(), noCounterparts + "\n");

    log.clear();
    EXPECT_EQ(counterpartIdentifiers({}), QStringList());
    EXPECT_EQ(counterpartIdentifiers({ben, anna}), (QStringList{u"B2"_s, u"A1"_s, u"B7"_s}));
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(counterpartIdentifiers({anna, clone}), QStringList());
    EXPECT_EQ(log.text(),
              "Error in [CustodyPerson].counterpartIdentifiers: No counterpartIdentifiers\n");

    log.clear();
    // containsPerson matches a differently identified copy through shared counterparts. The two
    // calls below it involving the clone return false, and between them they log exactly the two
    // lines checked at the end.
    EXPECT_TRUE(containsPerson(
        {ben, anna}, stored(u"B7"_s, CustodyPersonType::child, u"Anna"_s, {u"A1"_s, u"B7"_s})));
    EXPECT_FALSE(containsPerson({ben}, anna));
    EXPECT_FALSE(containsPerson({ben, anna, clone}, anna));  // nobody, with a line
    EXPECT_FALSE(containsPerson({anna}, clone));
    EXPECT_EQ(log.text(),
              "Error in [CustodyPerson].counterpartIdentifiers: No counterpartIdentifiers\n"
              "Error in [CustodyPerson].contains: No counterpartIdentifiers\n");
}

// A clone keeps type, nick, name and colour. It gets a new identifier, no store ID, no
// counterparts, an empty sharing user name and owned access. Of the blob items it keeps only the
// first portrait, photo1 at index 1, dropping the document and later portraits. With no items it
// still has equal editable properties.
TEST(CustodyPersonTest, CloneIsOwnedAndKeepsOnlyTheFirstPortrait) {
    CustodyPerson person = stored(u"A1"_s, CustodyPersonType::child, u"Anna"_s, {u"A1"_s, u"B7"_s});
    person.sharingUserName = u"_abc"_s;
    person.accessLevel = RecordAccessLevel::sharedReadOnly;
    person.name = u"Anna Lind"_s;
    person.colorEncoded.index = 3;
    EXPECT_TRUE(person.hasEqualEditableProperties(person.cloned()));

    person.blobContainer.items = {item(u"doc"_s, Purpose::document),
                                  item(u"photo1"_s, Purpose::portraitPhoto),
                                  item(u"photo2"_s, Purpose::portraitPhoto)};
    const CustodyPerson clone = person.cloned();
    EXPECT_TRUE(isUpperCaseUuid(clone.identifier));
    EXPECT_NE(clone.identifier, person.identifier);
    EXPECT_FALSE(clone.managedObjectID);
    EXPECT_FALSE(clone.counterpartIdentifiers);
    EXPECT_EQ(clone.sharingUserName, u""_s);
    EXPECT_EQ(clone.accessLevel, RecordAccessLevel::owned);
    EXPECT_EQ(clone.type, person.type);
    EXPECT_EQ(clone.nick, person.nick);
    EXPECT_EQ(clone.name, person.name);
    EXPECT_EQ(clone.colorEncoded, person.colorEncoded);
    EXPECT_EQ(clone.blobContainer.parentIdentifier, clone.identifier);
    ASSERT_EQ(clone.blobContainer.items.size(), 1u);
    EXPECT_EQ(clone.blobContainer.items[0], person.blobContainer.items[1]);
    EXPECT_FALSE(person.hasEqualEditableProperties(clone));
}

// Identifier, blob parent, access level, sharing user name and counterparts are not editable, so
// changing them keeps the comparison equal. Each listed edit must break it: nick case, a trailing
// space in the name, colour, an item title, an added item or no items.
TEST(CustodyPersonTest, EqualEditablePropertiesComparesEachEditableField) {
    CustodyPerson base = stored(u"A1"_s, CustodyPersonType::child, u"Anna"_s, {u"A1"_s});
    base.name = u"Anna Lind"_s;
    base.blobContainer.items = {item(u"photo"_s, Purpose::portraitPhoto)};

    CustodyPerson sameContent = base;
    sameContent.identifier = u"Z9"_s;
    sameContent.blobContainer.parentIdentifier = u"Z9"_s;
    sameContent.accessLevel = RecordAccessLevel::sharedReadOnly;
    sameContent.sharingUserName = u"_other"_s;
    sameContent.counterpartIdentifiers.reset();
    EXPECT_TRUE(base.hasEqualEditableProperties(sameContent));

    const std::vector<std::pair<const char*, std::function<void(CustodyPerson&)>>> edits = {
        {"nick case", [](CustodyPerson& p) { p.nick = u"anna"_s; }},
        {"type", [](CustodyPerson& p) { p.type = CustodyPersonType::caregiver; }},
        {"name", [](CustodyPerson& p) { p.name = u"Anna Lind "_s; }},
        {"colour", [](CustodyPerson& p) { p.colorEncoded.index = 2; }},
        {"item title", [](CustodyPerson& p) { p.blobContainer.items[0].title = u"t"_s; }},
        {"extra item",
         [](CustodyPerson& p) {
             p.blobContainer.items.push_back(item(u"d"_s, Purpose::document));
         }},
        {"no items", [](CustodyPerson& p) { p.blobContainer.items.clear(); }},
    };
    for (const auto& [what, edit] : edits) {
        CustodyPerson edited = base;
        edit(edited);
        EXPECT_FALSE(base.hasEqualEditableProperties(edited)) << what;
    }
}

// Only child-type persons are kept, in the order they were given.
TEST(CustodyPersonTest, ChildrenKeepListOrder) {
    const CustodyPerson mum = stored(u"M"_s, CustodyPersonType::caregiver, u"Mum"_s, {u"M"_s});
    const CustodyPerson zoe = stored(u"Z"_s, CustodyPersonType::child, u"Zoe"_s, {u"Z"_s});
    const CustodyPerson al = stored(u"A"_s, CustodyPersonType::child, u"Al"_s, {u"A"_s});
    EXPECT_TRUE(children({mum}).empty());
    const auto kids = children({zoe, mum, al});
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0].identifier, u"Z"_s);
    EXPECT_EQ(kids[1].identifier, u"A"_s);
}

// The managed object ID is not encoded, so the expectation drops it before comparing. An absent
// counterpart list stays absent after decoding.
TEST(CustodyPersonTest, PropertyListRoundTripWithoutStoreIdentity) {
    CustodyPerson person = stored(u"A1"_s, CustodyPersonType::child, u"Anna"_s, {u"A1"_s, u"B7"_s});
    person.sharingUserName = u"_abc"_s;
    person.accessLevel = RecordAccessLevel::sharedReadOnly;
    person.name = u"Anna Lind"_s;
    person.colorEncoded.index = 12;
    person.blobContainer.items = {item(u"photo"_s, Purpose::portraitPhoto)};

    const auto encoded = foundation::PropertyListEncoder::encode(person);
    ASSERT_TRUE(encoded);
    const auto decoded = foundation::PropertyListDecoder::decode<CustodyPerson>(*encoded);
    ASSERT_TRUE(decoded);
    CustodyPerson expected = person;
    expected.managedObjectID.reset();
    EXPECT_EQ(*decoded, expected);

    const CustodyPerson clone = CustodyPerson::initNew(CustodyPersonType::caregiver);
    const auto cloneDecoded = foundation::PropertyListDecoder::decode<CustodyPerson>(
        *foundation::PropertyListEncoder::encode(clone));
    ASSERT_TRUE(cloneDecoded);
    EXPECT_FALSE(cloneDecoded->counterpartIdentifiers);
    EXPECT_EQ(*cloneDecoded, clone);

    // The codes are the stored words; an unknown one fails the record.
    const auto tree = person.toPropertyList();
    ASSERT_TRUE(tree);
    // Type and access level are written as their stored words. An unknown or wrongly cased word, a
    // missing nick, or a plain text value instead of a dictionary fails the whole decode.
    EXPECT_EQ(tree->value(u"type"_s)->toText(), u"child"_s);
    EXPECT_EQ(tree->value(u"accessLevel"_s)->toText(), u"sharedReadOnly"_s);
    for (const auto& [key, bad] :
         {std::pair{u"type"_s, u"parent"_s}, std::pair{u"accessLevel"_s, u"Owned"_s}}) {
        foundation::PlistDictionary entries = *tree->dictionary();
        entries[key] = foundation::PlistValue(bad);
        EXPECT_FALSE(CustodyPerson::fromPropertyList(foundation::PlistValue(entries)))
            << key.toStdString();
    }
    foundation::PlistDictionary missingNick = *tree->dictionary();
    missingNick.erase(u"nick"_s);
    EXPECT_FALSE(CustodyPerson::fromPropertyList(foundation::PlistValue(missingNick)));
    EXPECT_FALSE(CustodyPerson::fromPropertyList(foundation::PlistValue(u"text"_s)));
}

}  // namespace
