/*
 * Tests how a BlobContainer, a parent identifier with an ordered list of BlobItems, becomes a
 * binary property list stored as one file per parent under BlobContainers in the application
 * support folder. Each test starts from an emptied support folder and ends with the file fault
 * hook cleared. The tests cover the exact stored layout, saving, replacing, loading and removing
 * files, reading damaged data and bad items, refusing identifiers that are not one file name,
 * failing writes, and the size and duplication helpers. LogCapture records the log lines of each
 * step so they can be checked word for word.
 */
#include "core/ApplicationFolders.h"
#include "core/BlobContainer.h"
#include "core/BlobExtendable.h"
#include "platform/foundation/PropertyListSerialization.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

using namespace Qt::Literals::StringLiterals;
using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;
using foundation::PropertyListSerialization;
using ::testing::HasSubstr;
using Purpose = BlobItem::Purpose;

// Dereferences the optional support path unchecked; every test here relies on it resolving.
QString folderPath() {
    return *ApplicationFolders::applicationSupportPath() + u"/BlobContainers"_s;
}

QByteArray fileContents(const QString& path) {
    QFile file(path);
    // Returns a marker instead of empty bytes when the file cannot be opened, so an absent file
    // never compares equal to empty stored data.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data) {
    // Parent folders are made first so a test can plant a file before the container code has
    // created its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // An ASSERT inside a void helper only leaves this helper; the failure is recorded but the
    // calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QByteArray encoded(const PlistValue& value) {
    // An encoding failure yields empty bytes, which the comparisons using this helper would then
    // reject.
    return PropertyListSerialization::encode(value).value_or(QByteArray());
}

// Builds one item dictionary in the stored layout with all five keys, so a test can change one
// field at a time.
PlistDictionary storedItem(const char* identifier, const char* data) {
    return {{u"identifier"_s, identifier},
            {u"data"_s, QByteArray(data)},
            {u"uniformTypeIdentifier"_s, "public.png"},
            {u"purpose"_s, "image"},
            {u"title"_s, "T"}};
}

class BlobContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing the whole support folder makes every test start with no BlobContainers folder,
        // which the loading test checks.
        QDir(*ApplicationFolders::applicationSupportPath()).removeRecursively();
    }
    // Clearing the hook keeps an injected write failure from reaching the next test.
    void TearDown() override { ApplicationFolders::setFaultHookForTesting({}); }

    // The three items cover binary data with an embedded zero byte (the explicit length 6 keeps
    // the bytes after it), a non-ASCII title, empty data with a null title, and three different
    // purposes.
    const BlobContainer sample{
        u"4C1F2B9E-7D3A-4E2B-9C1D-0A1B2C3D4E5F"_s,
        {BlobItem{u"A1"_s, QByteArray("\x89PNG\0\x01", 6), u"public.png"_s, Purpose::image,
                  u"Beach \u2600"_s},
         BlobItem{u"A2"_s, QByteArray(), u"com.adobe.pdf"_s, Purpose::generic, QString()},
         BlobItem{u"A3"_s, QByteArray("BEGIN:VCARD"), u"public.vcard"_s, Purpose::contactItem,
                  u"Ann"_s}}};
};

TEST_F(BlobContainerTest, StoredFormIsABinaryArrayOfFiveEntryDictionaries) {
    const std::optional<QByteArray> data = sample.serializedData();
    ASSERT_TRUE(data);
    // bplist00 is the header of the binary property list format, so the stored form is binary
    // rather than XML.
    EXPECT_TRUE(data->startsWith("bplist00"));
    EXPECT_EQ(sample.serializedData(), data) << "the same container gives the same bytes";

    const std::optional<PlistValue> root = PropertyListSerialization::decode(*data);
    ASSERT_TRUE(root && root->array());
    ASSERT_EQ(root->array()->size(), 3u);
    const PlistDictionary& second = *(*root->array())[1].dictionary();
    // A generic purpose and a null title are both written as empty strings, and empty data is
    // still stored as a data entry, so every item has all five keys.
    EXPECT_EQ(second, (PlistDictionary{{u"identifier"_s, "A2"},
                                       {u"data"_s, QByteArray()},
                                       {u"uniformTypeIdentifier"_s, "com.adobe.pdf"},
                                       {u"purpose"_s, ""},
                                       {u"title"_s, ""}}));
    // The contactItem purpose is stored by its case name.
    EXPECT_EQ(*(*root->array())[2].value(u"purpose"_s), PlistValue("contactItem"));

    // Reading the bytes back under the same parent gives an equal container, with the items in the
    // same order.
    EXPECT_EQ(BlobContainer::initFromSerializedData(sample.parentIdentifier, *data), sample);
    // An empty container encodes as an empty array rather than failing.
    EXPECT_EQ(BlobContainer{}.serializedData(), encoded(PlistValue(PlistArray{})));
}

