/*
 * Holds one person being edited against a store, keeping two copies: the person as opened or last
 * reset (m_unmodifiedCustodyPerson) and the working copy every edit changes. Nick, name and colour
 * edits go through changePerson as undo commands; portrait edits change the working copy directly.
 * The commits check the rules and stop observing the store, then write through it, then close or
 * restore observing on failure. open must be called before the store is followed; the store's
 * change notification can then refetch, reset or close the session.
 */
#include "app/people/PersonEditorSession.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"
#include "platform/foundation/NotificationCenter.h"

#include <QUndoCommand>

// One undo step holding full copies of the person before and after, so undo and redo replace the
// whole working copy rather than a single field.
class PersonEditorSession::ChangePersonCommand : public QUndoCommand {
public:
    ChangePersonCommand(PersonEditorSession* session, CustodyPerson from, CustodyPerson to,
                        const QString& actionName)
        : QUndoCommand(localized(actionName)),
          m_session(session),
          m_from(std::move(from)),
          m_to(std::move(to)) {}

    // The change itself is made by changePerson; only later redos apply it.
    void redo() override {
        // QUndoStack::push calls redo at once, while changePerson has already set the working
        // copy, so that first call only marks the command as pushed.
        if (m_pushed) {
            m_session->applyFromUndo(m_to);
        }
        m_pushed = true;
    }
    void undo() override { m_session->applyFromUndo(m_from); }

private:
    PersonEditorSession* m_session;
    CustodyPerson m_from;
    CustodyPerson m_to;
    bool m_pushed = false;
};

