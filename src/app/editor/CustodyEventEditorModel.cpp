/*
 * Holds one custody event being edited and records each change on a QUndoStack as an
 * EditorChangeCommand that replays whole before and after events. create checks the services and
 * the event and reads the stored unedited copy; load then reads related records, starts following
 * the store and publishes the event as modified. Every change passes through applyChange, which
 * sets the event, emits title and button signals, publishes the event and requests a refresh while
 * commits are ignored. Store notifications reload the editor, replace or keep the edits when the
 * stored copy changed, or close it when the copy vanished. save writes the event and closes.
 */
#include "app/editor/CustodyEventEditorModel.h"

#include "app/common/UserActionsCoordinator.h"

#include "core/DateHelpers.h"
#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainQueue.h"

#include <QPointer>
#include <QUndoCommand>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kFile = "CustodyEventViewController";

}  // namespace

// One named step of the editor's undo stack. The change is already applied
// when the step is pushed, so its first redo does nothing.
class EditorChangeCommand : public QUndoCommand {
public:
    EditorChangeCommand(CustodyEventEditorModel* model, CustodyEvent from, CustodyEvent to,
                        const QString& actionName)
        : QUndoCommand(actionName), m_model(model), m_from(std::move(from)), m_to(std::move(to)) {}

    // Undo and redo replay whole events, so a step restores every property of its before or after
    // state.
    void undo() override { replay(m_from); }
    void redo() override {
        if (m_skipFirstRedo) {
            m_skipFirstRedo = false;
            return;
        }
        replay(m_to);
    }

private:
    // While the flag is set, commits are ignored during the reloadContent refresh, and applyChange
    // pushes nothing, so a replay records no new step. The pending input is dropped and the step
    // name is the command's text.
    void replay(const CustodyEvent& event) {
        m_model->m_isUndoingOrRedoing = true;
        m_model->m_pendingInput.reset();
        m_model->applyChange(event, text(), EditorRefreshMode::reloadContent());
        m_model->m_isUndoingOrRedoing = false;
    }

    CustodyEventEditorModel* m_model;
    CustodyEvent m_from;
    CustodyEvent m_to;
    bool m_skipFirstRedo = true;
};

// Missing services get defaults: modified-event publication goes to the shared
// UserActionsCoordinator, and beep does nothing. The export subdirectory name is a fresh uppercase
// UUID without braces.
CustodyEventEditorModel::CustodyEventEditorModel(const CustodyEvent& event,
                                                 const CustodyEvent& unedited,
                                                 QList<StartupOption> startupOptions,
                                                 Services services)
    : m_services(std::move(services)),
      m_startupOptions(std::move(startupOptions)),
      m_custodyEvent(event),
      m_uneditedCustodyEvent(unedited),
      m_undoStack(std::make_unique<QUndoStack>()),
      m_exportSubdirectory(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) {
    if (!m_services.setModifiedCustodyEvent) {
        m_services.setModifiedCustodyEvent = [](const CustodyEvent& changed) {
            UserActionsCoordinator::shared().setModifiedCustodyEvent(changed);
        };
    }
    if (!m_services.removeModifiedCustodyEvent) {
        m_services.removeModifiedCustodyEvent = [](const CustodyEvent& changed) {
            UserActionsCoordinator::shared().removeModifiedCustodyEvent(changed);
        };
    }
    if (!m_services.beep) {
        m_services.beep = [] {};
    }
}

CustodyEventEditorModel::~CustodyEventEditorModel() {
    stopObservingStore();
    // The stack's commands point back at the model.
    m_undoStack.reset();
}

// Returns null after printing a line when the services have no store, the event has no blob
// container, or a stored event cannot be read back. For a stored event the unedited copy is the
// store's version rather than the passed event, so canSaveChanges and needsCloseQuestion compare
// with what is persisted.
std::unique_ptr<CustodyEventEditorModel> CustodyEventEditorModel::create(
    const CustodyEvent& event, QList<StartupOption> startupOptions, Services services) {
    if (!services.store) {
        printLine(u"Error in CustodyEventViewControler.init: No store"_s);
        return nullptr;
    }
    if (!event.blobContainer) {
        printLine(u"Error in CustodyEventViewControler.init: No blobContainer"_s);
        return nullptr;
    }
    CustodyEvent unedited = event;
    if (event.managedObjectID) {
        const std::optional<CustodyEvent> stored = services.store->event(event.identifier, true);
        if (!stored) {
            printLine(u"Error in CustodyEventViewControler.init: No uneditedEvent"_s);
            return nullptr;
        }
        unedited = *stored;
    }
    return std::unique_ptr<CustodyEventEditorModel>(new CustodyEventEditorModel(
        event, unedited, std::move(startupOptions), std::move(services)));
}

