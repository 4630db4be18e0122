#pragma once

// A small model and a freshly loaded store in a temporary folder, shared by
// the object-store tests.

#include "platform/objectstore/PersistentContainer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace objectstore::testing {

using foundation::Date;
using foundation::Decimal;

inline Decimal decimal(const char* text) { return *Decimal::parse(text); }

// "Item": a required title and identifier, optional values of every type;
// on request an index on its date and count.
inline std::shared_ptr<ManagedObjectModel> makeItemModel(bool withExtraAttribute = false,
                                                         bool withCompoundIndex = false) {
    auto model = std::make_shared<ManagedObjectModel>();
    EntityDescription& item = model->addEntity(QStringLiteral("Item"));
    AttributeDescription& title =
        item.addAttribute(QStringLiteral("title"), AttributeType::text, false);
    title.defaultValue = Value(QStringLiteral(""));
    item.addAttribute(QStringLiteral("identifier"), AttributeType::text).indexed = true;
    item.addAttribute(QStringLiteral("note"), AttributeType::text);
    item.addAttribute(QStringLiteral("count"), AttributeType::integer64);
    item.addAttribute(QStringLiteral("flag"), AttributeType::boolean);
    item.addAttribute(QStringLiteral("date"), AttributeType::date).indexed = true;
    item.addAttribute(QStringLiteral("amount"), AttributeType::decimal);
    item.addAttribute(QStringLiteral("data"), AttributeType::binary);
    if (withExtraAttribute) {
        item.addAttribute(QStringLiteral("extra"), AttributeType::text);
    }
    if (withCompoundIndex) {
        item.addCompoundIndex({QStringLiteral("date"), QStringLiteral("count")});
    }
    model->addEntity(QStringLiteral("Other"))
        .addAttribute(QStringLiteral("name"), AttributeType::text);
    return model;
}

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_path = m_folder.filePath(QStringLiteral("Store/CoreData.Version1.sqlite"));
        m_container = makeContainer();
        const Status loaded = m_container->loadPersistentStore(m_path);
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    }

    std::unique_ptr<PersistentContainer> makeContainer(bool withExtraAttribute = false) const {
        return std::make_unique<PersistentContainer>(QStringLiteral("CoreData.Version1"),
                                                     makeItemModel(withExtraAttribute));
    }

    ManagedObjectContext& view() { return *m_container->viewContext(); }

    ManagedObjectPtr insertItem(ManagedObjectContext& context, const QString& title,
                                const Value& note = Value()) {
        ManagedObjectPtr item = context.insertNewObject(QStringLiteral("Item"));
        item->setValue(QStringLiteral("title"), title);
        item->setValue(QStringLiteral("note"), note);
        return item;
    }

    static std::vector<ManagedObjectPtr> fetchAll(ManagedObjectContext& context,
                                                  const Predicate& predicate = Predicate(),
                                                  std::vector<SortDescriptor> sorts = {}) {
        FetchRequest request(QStringLiteral("Item"), predicate);
        request.sortDescriptors = std::move(sorts);
        Result<std::vector<ManagedObjectPtr>> result = context.fetch(request);
        EXPECT_TRUE(result.ok()) << result.error().toStdString();
        return result.ok() ? result.value() : std::vector<ManagedObjectPtr>{};
    }

    static QStringList titles(const std::vector<ManagedObjectPtr>& objects) {
        QStringList list;
        for (const ManagedObjectPtr& object : objects) {
            list << *object->value(QStringLiteral("title")).text();
        }
        return list;
    }

    static std::int64_t countOf(ManagedObjectContext& context, const Predicate& predicate) {
        Result<std::int64_t> result =
            context.count(FetchRequest(QStringLiteral("Item"), predicate));
        EXPECT_TRUE(result.ok()) << result.error().toStdString();
        return result.valueOr(-1);
    }

    QTemporaryDir m_folder;
    QString m_path;
    std::unique_ptr<PersistentContainer> m_container;
};

}  // namespace objectstore::testing