TEST_F(BlobContainerTest, FilesRoundTripAndLoadOnlyWhenAsked) {
    LogCapture capture;
    // With loading off, the result is an empty container for the parent, and the folder is not
    // even created.
    EXPECT_EQ(BlobContainer::initLoadingFile(sample.parentIdentifier, false),
              (BlobContainer{sample.parentIdentifier, {}}));
    EXPECT_FALSE(QFileInfo::exists(folderPath())) << "loading off touches no folder";
    // With loading on and no file yet, the result is also empty.
    EXPECT_EQ(BlobContainer::initLoadingFile(sample.parentIdentifier, true).items.size(), 0u);

    ASSERT_TRUE(sample.saveAsFile());
    // The file is named by the parent identifier and sits directly inside the BlobContainers
    // folder.
    const QString path = folderPath() + u'/' + sample.parentIdentifier;
    EXPECT_EQ(fileContents(path), sample.serializedData());
    EXPECT_EQ(BlobContainer::initLoadingFile(sample.parentIdentifier, true), sample);

    // Replacing with no items keeps a file holding an empty array.
    const BlobContainer emptied{sample.parentIdentifier, {}};
    // replaceBlobFile returns nothing, so its effect is checked through the file contents.
    emptied.replaceBlobFile();
    EXPECT_EQ(fileContents(path), encoded(PlistValue(PlistArray{})));
    EXPECT_EQ(BlobContainer::initLoadingFile(sample.parentIdentifier, true), emptied);

    BlobContainer::removeFile(sample.parentIdentifier);
    EXPECT_FALSE(QFileInfo::exists(path));
    BlobContainer::removeFile(sample.parentIdentifier);  // already gone: no error
    // The empty log covers everything since the capture began: both loads without a file, the
    // save, the replace and both removals.
    EXPECT_EQ(capture.text(), "");

    // Owner supplies only its parent identifier; blobContainer() then loads the stored container
    // for that identifier.
    struct Owner : BlobExtendable {
        QString blobParentIdentifier() const override { return u"OWNER-1"_s; }
    };
    BlobContainer{u"OWNER-1"_s, {sample.items[0]}}.replaceBlobFile();
    EXPECT_EQ(Owner().blobContainer(), (BlobContainer{u"OWNER-1"_s, {sample.items[0]}}));
}

TEST_F(BlobContainerTest, DamagedStoredFormsReadAsEmptyContainers) {
    // Every damaged form gives these same two lines, naming the parent, and an empty container
    // instead of an error.
    const QString expected =
        u"Error deserializing data\n"
        "Wrong serialized data for parentIdentifier: P1. Returning empty container.\n"_s;
    // One element that is not a dictionary empties the whole container, even the valid item beside
    // it, unlike the item-level failures in the next test, which drop only the bad item.
    const QByteArray damaged[] = {
        QByteArray("not a property list"),
        sample.serializedData()->left(40),
        encoded(PlistValue(storedItem("A", "x"))),  // root is a dictionary
        encoded(PlistValue(PlistArray{storedItem("A", "x"), PlistValue("text")})),
    };
    for (const QByteArray& data : damaged) {
        LogCapture capture;
        EXPECT_EQ(BlobContainer::initFromSerializedData(u"P1"_s, data),
                  (BlobContainer{u"P1"_s, {}}));
        EXPECT_EQ(QString::fromStdString(capture.text()), expected);
    }

    // A damaged file on disk reads the same way and is left as it was.
    const QString path = folderPath() + u"/P1"_s;
    writeFile(path, "garbage");
    LogCapture capture;
    // Loading a damaged file logs the same lines and neither deletes nor rewrites the file.
    EXPECT_EQ(BlobContainer::initLoadingFile(u"P1"_s, true), (BlobContainer{u"P1"_s, {}}));
    EXPECT_EQ(QString::fromStdString(capture.text()), expected);
    EXPECT_EQ(fileContents(path), "garbage");
}

