#pragma once

// What the family window and the person editor need of the journal: the
// persons, the change token, the lock a synchronisation pass holds, the
// number of events naming a person, and the two writes. The application's
// is the shared store; tests may use another.
//
// A write either stores everything it was given and posts the store's
// change notification, or answers false and leaves nothing of itself behind
// in the store: a save that fails is rolled back, so a later save of
// something else cannot store half an edit.

#include "core/CustodyPerson.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class PersonEditorStore {
public:
    virtual ~PersonEditorStore() = default;

    virtual QString persistentContentChangeToken() const = 0;
    // A synchronisation pass transfers records: nothing may be saved.
    virtual bool refusesUserChanges() const = 0;
    // The persons grouped by type, caregivers first, then children.
    virtual std::vector<CustodyPerson> persons() = 0;
    // The stored events naming the person that carry its sharing user name.
    virtual std::int64_t custodyEventCount(const CustodyPerson& person) = 0;
    // Saves and starts a pass; false when nothing was stored.
    virtual bool updateOrInsertPerson(const CustodyPerson& person,
                                      const std::optional<CustodyPerson>& unmodifiedPerson) = 0;
    virtual bool deletePerson(const CustodyPerson& person) = 0;

    // The name of the change notification the store posts.
    static QString didChangeNotification();
};

// The shared CloudKitStore.
class SharedPersonEditorStore : public PersonEditorStore {
public:
    static SharedPersonEditorStore& shared();

    QString persistentContentChangeToken() const override;
    bool refusesUserChanges() const override;
    std::vector<CustodyPerson> persons() override;
    std::int64_t custodyEventCount(const CustodyPerson& person) override;
    bool updateOrInsertPerson(const CustodyPerson& person,
                              const std::optional<CustodyPerson>& unmodifiedPerson) override;
    bool deletePerson(const CustodyPerson& person) override;
};