void CustodyEventEditorModel::load() {
    // Records the current change token, so a store notification carrying the same token only
    // updates the buttons in handleStoreDidChange.
    m_lastPersistentContentChangeToken = m_services.store->persistentContentChangeToken();
    reloadRelatedRecords();
    startObservingStore();
    m_services.setModifiedCustodyEvent(m_custodyEvent);
}

// Each person once: records that share a counterpart identifier are one real
// person (the own record and the other parent's shared copy of it); the owned
// record takes the place of the first one listed.
static std::vector<CustodyPerson> personsListedOnce(const std::vector<CustodyPerson>& persons) {
    std::vector<CustodyPerson> kept;
    for (const CustodyPerson& person : persons) {
        // Persons without counterpart identifiers never match, so each of them is kept. For
        // example, shared A with ids {x} and then owned B with ids {x, y} give one entry, B, in
        // A's position; a later shared C with {y} then matches B and is dropped.
        const auto same = std::find_if(kept.begin(), kept.end(), [&person](const CustodyPerson& k) {
            if (!k.counterpartIdentifiers || !person.counterpartIdentifiers) {
                return false;
            }
            for (const QString& identifier : *person.counterpartIdentifiers) {
                if (k.counterpartIdentifiers->contains(identifier)) {
                    return true;
                }
            }
            return false;
        });
        if (same == kept.end()) {
            kept.push_back(person);
        } else if (same->accessLevel != RecordAccessLevel::owned &&
                   person.accessLevel == RecordAccessLevel::owned) {
            *same = person;
        }
    }
    return kept;
}

// Only owned events are rewritten with resolved persons and realigned. Proposal reads are always
// reset, and the recurrence event is read again only when the event has a recurrence identifier;
// otherwise it stays empty.
void CustodyEventEditorModel::reloadRelatedRecords() {
    m_designatedPersons = personsListedOnce(m_services.store->persons());
    if (m_custodyEvent.accessLevel == RecordAccessLevel::owned) {
        m_custodyEvent = m_custodyEvent.resolvingPersons(m_designatedPersons);
        m_custodyEvent.alignRelatedProperties();
    }
    m_primaryPersonsBySharingUserName = m_services.store->primaryPersonsBySharingUserName();
    m_recurrenceEvent.reset();
    m_proposalReads.reset();
    if (!m_custodyEvent.recurrenceIdentifier.isEmpty()) {
        m_recurrenceEvent = m_services.store->event(m_custodyEvent.recurrenceIdentifier, false);
    }
}

void CustodyEventEditorModel::startObservingStore() {
    // A second call while already observing does nothing, and the callback checks its QPointer, so
    // it does nothing once the model is gone.
    if (m_storeObserver) {
        return;
    }
    // Changes made while the store was not followed are not missed.
    m_proposalReads.reset();
    QPointer<CustodyEventEditorModel> self(this);
    m_storeObserver = m_services.store->addChangeObserver([self] {
        if (self) {
            self->handleStoreDidChange();
        }
    });
}

void CustodyEventEditorModel::stopObservingStore() {
    if (m_storeObserver) {
        m_services.store->removeObserver(*m_storeObserver);
        m_storeObserver.reset();
    }
}

void CustodyEventEditorModel::endEditing() { emit endEditingRequested(); }

bool CustodyEventEditorModel::commitsAreIgnored() const {
    // Commits are ignored during an undo or redo replay and whenever the resetting-content count
    // is above zero.
    return m_isUndoingOrRedoing || m_isResettingContent > 0;
}

// --- Changing the event

void CustodyEventEditorModel::changeEvent(const CustodyEvent& from, const CustodyEvent& to,
                                          const QString& actionName,
                                          const EditorRefreshMode& refreshMode) {
    // The push comes before applyChange, and the command skips its first redo, so the event is set
    // only once, by applyChange.
    m_undoStack->push(new EditorChangeCommand(this, from, to, actionName));
    applyChange(to, actionName, refreshMode);
}