PersonEditorSession::PersonEditorSession(PersonEditorStore& store, const CustodyPerson& person,
                                         bool usesPersonCloningLayout, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_unmodifiedCustodyPerson(person),
      m_custodyPerson(person),
      m_usesPersonCloningLayout(usesPersonCloningLayout) {}

PersonEditorSession::~PersonEditorSession() { stopObserving(); }

void PersonEditorSession::open() {
    // The token is taken before the fetch, so a later notification carrying this same token does
    // not fetch again.
    m_lastPersistentContentChangeToken = m_store.persistentContentChangeToken();
    fetchContent();
    startObserving();
}

void PersonEditorSession::fetchContent() {
    m_designatedPersons = m_store.persons();
    // A person never stored has no events to count, so new persons get 0 and never get the
    // hasCustodyEvents deletion cause.
    m_custodyEventsCount =
        isStoredPerson() ? m_store.custodyEventCount(m_custodyPerson) : std::int64_t(0);
}

void PersonEditorSession::startObserving() {
    // The guard keeps a second call from registering twice; failedCommit restarts observing after
    // the commits stopped it.
    if (m_observer != 0) {
        return;
    }
    m_observer = foundation::NotificationCenter::defaultCenter().addObserver(
        PersonEditorStore::didChangeNotification(),
        [this](const foundation::Notification&) { handleCloudKitStoreDidChange(); });
}

void PersonEditorSession::stopObserving() {
    if (m_observer != 0) {
        foundation::NotificationCenter::defaultCenter().removeObserver(m_observer);
        m_observer = 0;
    }
}

std::vector<CustodyPerson> PersonEditorSession::otherOwnedPersons() const {
    std::vector<CustodyPerson> result;
    for (const CustodyPerson& person : m_designatedPersons) {
        // Persons are matched by identifier, so keeping the edited person's own nick never counts
        // as a duplicate. Shared persons are skipped, so their nicks may be reused.
        if (person.accessLevel == RecordAccessLevel::owned &&
            person.identifier != m_custodyPerson.identifier) {
            result.push_back(person);
        }
    }
    return result;
}

bool PersonEditorSession::meetsNickRule(const QString& text) const {
    // Length is measured after cleaning: 12 characters pass, 13 or 0 fail. Equality with another
    // owned nick is exact.
    const QString nick = strings::singleLineSanitized(text);
    const qsizetype length = strings::characterCount(nick);
    if (length < 1 || length > maximumNickLength) {
        return false;
    }
    for (const CustodyPerson& other : otherOwnedPersons()) {
        if (other.nick == nick) {
            return false;
        }
    }
    return true;
}

// Static because a name has no uniqueness rule, only the 1 to 72 length.
bool PersonEditorSession::meetsNameRule(const QString& text) {
    const qsizetype length = strings::characterCount(strings::singleLineSanitized(text));
    return length >= 1 && length <= maximumNameLength;
}

bool PersonEditorSession::hasValidInput(const QString& nickText, const QString& nameText) const {
    // A store refusing changes disables the done button whatever the texts are.
    if (m_store.refusesUserChanges()) {
        return false;
    }
    return meetsNickRule(nickText) && meetsNameRule(nameText);
}

QList<PersonEditorSession::DeletionDisabledCause> PersonEditorSession::deletionDisabledCauses()
    const {
    // Every cause that applies is listed; an empty list means deletion is allowed. A new person in
    // a refusing store gives two causes.
    QList<DeletionDisabledCause> causes;
    if (m_store.refusesUserChanges()) {
        causes << DeletionDisabledCause::noPersistentStoreChangesPermited;
    }
    if (!isStoredPerson()) {
        causes << DeletionDisabledCause::isNewPerson;
    }
    if (m_custodyEventsCount >= 1) {
        causes << DeletionDisabledCause::hasCustodyEvents;
    }
    return causes;
}

void PersonEditorSession::changePerson(const CustodyPerson& from, const CustodyPerson& to,
                                       const QString& actionName, bool updateContent) {
    // Pushing first lets the command capture from and to; its first redo changes nothing, then the
    // assignment applies the change.
    m_undoStack.push(new ChangePersonCommand(this, from, to, actionName));
    m_custodyPerson = to;
    // changeText and changeColor pass false, so those edits refresh only the buttons.
    if (updateContent) {
        emit contentNeedsUpdate();
    }
    emit enablementNeedsRefresh();
}

void PersonEditorSession::applyFromUndo(const CustodyPerson& person) {
    // A counter rather than a flag, so isUndoingOrRedoing stays true if an emitted signal leads to
    // a nested undo.
    ++m_applyingUndo;
    m_custodyPerson = person;
    emit contentNeedsUpdate();
    emit enablementNeedsRefresh();
    --m_applyingUndo;
}

void PersonEditorSession::changeText(QString CustodyPerson::*field, const QString& text,
                                     const QString& actionName) {
    const QString sanitized = strings::singleLineSanitized(text);
    // Comparing the cleaned text means input that cleans to the current value pushes no undo step.
    if (sanitized == m_custodyPerson.*field) {
        return;
    }
    CustodyPerson changed = m_custodyPerson;
    changed.*field = sanitized;
    changePerson(m_custodyPerson, changed, actionName, false);
}

void PersonEditorSession::changeNick(const QString& text) {
    changeText(&CustodyPerson::nick, text, QStringLiteral("CHANGE NICK"));
}

void PersonEditorSession::changeName(const QString& text) {
    changeText(&CustodyPerson::name, text, QStringLiteral("CHANGE NAME"));
}

void PersonEditorSession::changeColor(const ColorEncoded& color) {
    // Colours are compared by raw value; an equal one adds no undo step.
    if (color.rawValue() == m_custodyPerson.colorEncoded.rawValue()) {
        return;
    }
    CustodyPerson changed = m_custodyPerson;
    changed.colorEncoded = color;
    changePerson(m_custodyPerson, changed, QStringLiteral("CHANGE COLOR"), false);
}

void PersonEditorSession::resetContent(const CustodyPerson& person) {
    // Raised around the signals so the sheet can tell its control updates come from a reset. The
    // undo history is cleared because its steps hold copies of the earlier person.
    ++isResettingContent;
    emit aboutToResetContent();
    m_undoStack.clear();
    m_unmodifiedCustodyPerson = person;
    m_custodyPerson = person;
    emit contentNeedsUpdate();
    --isResettingContent;
}

bool PersonEditorSession::commitAddPhotos(const QList<QImage>& images, qreal devicePixelRatio) {
    static const QString function = QStringLiteral("commitAddPhotos(_:)");
    std::optional<BlobItem> portrait;
    // Only the first image is used; any others are ignored.
    if (!images.isEmpty()) {
        portrait = portraitPhotoItem(images.first(), devicePixelRatio);
    }
    if (!portrait) {
        LOG_ERROR(QStringLiteral("Error geting image blobItem"), function);
        return false;
    }
    // Not pushed on the undo stack, so undo never reverts a portrait change.
    m_custodyPerson.blobContainer = replacingPortraits(m_custodyPerson.blobContainer, portrait);
    emit contentNeedsUpdate();
    emit enablementNeedsRefresh();
    return true;
}

void PersonEditorSession::commitDeletePhotos() {
    m_custodyPerson.blobContainer = replacingPortraits(m_custodyPerson.blobContainer, std::nullopt);
    emit contentNeedsUpdate();
    emit enablementNeedsRefresh();
}

PersonEditorSession::CommitOutcome PersonEditorSession::commitPersonUpdate() {
    static const QString function = QStringLiteral("commitPersonUpdate()");
    // These refusals return before observing stops, so a refused commit leaves the session
    // following the store.
    if (m_store.refusesUserChanges() || !meetsNickRule(m_custodyPerson.nick) ||
        !meetsNameRule(m_custodyPerson.name)) {
        return CommitOutcome::refused;
    }
    if (m_custodyPerson.accessLevel != RecordAccessLevel::owned) {
        LOG_ERROR(QStringLiteral("Attempt to edit unowned person"), function);
        return CommitOutcome::refused;
    }
    // The editor's own save must not reset it.
    stopObserving();
    // An unchanged stored person closes without a write; a new person is always written.
    if (isStoredPerson() && m_custodyPerson.hasEqualEditableProperties(m_unmodifiedCustodyPerson)) {
        emit closeRequested();
        return CommitOutcome::unchanged;
    }
    // The store gets the opened copy only for a stored person and nullopt for a new one.
    const std::optional<CustodyPerson> unmodified =
        isStoredPerson() ? std::optional<CustodyPerson>(m_unmodifiedCustodyPerson) : std::nullopt;
    if (!m_store.updateOrInsertPerson(m_custodyPerson, unmodified)) {
        LOG_ERROR(QStringLiteral("Unable to save person"), function);
        return failedCommit(Failure::saveFailed);
    }
    m_lastFailure = Failure::none;
    emit closeRequested();
    return CommitOutcome::written;
}

PersonEditorSession::CommitOutcome PersonEditorSession::failedCommit(Failure failure) {
    m_lastFailure = failure;
    // Restarts the observing the commit stopped, so the sheet again follows other changes while
    // the user retries.
    startObserving();
    emit enablementNeedsRefresh();
    return CommitOutcome::failed;
}

PersonEditorSession::CommitOutcome PersonEditorSession::commitPersonDeletion() {
    static const QString function = QStringLiteral("commitPersonDeletion()");
    if (!deletionDisabledCauses().isEmpty()) {
        LOG_ERROR(QStringLiteral("Deletion disabled"), function);
        return CommitOutcome::refused;
    }
    if (m_custodyPerson.accessLevel != RecordAccessLevel::owned) {
        LOG_ERROR(QStringLiteral("Attempt to delete unowned person"), function);
        return CommitOutcome::refused;
    }
    stopObserving();
    // The opened copy is deleted, not the working copy, so unsaved edits play no part in finding
    // the record.
    if (!m_store.deletePerson(m_unmodifiedCustodyPerson)) {
        LOG_ERROR(QStringLiteral("Unable to delete person"), function);
        return failedCommit(Failure::deletionFailed);
    }
    m_lastFailure = Failure::none;
    emit closeRequested();
    return CommitOutcome::written;
}

void PersonEditorSession::handleCloudKitStoreDidChange() {
    const QString token = m_store.persistentContentChangeToken();
    // An unchanged token or a refusing store only refreshes the buttons. A refusing store's token
    // is not taken, so the next notification compares against the older one.
    if (token == m_lastPersistentContentChangeToken || m_store.refusesUserChanges()) {
        emit enablementNeedsRefresh();
        return;
    }
    m_lastPersistentContentChangeToken = token;
    fetchContent();
    // A new person cannot be removed or changed elsewhere, so only stored persons are looked up.
    if (isStoredPerson()) {
        const auto found =
            std::find_if(m_designatedPersons.cbegin(), m_designatedPersons.cend(),
                         [this](const CustodyPerson& person) {
                             return person.identifier == m_unmodifiedCustodyPerson.identifier;
                         });
        // The person was deleted elsewhere; observing stops before closing so no further
        // notification reaches the closing sheet.
        if (found == m_designatedPersons.cend()) {
            stopObserving();
            emit closeRequested();
            return;
        }
        // Only a change made elsewhere to the stored person drops the user's edits and undo
        // history; otherwise the edits survive the refetch.
        if (!found->hasEqualEditableProperties(m_unmodifiedCustodyPerson)) {
            resetContent(*found);
        }
    }
    emit contentNeedsUpdate();
    emit enablementNeedsRefresh();
}
