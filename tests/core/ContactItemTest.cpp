/*
 * Checks how ContactItem encodes to and decodes from a QVariantMap, and its equality and hashing.
 * Encoding writes a key only for a field that is set, with the type as a three-letter code and the
 * contact person as a nested map. Decoding accepts missing keys and ignores unknown ones, but
 * fails on an unknown code or a value of the wrong kind. An absent field and an empty one
 * therefore stay distinct through the round trip, under ==, under qHash and in a QSet.
 */
#include "core/ContactItem.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using namespace Qt::Literals::StringLiterals;

TEST(ContactItemTest, EncodesOnlyPresentFields) {
    ContactItem mail;
    mail.type = ContactItemType::emailAddress;
    mail.emailAddress = u"ana@example.org"_s;
    const QVariantMap encoded = mail.encoded();
    // QVariantMap keeps its keys sorted, so the list is alphabetical rather than in field order.
    EXPECT_EQ(encoded.keys(), (QStringList{u"emailAddress"_s, u"type"_s}));
    EXPECT_EQ(encoded.value(u"type"_s), QVariant(u"EMA"_s));
    EXPECT_EQ(ContactItem::decode(encoded), mail);

    ContactItem full;
    full.type = ContactItemType::instantMessageAddress;
    // An empty label still counts as present and is encoded. The seven set fields give the seven
    // keys checked below.
    full.label = u""_s;
    full.phoneNumber = u"+49 30 1234"_s;
    full.service = u"Matrix"_s;
    full.username = u"@ana:example.org"_s;
    full.emailAddress = u"ana@example.org"_s;
    full.contactPerson = ContactPerson{u"Ana"_s, u"Müller"_s, std::nullopt, u"Sales"_s};
    const QVariantMap fullEncoded = full.encoded();
    EXPECT_EQ(fullEncoded.size(), 7);
    // The nullopt third ContactPerson field is left out of the nested map, so only the three set
    // names appear.
    EXPECT_EQ(fullEncoded.value(u"contactPerson"_s).toMap().keys(),
              (QStringList{u"departmentName"_s, u"familyName"_s, u"givenName"_s}));
    EXPECT_EQ(ContactItem::decode(fullEncoded), full);
}

TEST(ContactItemTest, DecodingFailsOnUnknownTypesAndWrongKinds) {
    struct Case {
        QVariantMap record;
        bool decodes;
    };
    // Type codes match case-sensitively, so "phn" fails. A value of the wrong kind fails the whole
    // decode, even in an optional field. An empty nested map decodes to a default ContactPerson.
    const Case cases[] = {
        {{}, true},
        {{{u"type"_s, u"PHN"_s}, {u"extra"_s, 5}}, true},  // other keys ignored
        {{{u"type"_s, u"phn"_s}}, false},
        {{{u"type"_s, u"XYZ"_s}}, false},
        {{{u"type"_s, 1}}, false},
        {{{u"label"_s, 1}}, false},
        {{{u"contactPerson"_s, u"Ana"_s}}, false},
        {{{u"contactPerson"_s, QVariantMap{{u"givenName"_s, 3}}}}, false},
        {{{u"contactPerson"_s, QVariantMap{}}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContactItem::decode(c.record).has_value(), c.decodes);
    }
    // Without a contactPerson key, the optional stays empty rather than taking a default.
    EXPECT_FALSE(ContactItem::decode({{u"type"_s, u"PHN"_s}})->contactPerson);
    EXPECT_EQ(ContactItem::decode({{u"contactPerson"_s, QVariantMap{}}})->contactPerson,
              ContactPerson{});
}

TEST(ContactItemTest, EqualityAndHashTellMissingFromEmpty) {
    ContactItem a;
    a.type = ContactItemType::phoneNumber;
    a.phoneNumber = u"123"_s;
    ContactItem b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Setting label to an empty string changes both equality and the hash, so a missing label and
    // an empty one are told apart.
    b.label = u""_s;
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));

    ContactItem c = a;
    c.contactPerson = ContactPerson{};
    EXPECT_NE(a, c);
    ContactItem d = c;
    // The same distinction holds one level down, inside the nested ContactPerson.
    d.contactPerson->givenName = u""_s;
    EXPECT_NE(c, d);
    EXPECT_NE(qHash(c), qHash(d));

    // a is listed twice, so the set holds the four distinct items.
    const QSet<ContactItem> items{a, b, c, d, a};
    EXPECT_EQ(items.size(), 4);
}

}  // namespace