void CustodyEventEditorModel::applyChange(const CustodyEvent& event, const QString& actionName,
                                          const EditorRefreshMode& refreshMode) {
    Q_UNUSED(actionName);
    // With mode none the refresh is skipped, but the title signal, the modified-event publication
    // and the button update still happen. The refresh runs inside the resetting bracket, so any
    // commit arriving during it is ignored.
    m_custodyEvent = event;
    emit windowTitleChanged(m_custodyEvent.title);
    m_services.setModifiedCustodyEvent(m_custodyEvent);
    if (refreshMode.kind != EditorRefreshMode::Kind::none) {
        beginResettingContent();
        emit refreshRequested(refreshMode);
        endResettingContent();
    }
    emit buttonsChanged();
}

// --- Following the store

void CustodyEventEditorModel::handleStoreDidChange() {
    // Whatever changed, the proposals read the store again.
    m_proposalReads.reset();
    // A notification whose token equals the last one seen, or any notification while
    // user-initiated changes are locked, only updates the buttons.
    const QString token = m_services.store->persistentContentChangeToken();
    if ((m_lastPersistentContentChangeToken && *m_lastPersistentContentChangeToken == token) ||
        m_services.store->userInitiatedContentChangesLockDate()) {
        emit buttonsChanged();
        return;
    }
    endEditing();
    // The token is recorded only after the lock check, so a change seen during a lock is handled
    // by a later notification with a different token.
    m_lastPersistentContentChangeToken = token;
    if (m_custodyEvent.managedObjectID) {
        const std::optional<CustodyEvent> stored =
            m_services.store->event(m_custodyEvent.identifier, true);
        if (!stored) {
            // Removed elsewhere: the other side's deletion wins over pending edits.
            beginResettingContent();
            emit dismissModalsRequested();
            emit closeRequested();
            endResettingContent();
            return;
        }
        // When the stored copy changed elsewhere and the user has no edits, the stored version
        // replaces both copies and the undo stack is cleared. Otherwise the edits stay, only the
        // unedited copy is replaced, and m_uneditedHasChanged stops needsCloseQuestion from
        // asking.
        if (!m_uneditedCustodyEvent.hasSameContent(*stored)) {
            emit dismissModalsRequested();
            if (m_custodyEvent.hasSameContent(m_uneditedCustodyEvent)) {
                m_undoStack->clear();
                m_uneditedCustodyEvent = *stored;
                m_custodyEvent = *stored;
                m_pendingInput.reset();
            } else {
                m_uneditedCustodyEvent = *stored;
                m_uneditedHasChanged = true;
            }
        }
    }
    reloadRelatedRecords();
    beginResettingContent();
    emit refreshRequested(EditorRefreshMode::reloadContent());
    endResettingContent();
    emit windowTitleChanged(m_custodyEvent.title);
    emit buttonsChanged();
    m_services.setModifiedCustodyEvent(m_custodyEvent);
}

// --- Pending typing

std::optional<FirstResponderEdits> CustodyEventEditorModel::firstResponderEdits() const {
    // Builds the event as it would be if the pending typing were committed, without changing the
    // model. Returns null with no pending input, with a value of the wrong type, or for a row
    // without a calculation. invalidInput is taken from the input for date, amount and
    // repeat-until rows, computed here for title and notes, and left false for the URL.
    if (!m_pendingInput) {
        return std::nullopt;
    }
    const EditorPendingInput& input = *m_pendingInput;
    FirstResponderEdits edits{false, m_custodyEvent};
    CustodyEvent& effective = edits.effectiveCustodyEvent;
    auto unsupported = [] {
        LOG_ERROR_IN(kFile, u"Unsupported cell class"_s, u"firstResponderEdits()"_s);
        return std::optional<FirstResponderEdits>();
    };
    auto dateType = [](EditorItemIdentifier identifier) -> std::optional<CustodyDateType> {
        switch (identifier) {
            case EditorItemIdentifier::plannedDateFrom:
                return CustodyDateType::plannedDateFrom;
            case EditorItemIdentifier::plannedDateTo:
                return CustodyDateType::plannedDateTo;
            case EditorItemIdentifier::dateFrom:
                return CustodyDateType::dateFrom;
            case EditorItemIdentifier::dateTo:
                return CustodyDateType::dateTo;
            default:
                return std::nullopt;
        }
    };
    switch (input.identifier) {
        case EditorItemIdentifier::title: {
            if (!input.value.canConvert<QString>() || input.value.typeId() != QMetaType::QString) {
                return unsupported();
            }
            const QString text = input.value.toString();
            if (text == m_custodyEvent.title) {
                // The stored title as it stands is no edit, however long.
                return edits;
            }
            effective.title = CustodyEvent::sanitizedTitle(text);
            edits.invalidInput = !CustodyEvent::isValidTitle(text);
            return edits;
        }
        case EditorItemIdentifier::plannedDateFrom:
        case EditorItemIdentifier::plannedDateTo:
        case EditorItemIdentifier::dateFrom:
        case EditorItemIdentifier::dateTo: {
            if (!input.value.canConvert<foundation::Date>()) {
                return unsupported();
            }
            // This case label guarantees that dateType returns a value.
            effective = m_custodyEvent.updatingDate(*dateType(input.identifier),
                                                    input.value.value<foundation::Date>());
            edits.invalidInput = input.invalidInput;
            return edits;
        }
        case EditorItemIdentifier::plannedAmount:
        case EditorItemIdentifier::amount: {
            if (!input.value.canConvert<foundation::Decimal>()) {
                return unsupported();
            }
            const foundation::Decimal amount =
                storedAmount(input.value.value<foundation::Decimal>());
            (input.identifier == EditorItemIdentifier::amount ? effective.amount
                                                              : effective.plannedAmount) = amount;
            edits.invalidInput = input.invalidInput;
            return edits;
        }
        case EditorItemIdentifier::recurrenceRepeatUntilDate: {
            if (!input.value.canConvert<foundation::Date>()) {
                return unsupported();
            }
            const foundation::Date entered = input.value.value<foundation::Date>();
            effective.recurrenceRule.repeatUntilDate =
                midday(entered, foundation::Environment::calendar()).value_or(entered);
            edits.invalidInput = input.invalidInput;
            return edits;
        }
        case EditorItemIdentifier::notes: {
            if (input.value.typeId() != QMetaType::QString) {
                return unsupported();
            }
            if (input.value.toString() == m_custodyEvent.notes) {
                return edits;
            }
            const QString notes = CustodyEvent::sanitizedNotes(input.value.toString());
            effective.notes = notes.left(maximumNotesLength);
            // For example, typed notes that sanitize to maximumNotesLength + 1 characters are cut
            // to the limit and flagged invalid, which makes canSaveChanges false and
            // needsCloseQuestion true.
            edits.invalidInput = notes.size() > maximumNotesLength;
            return edits;
        }
        case EditorItemIdentifier::urlText: {
            if (input.value.typeId() != QMetaType::QString) {
                return unsupported();
            }
            if (input.value.toString() != m_custodyEvent.urlString) {
                effective.urlString = CustodyEvent::sanitizedURLString(input.value.toString());
            }
            return edits;
        }
        default:
            LOG_WARNING_IN(kFile,
                           u"No effective value calculation for: "_s + rawValue(input.identifier),
                           u"firstResponderEdits()"_s);
            return std::nullopt;
    }
}

void CustodyEventEditorModel::setPendingInput(const std::optional<EditorPendingInput>& input) {
    // Buttons are updated because canSaveChanges and needsCloseQuestion read the pending input.
    m_pendingInput = input;
    emit buttonsChanged();
}

// --- Saving

bool CustodyEventEditorModel::canSaveChanges() const {
    // Checks run in order: the event must be owned, the store not locked, the pending input valid
    // and the effective event valid. A new event without a managed object ID is then saveable, and
    // a stored one only if its content differs from the unedited copy.
    if (m_custodyEvent.accessLevel != RecordAccessLevel::owned) {
        return false;
    }
    if (m_services.store->userInitiatedContentChangesLockDate()) {
        return false;
    }
    const std::optional<FirstResponderEdits> edits = firstResponderEdits();
    if (edits && edits->invalidInput) {
        return false;
    }
    const CustodyEvent& tested = edits ? edits->effectiveCustodyEvent : m_custodyEvent;
    if (!tested.isValid()) {
        return false;
    }
    if (!tested.managedObjectID) {
        return true;
    }
    return !tested.hasSameContent(m_uneditedCustodyEvent);
}

