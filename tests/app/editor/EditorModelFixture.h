#pragma once

// The event editor's model over the real store in a temporary folder, with
// the environment pinned (en_US, Europe/Berlin, Monday first, a fixed now),
// a manual clock for delayed work and a store whose writes can fail.

#include "support/LogCapture.h"

#include "core/BerlinTime.h"

#include "app/editor/CustodyEventEditorModel.h"

#include "database/CloudKitStore.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace editorfixture {

using berlintime::berlin;
using foundation::Date;

// The application's store with two seams: a write or a deletion that fails.
class TestEditorStore : public CloudKitEditorStore {
public:
    bool failsWrites = false;
    bool failsDeletes = false;
    int writes = 0;
    bool updateOrInsertEvent(const CustodyEvent& event, bool saveAndSync, int delay) override {
        ++writes;
        if (failsWrites) {
            return false;
        }
        return CloudKitEditorStore::updateOrInsertEvent(event, saveAndSync, delay);
    }
    bool deleteEvent(const CustodyEvent& event, bool saveAndSync) override {
        if (failsDeletes) {
            return false;
        }
        return CloudKitEditorStore::deleteEvent(event, saveAndSync);
    }
};

struct RecordingReviewRequester : StoreReviewRequester {
    int requests = 0;
    void requestReview() override { ++requests; }
};

class EditorModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        foundation::NotificationCenter::resetDefaultForTesting();
        CloudKitStore::resetSharedForTesting(folder.filePath(QStringLiteral("store")));
        ASSERT_TRUE(store().loadPersistentStoreIfNeeded());
        foundation::DelayClock::setCurrent(&clock);
    }
    void TearDown() override {
        foundation::DelayClock::setCurrent(nullptr);
        CloudKitStore::resetSharedForTesting();
        foundation::NotificationCenter::resetDefaultForTesting();
    }

    static CloudKitStore& store() { return CloudKitStore::shared(); }

    // A stored person, read back with its counterpart identifiers.
    CustodyPerson addPerson(CustodyPersonType type, const QString& nick) {
        CustodyPerson person = CustodyPerson::initNew(type);
        person.nick = nick;
        EXPECT_TRUE(store().updateOrInsertPerson(person, std::nullopt, true));
        for (const CustodyPerson& stored : store().persons(PersonScope::primary)) {
            if (stored.identifier == person.identifier) {
                return stored;
            }
        }
        ADD_FAILURE() << "person not stored";
        return person;
    }

    // A new owned event of the type from 10:00 to 12:00 on 2026-12-14.
    static CustodyEvent newEvent(CustodyEventType type,
                                 CustodyEventStatus status = CustodyEventStatus::planned) {
        CustodyEvent event = CustodyEvent::initNew(type, CustodyEvent::newIdentifier());
        event.title = QStringLiteral("Visit");
        event.status = status;
        event.plannedDateFrom = event.dateFrom = berlin(2026, 12, 14, 10);
        event.plannedDateTo = event.dateTo = berlin(2026, 12, 14, 12);
        if (type == CustodyEventType::expense) {
            event.amount = event.plannedAmount = foundation::Decimal(12);
        }
        event.alignRelatedProperties();
        return event;
    }

    // The event with a stored caregiver and child, so that it is valid.
    CustodyEvent withPersons(CustodyEvent event) {
        if (!mum) {
            mum = addPerson(CustodyPersonType::caregiver, QStringLiteral("Mum"));
            anna = addPerson(CustodyPersonType::child, QStringLiteral("Anna"));
        }
        event.caregiver = mum->identifier;
        event.beneficiaries = {anna->identifier};
        return event;
    }

    // The event as the store holds it after writing it.
    CustodyEvent stored(const CustodyEvent& event) {
        EXPECT_TRUE(store().updateOrInsertEvent(event, true, 0));
        const std::optional<CustodyEvent> read = store().event(event.identifier, true);
        EXPECT_TRUE(read.has_value());
        return read.value_or(event);
    }

    CustodyEventEditorModel::Services services() {
        CustodyEventEditorModel::Services services;
        services.store = &editorStore;
        services.settings = SettingsStore(defaults);
        services.beep = [this] { ++beeps; };
        services.setModifiedCustodyEvent = [](const CustodyEvent&) {};
        services.removeModifiedCustodyEvent = [](const CustodyEvent&) {};
        services.reviewRequester = &reviews;
        services.eventCounter = [] { return std::int64_t(100); };
        services.requestNotificationAuthorization = [this] { ++authorizationRequests; };
        return services;
    }

    std::unique_ptr<CustodyEventEditorModel> open(const CustodyEvent& event) {
        auto model = CustodyEventEditorModel::create(event, {}, services());
        if (model) {
            model->load();
            QObject::connect(model.get(), &CustodyEventEditorModel::closeRequested,
                             [this] { ++closes; });
        }
        return model;
    }

    // The identifiers of the rows, headings written as "separator:TITLE".
    static QStringList rowNames(const CustodyEventEditorModel& model) {
        QStringList names;
        for (const GenericTableItemPtr& row : model.newTableItems()) {
            QString name = row->itemIdentifier.value_or(QString());
            if (name == QStringLiteral("separator") && row->title) {
                name += QStringLiteral(":") + *row->title;
            }
            names.append(name);
        }
        return names;
    }

    static GenericTableItemPtr row(const CustodyEventEditorModel& model, EditorItemIdentifier id) {
        for (const GenericTableItemPtr& item : model.newTableItems()) {
            if (item->itemIdentifier == rawValue(id)) {
                return item;
            }
        }
        return nullptr;
    }

    foundation::ScopedEnvironment environment;
    QTemporaryDir folder;
    foundation::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    foundation::ManualDelayClock clock;
    TestEditorStore editorStore;
    RecordingReviewRequester reviews;
    std::optional<CustodyPerson> mum;
    std::optional<CustodyPerson> anna;
    int beeps = 0;
    int closes = 0;
    int authorizationRequests = 0;
};

}  // namespace editorfixture

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE
