#pragma once

// The person editor's logic, without a window: the person as it was opened
// and as it is edited, the input rules, the undoable changes of nick, name
// and colour, the portrait changes (not undoable), the reasons deletion is
// refused, the two writes, and following the store while the sheet is open.
//
// The sheet (CustodyPersonViewController) shows what the session holds and
// reports the user's input to it; the session tells the sheet when to
// rewrite its controls, refresh its buttons, drop its running dialogs or
// close.
//
// Rules: a nick has 1 to 12 characters after single-line cleaning and is
// not the nick of another owned person; a name has 1 to 72; nothing is
// saved while a synchronisation pass holds the store. A write that fails
// keeps everything as the user left it and says why (lastFailure).

#include "app/people/PersonEditorStore.h"
#include "app/people/PersonPhoto.h"

#include "core/ColorEncoded.h"
#include "core/CustodyPerson.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUndoStack>

#include <cstdint>
#include <optional>
#include <vector>

class PersonEditorSession : public QObject {
    Q_OBJECT
public:
    enum class DeletionDisabledCause {
        noPersistentStoreChangesPermited,
        isNewPerson,
        hasCustodyEvents
    };
    enum class CommitOutcome {
        // Not allowed now (input, lock, ownership); nothing written.
        refused,
        // Nothing differed; nothing written.
        unchanged,
        written,
        // The store could not write; nothing written, the edits stay.
        failed
    };
    enum class Failure { none, saveFailed, deletionFailed };

    static constexpr qsizetype maximumNickLength = 12;
    static constexpr qsizetype maximumNameLength = 72;

    PersonEditorSession(PersonEditorStore& store, const CustodyPerson& person,
                        bool usesPersonCloningLayout, QObject* parent = nullptr);
    ~PersonEditorSession() override;

    // Takes the store's token, reads the persons and the event count, and
    // starts following the store.
    void open();

    const CustodyPerson& custodyPerson() const { return m_custodyPerson; }
    const CustodyPerson& unmodifiedCustodyPerson() const { return m_unmodifiedCustodyPerson; }
    bool usesPersonCloningLayout() const { return m_usesPersonCloningLayout; }
    bool isStoredPerson() const { return m_unmodifiedCustodyPerson.managedObjectID.has_value(); }
    const std::vector<CustodyPerson>& designatedPersons() const { return m_designatedPersons; }
    std::int64_t custodyEventsCount() const { return m_custodyEventsCount; }
    QUndoStack& undoStack() { return m_undoStack; }
    // An undo or redo is being applied.
    bool isUndoingOrRedoing() const { return m_applyingUndo > 0; }
    bool isObservingStore() const { return m_observer != 0; }
    Failure lastFailure() const { return m_lastFailure; }

    // Raised while the sheet rewrites its controls or closes.
    int isResettingContent = 0;

    // The owned persons other than the edited one, in list order.
    std::vector<CustodyPerson> otherOwnedPersons() const;
    // The rules on typed (uncleaned) texts.
    bool meetsNickRule(const QString& text) const;
    static bool meetsNameRule(const QString& text);
    bool refusesUserChanges() const { return m_store.refusesUserChanges(); }
    // Whether the done button may be pressed with these field texts.
    bool hasValidInput(const QString& nickText, const QString& nameText) const;
    QList<DeletionDisabledCause> deletionDisabledCauses() const;

    // The one undoable change of the edited person; the undo swaps the two
    // persons back and asks for the controls to be rewritten.
    void changePerson(const CustodyPerson& from, const CustodyPerson& to, const QString& actionName,
                      bool updateContent);
    // Each does nothing when the (cleaned) value is the current one.
    void changeNick(const QString& text);
    void changeName(const QString& text);
    void changeColor(const ColorEncoded& color);
    // Replaces both persons and clears the undo history.
    void resetContent(const CustodyPerson& person);

    // Makes the first image the portrait (replacing every earlier one);
    // false, after "Error geting image blobItem", without images or when
    // the image gives no JPEG data.
    bool commitAddPhotos(const QList<QImage>& images, qreal devicePixelRatio);
    void commitDeletePhotos();

    CommitOutcome commitPersonUpdate();
    CommitOutcome commitPersonDeletion();

    void handleCloudKitStoreDidChange();

signals:
    // The controls must show the edited person again.
    void contentNeedsUpdate();
    // The done and delete buttons must be enabled anew.
    void enablementNeedsRefresh();
    // Before a reset: running dialogs end and editing ends.
    void aboutToResetContent();
    // The sheet must close (after a write, or the person is gone).
    void closeRequested();

private:
    class ChangePersonCommand;
    void fetchContent();
    void startObserving();
    void stopObserving();
    void applyFromUndo(const CustodyPerson& person);
    // After a write the store refused: keeps the failure, watches the store
    // again and asks for the buttons to be enabled anew.
    CommitOutcome failedCommit(Failure failure);
    // Changes one text of the person to the text on one line.
    void changeText(QString CustodyPerson::*field, const QString& text, const QString& actionName);

    PersonEditorStore& m_store;
    CustodyPerson m_unmodifiedCustodyPerson;
    CustodyPerson m_custodyPerson;
    bool m_usesPersonCloningLayout = false;
    std::optional<QString> m_lastPersistentContentChangeToken;
    std::vector<CustodyPerson> m_designatedPersons;
    std::int64_t m_custodyEventsCount = 0;
    QUndoStack m_undoStack;
    int m_applyingUndo = 0;
    std::uint64_t m_observer = 0;
    Failure m_lastFailure = Failure::none;
};