CustodyEventEditorModel::SaveResult CustodyEventEditorModel::save() {
    endEditing();
    // After ending editing, canSaveChanges is checked again together with the current event
    // itself, since canSaveChanges may have judged the pending input's event.
    if (!canSaveChanges() || !m_custodyEvent.isValid()) {
        return SaveResult::notAllowed;
    }
    // The editor does not react to its own save.
    stopObservingStore();
    if (!m_services.store->updateOrInsertEvent(m_custodyEvent, true, 0)) {
        // Nothing was stored: keep the edits and follow the store again.
        startObservingStore();
        LOG_ERROR_IN(kFile, u"Unable to save event"_s, u"handleSaveChangesButtonPress(_:)"_s);
        m_services.beep();
        emit saveFailed();
        emit buttonsChanged();
        return SaveResult::failed;
    }
    // Last used values are updated only after the store write succeeded.
    LastUsedValues lastUsed = LastUsedValues::load(m_services.settings);
    lastUsed.update(m_custodyEvent, m_uneditedCustodyEvent, m_designatedPersons);
    m_services.settings.setCodableValue(lastUsed, LastUsedValues::userDefaultsKey());

    // A save counts as rich when the event has blob items or best interest tags, and only then is
    // a review prompt considered three seconds later. The callback captures copies of the
    // requester pointer, settings and counter rather than the model.
    const bool isRich =
        (m_custodyEvent.blobContainer && !m_custodyEvent.blobContainer->items.empty()) ||
        !m_custodyEvent.bestInterestTags.empty();
    beginResettingContent();
    emit dismissModalsRequested();
    emit closeRequested();
    endResettingContent();
    if (isRich) {
        StoreReviewRequester* requester = m_services.reviewRequester;
        const SettingsStore settings = m_services.settings;
        const AppRatingSettings::EventCounter counter = m_services.eventCounter;
        foundation::MainQueue::asyncAfter(3.0, [requester, settings, counter] {
            using Type = AppRatingSettings::InteractionType;
            if (!AppRatingSettings::shouldPromptForRating(Type::requestStoreReview, counter,
                                                          settings)) {
                return;
            }
            if (requester) {
                requester->requestReview();
            }
            AppRatingSettings::recordInteraction(Type::requestStoreReview, settings);
        });
    }
    return SaveResult::saved;
}

bool CustodyEventEditorModel::needsCloseQuestion() const {
    // No question is asked once the unedited copy changed in the store, or for events that are not
    // owned.
    if (m_uneditedHasChanged || m_custodyEvent.accessLevel != RecordAccessLevel::owned) {
        return false;
    }
    const std::optional<FirstResponderEdits> edits = firstResponderEdits();
    if (edits && edits->invalidInput) {
        // Text that cannot be stored as it stands is still the user's work.
        return true;
    }
    const CustodyEvent& effective = edits ? edits->effectiveCustodyEvent : m_custodyEvent;
    return !effective.hasSameContent(m_uneditedCustodyEvent);
}

void CustodyEventEditorModel::windowWillClose() {
    // Stops following the store, withdraws the modified-event publication and removes the
    // temporary and preview files.
    stopObservingStore();
    m_services.removeModifiedCustodyEvent(m_custodyEvent);
    removeTemporaryActivityItemFiles();
    removePreviewFiles();
}

// --- Last modified

std::optional<foundation::Date> CustodyEventEditorModel::lastModifiedDate() const {
    // For a virtual spot, the date comes from the recurrence event. Null is returned when there is
    // no date, the event has never been stored, or the effective event, pending typing included,
    // differs from the unedited copy.
    std::optional<foundation::Date> date;
    if (m_uneditedCustodyEvent.status == CustodyEventStatus::virtualSpot) {
        if (m_recurrenceEvent) {
            date = m_recurrenceEvent->lastManagedObjectModificationDate;
        }
    } else {
        date = m_uneditedCustodyEvent.lastManagedObjectModificationDate;
    }
    if (!date || !m_custodyEvent.managedObjectID) {
        return std::nullopt;
    }
    const std::optional<FirstResponderEdits> edits = firstResponderEdits();
    const CustodyEvent& effective = edits ? edits->effectiveCustodyEvent : m_custodyEvent;
    if (!effective.hasSameContent(m_uneditedCustodyEvent)) {
        return std::nullopt;
    }
    return date;
}