TEST_F(BlobContainerTest, BadItemsAreLeftOutAndLenientFieldsFallBack) {
    // B lacks data, C has an unknown purpose and no title, and D has a number as its identifier.
    PlistDictionary noData = storedItem("B", "y");
    noData.erase(u"data"_s);
    PlistDictionary lenient = storedItem("C", "z");
    lenient[u"purpose"_s] = "wallpaper";
    lenient.erase(u"title"_s);
    PlistDictionary noIdentifier = storedItem("D", "w");
    noIdentifier[u"identifier"_s] = 7;

    LogCapture capture;
    const std::optional<std::vector<BlobItem>> items = BlobContainer::itemsFromSerializedData(
        encoded(PlistValue(PlistArray{storedItem("A", "x"), noData, lenient, noIdentifier})));
    ASSERT_TRUE(items);
    // B and D are dropped; C is kept, with its purpose falling back to generic and its title to a
    // null string.
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0], (BlobItem{u"A"_s, "x", u"public.png"_s, Purpose::image, u"T"_s}));
    EXPECT_EQ((*items)[1], (BlobItem{u"C"_s, "z", u"public.png"_s, Purpose::generic, QString()}));
    // Each dropped item logs its reason and then its attributes with the keys sorted; data is
    // shown as a byte count, and B's line has no data entry because that key was removed.
    EXPECT_EQ(capture.text(),
              "Error initializing blobItem: no data\n"
              "Invalid item attributes: {identifier = \"B\"; purpose = \"image\"; title = \"T\"; "
              "uniformTypeIdentifier = \"public.png\"}\n"
              "Error initializing blobItem: no identifier\n"
              "Invalid item attributes: {data = <1 bytes>; identifier = 7; purpose = \"image\"; "
              "title = \"T\"; uniformTypeIdentifier = \"public.png\"}\n");
}

// Identifiers that could name something outside the folder never do.
TEST_F(BlobContainerTest, IdentifiersThatAreNotOneFileNameAreRefused) {
    // Outside is a sibling of BlobContainers, so an identifier such as ../Outside would reach it
    // if it were joined to the folder path unchecked.
    const QString outside = *ApplicationFolders::applicationSupportPath() + u"/Outside"_s;
    // The list covers the empty string, both separator kinds, the two dot names, relative escapes
    // in both separator styles, a nested path and an embedded zero character.
    const QString refused[] = {u""_s,       u"/"_s,  u"\\"_s,         u"."_s, u".."_s,
                               u"../Outside"_s, u"a/b"_s, u"..\\Outside"_s, QString(u"A\0B"_s)};
    for (const QString& identifier : refused) {
        SCOPED_TRACE(identifier.toStdString());
        // The file is rewritten each round, so an overwrite or removal in any round would show in
        // the check below.
        writeFile(outside, "keep");
        LogCapture capture;
        const BlobContainer container{identifier, sample.items};
        EXPECT_FALSE(container.saveAsFile());
        container.replaceBlobFile();
        BlobContainer::removeFile(identifier);
        // A refused identifier also loads as empty, through a read that logs its own error.
        EXPECT_EQ(BlobContainer::initLoadingFile(identifier, true).items.size(), 0u);

        // Only the empty string has its own reason; every other refused identifier is reported as
        // not a single path component.
        const std::string reason = identifier.isEmpty() ? "Empty parentIdentifier"
                                                        : "not a single path component";
        // Each of the three writing operations must log its own refusal, so none of them reaches
        // the disk unnoticed.
        for (const char* operation : {"saveAsFile", "replaceBlobFile", "removeFile"}) {
            EXPECT_THAT(capture.text(),
                        HasSubstr("Error in BlobContainer." + std::string(operation) + ": "));
        }
        EXPECT_THAT(capture.text(), HasSubstr(reason));
        // The read is refused too, and its log line carries the name readDataFile(in:named:).
        EXPECT_THAT(capture.text(), HasSubstr("readDataFile(in:named:)"));
        EXPECT_EQ(fileContents(outside), "keep");
        // The folder must hold no entries, hidden ones included, so nothing was created under a
        // refused name.
        EXPECT_EQ(QDir(folderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                               QDir::Hidden),
                  QStringList());
    }
}

TEST_F(BlobContainerTest, FailedWritesKeepTheEarlierFile) {
    ASSERT_TRUE(sample.saveAsFile());
    const QString path = folderPath() + u'/' + sample.parentIdentifier;
    const QByteArray before = fileContents(path);
    // The hook reports every file operation as failing, whatever its kind or path.
    ApplicationFolders::setFaultHookForTesting(
        [](ApplicationFolders::FileOperation, const QString&) { return true; });
    const BlobContainer changed{sample.parentIdentifier, {sample.items[0]}};
    LogCapture capture;
    // saveAsFile signals the failure by returning false.
    EXPECT_FALSE(changed.saveAsFile());
    changed.replaceBlobFile();
    // replaceBlobFile has no return value, so the failure shows only in the log.
    EXPECT_THAT(capture.text(),
                HasSubstr("Error in BlobContainer.replaceBlobFile: unable to save"));
    ApplicationFolders::setFaultHookForTesting({});
    // With the hook cleared, the file still holds the earlier bytes, so a failed write neither
    // truncates nor partly overwrites it.
    EXPECT_EQ(fileContents(path), before);
    EXPECT_EQ(BlobContainer::initLoadingFile(sample.parentIdentifier, true), sample);

    // A title that no property list can hold: nothing is written at all.
    capture.clear();
    const BlobContainer unwritable{sample.parentIdentifier,
                                   {BlobItem{u"Z"_s, "z", u"public.png"_s, Purpose::image,
                                             QString(u"a\0b"_s)}}};
    EXPECT_FALSE(unwritable.saveAsFile());
    // The lines come in this order: first the items fail to serialize, then saveAsFile gives up
    // for lack of serialized data.
    EXPECT_EQ(capture.text(),
              "Error in BlobContainer.saveAsFile: Unable to serialize items\n"
              "Error in BlobContainer.saveAsFile: Unable to get serializedData\n");
    EXPECT_EQ(fileContents(path), before);
}

TEST_F(BlobContainerTest, SizesAndDuplicates) {
    const BlobContainer sized{u"S"_s,
                              {BlobItem{u"1"_s, "abc", u"public.data"_s, Purpose::generic, {}},
                               BlobItem{u"2"_s, "defgh", u"public.data"_s, Purpose::generic, {}}}};
    // The total adds the data lengths: 3 bytes plus 5 bytes gives 8.
    EXPECT_EQ(sized.totalDataSize(), 8);
    EXPECT_EQ(BlobContainer{}.totalDataSize(), 0);

    // Duplicating gives each copy a fresh identifier in upper-case UUID form and keeps every other
    // field and the item order.
    const BlobContainer copy = BlobContainer::initDuplicating(u"NEW"_s, sample.items);
    EXPECT_EQ(copy.parentIdentifier, u"NEW"_s);
    ASSERT_EQ(copy.items.size(), sample.items.size());
    const QRegularExpression uuid(u"^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_s);
    for (size_t i = 0; i < copy.items.size(); ++i) {
        BlobItem renamed = copy.items[i];
        EXPECT_TRUE(uuid.match(renamed.identifier).hasMatch()) << renamed.identifier.toStdString();
        // Putting the original identifier back lets one equality check cover all the remaining
        // fields.
        renamed.identifier = sample.items[i].identifier;
        EXPECT_EQ(renamed, sample.items[i]);
    }
}

}  // namespace
