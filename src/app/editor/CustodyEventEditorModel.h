#pragma once

// The event editor without its window: one custody event as edited, the
// stored copy it is compared with, the series source and the persons; the
// row list, the advice lines, every row's commit with undo, saving,
// deleting, the reimbursement, export files and attachments. The window
// (CustodyEventViewController) shows `rows()` through `present(row)` and
// passes what the user does back here; everything here runs headless on the
// main thread.
//
// Undo: every change goes through changeEvent, which applies it and pushes
// one named step on `undoStack()`; the pushed step skips its first redo.
// While the stack undoes or redoes, or while `isResettingContent` is above
// zero, the commits change nothing and answer the proposed value. Every undo
// and redo asks for a full rebuild of the rows.
//
// Pending typing: the window reports the focused row's typed value with
// setPendingInput (title, dates, amounts, repeat-until, notes, link) so that
// canSaveChanges, the close question and the last-modified line follow the
// typing before the row is left. Before the model reads or writes the whole
// record (save, delete, menu actions) it emits endEditingRequested(); the
// window then makes the focused row commit, synchronously.

#include "app/editor/CustodyEventEditorStore.h"
#include "app/editor/EditorItemIdentifier.h"
#include "app/editor/EditorRowPresentation.h"

#include "app/common/AppRatingSettings.h"
#include "app/common/ShellInterfaces.h"

#include "core/BlobItem.h"
#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"
#include "core/LastUsedValues.h"
#include "core/SettingsStore.h"

#include "ui/GenericTableItem.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// One advice line above the rows.
struct EditorAdvice {
    enum class Style { critical, informative };
    Style style;
    QString title;
    bool operator==(const EditorAdvice&) const = default;
};

// What the table refreshes after a change.
struct EditorRefreshMode {
    enum class Kind { none, reloadContent, reconfigureAll, reconfigure, reconfigureAllExcept };
    Kind kind = Kind::none;
    QStringList identifiers;
    static EditorRefreshMode none() { return {Kind::none, {}}; }
    static EditorRefreshMode reloadContent() { return {Kind::reloadContent, {}}; }
    static EditorRefreshMode reconfigureAll() { return {Kind::reconfigureAll, {}}; }
    bool operator==(const EditorRefreshMode&) const = default;
};

// The typed value of the focused row, reported by the window.
struct EditorPendingInput {
    EditorItemIdentifier identifier = EditorItemIdentifier::title;
    // QString (title, notes, link), foundation::Date (dates, repeat-until)
    // or foundation::Decimal (amounts).
    QVariant value;
    // The row's own judgement that the text does not parse (dates, amounts).
    bool invalidInput = false;
};

// The event as it would be if the focused row committed now.
struct FirstResponderEdits {
    bool invalidInput = false;
    CustodyEvent effectiveCustodyEvent;
};

enum class AddReimbursementAvailability { unavailable, disabled, enabled };

// A confirmation alert for deleting: the message, its informative text and
// the buttons in order (the last one cancels).
struct DeletionAlert {
    int style = 0;
    QString message;
    QString informativeText;
    QStringList buttonTitles;
};

// What the export hands to the share service.
struct EditorExportData {
    QString text;
    std::vector<QImage> images;
    // Written into this editor's export folder.
    std::vector<QString> files;
};

// A file name for an attachment written to disk: the name when it is one
// path component (not "." or ".."), else the fallback; cut to 255 bytes on a
// character boundary, keeping its extension.
QString editorFileName(const QString& name, const QString& fallback);

// A date as the date rows show it (short date and time, or medium date).
QString editorDateText(foundation::Date date, EditorDateStyle style);

class CustodyEventEditorModel : public QObject {
    Q_OBJECT
public:
    using StartupOption = CustodyEventPresenter::StartupOption;

    struct Services {
        CustodyEventEditorStore* store = nullptr;
        SettingsStore settings = SettingsStore::standard();
        std::function<void()> beep;
        // Told of unsaved edits (the user actions coordinator by default).
        std::function<void(const CustodyEvent&)> setModifiedCustodyEvent;
        std::function<void(const CustodyEvent&)> removeModifiedCustodyEvent;
        // Asked after a rich event was saved, 3 s later, when the rating
        // rule allows it.
        StoreReviewRequester* reviewRequester = nullptr;
        AppRatingSettings::EventCounter eventCounter = AppRatingSettings::storedEventCount;
        // Asked when an alert rule other than none is chosen (Linux needs
        // no permission; the count shows in tests).
        std::function<void()> requestNotificationAuthorization;
        // Opens an event's link (UserLinkOpener in the application).
        UrlOpener* linkOpener = nullptr;
    };

    // None, with "Error in CustodyEventViewControler.init: No blobContainer"
    // or "... No uneditedEvent" printed, when the event cannot be edited.
    static std::unique_ptr<CustodyEventEditorModel> create(const CustodyEvent& event,
                                                           QList<StartupOption> startupOptions,
                                                           Services services);
    ~CustodyEventEditorModel() override;

    // Takes the store's token, reads the persons and the series source and
    // starts following the store. Call once, before the first rows().
    void load();

    // --- State
    const CustodyEvent& custodyEvent() const { return m_custodyEvent; }
    const CustodyEvent& uneditedCustodyEvent() const { return m_uneditedCustodyEvent; }
    const std::optional<CustodyEvent>& recurrenceEvent() const { return m_recurrenceEvent; }
    // Each person once: a person's own record wins over a shared copy of it.
    const std::vector<CustodyPerson>& designatedPersons() const { return m_designatedPersons; }
    bool uneditedHasChanged() const { return m_uneditedHasChanged; }
    const QList<StartupOption>& startupOptions() const { return m_startupOptions; }
    QString windowTitle() const { return m_custodyEvent.title; }
    const QString& temporaryActivityItemsSubdirectory() const { return m_exportSubdirectory; }

    // --- Shared rules
    bool isEventEditable() const;
    bool isDateEditable(CustodyDateType dateType) const;
    std::vector<CustodyEventStatus> statusSegments() const;
    std::optional<CustodyPerson> caregiverPerson() const;
    std::vector<CustodyPerson> beneficiaryPersons() const;
    std::vector<CustodyPerson> beneficiaryPersons(const std::vector<CustodyPerson>& persons) const;
    bool isLastOccurrence() const;
    bool isOrphanedOccurrence() const;
    bool canAddBeneficiary() const;
    // The persons whose type suits the event type, in list order.
    std::vector<CustodyPerson> eligibleBeneficiaries() const;

    // --- Rows and advice
    std::vector<GenericTableItemPtr> newTableItems() const;
    std::vector<EditorAdvice> newAdviceItems() const;
    EditorRowPresentation present(const GenericTableItem& item) const;

    // The menus of the pop-up rows; their items call back into the model.
    MenuModel caregiverMenu() const;
    std::optional<qsizetype> selectedCaregiverMenuItem(const MenuModel& menu) const;
    MenuModel addBeneficiaryMenu() const;
    MenuModel replaceBeneficiaryMenu(const CustodyPerson& beneficiary) const;
    MenuModel attachmentSourceMenu(BlobItem::Purpose purpose) const;
    // The dates a date row offers.
    std::vector<foundation::Date> proposedDates(CustodyDateType dateType) const;

    // --- Places
    // The location row of a date type (none or one): care events have all
    // four, expenses and memos their two start dates, calls none; a shared
    // event only those that hold a place.
    std::vector<GenericTableItemPtr> locationTableItems(CustodyDateType dateType) const;
    // The places the picker offers under "LAST USED": the edited event's
    // places, then the series source's, then the remembered ones, as
    // user-specified places without near-duplicates.
    std::vector<CustodyLocation> alternativeLocations() const;
    // Stores a picked place ("CHANGE LOCATION"); a planned date stores it as
    // user-specified. Every call is one undo step, even for the same place.
    // Refused, with "Editing not allowed", for an event not owned.
    void changeLocation(CustodyDateType dateType, const CustodyLocation& location);

    // --- Commits: a value in, the value to show out
    QString commitTitle(const QString& text);
    foundation::Decimal commitAmount(EditorItemIdentifier row, const foundation::Decimal& amount);
    foundation::Date commitDate(EditorItemIdentifier row, foundation::Date date);
    double commitDuration(EditorItemIdentifier row, double seconds);
    QString commitNotes(const QString& text);
    QString commitURLText(const QString& text);
    // Check-box rows: 1 on, 0 off, -1 mixed; the state to show afterwards.
    int commitCheckbox(const GenericTableItem& item, int state);
    // The same for a cell: its own item identifier decides the row; the
    // week-of-month rows read their position from the cell's row item, which
    // is null when the cell has no row in the list ("No item", mixed).
    int commitCheckbox(const std::optional<QString>& itemIdentifier,
                       const GenericTableItem* rowItem, int state);
    void commitStatusSegment(int segment);
    void commitBestInterestTags(const std::vector<BestInterestTag>& tags);
    // Dispatches by the item's identifier to the commits above; answers the
    // value to show (the given one when nothing was committed).
    QVariant commit(const GenericTableItem& item, const QVariant& value);

    // The undoable changes the menus and commits end in.
    void changeCaregiver(const CustodyPerson& person);
    void removeCaregiver();
    void addBeneficiary(const CustodyPerson& person);
    void removeBeneficiary(const CustodyPerson& person);
    void changeBeneficiary(const CustodyPerson& from, const CustodyPerson& to);
    void changeAlertRule(const AlertRule& rule);
    void changeDefaultAlertRule(const AlertRule& rule);
    void changeRecurrenceUnit(CustodyRecurrenceRule::RuleUnit unit);
    void changeRecurrenceStep(int step);
    void changeFirstWeekday(int weekday);
    void updateWeekOfMonth(CustodyRecurrenceRule::WeekPosition position, bool isIncluded);
    void changeStatus(CustodyEventStatus status);
    void changeDuration(bool isPlanned, double seconds);
    void changeRecurrenceRule(const CustodyRecurrenceRule& rule,
                              const EditorRefreshMode& refreshMode);
    // The set-up of an amount row (the fallback set-up, with a line, for
    // another row).
    EditorAmountConfiguration amountConfiguration(EditorItemIdentifier row) const;

    // --- Typing and saving
    void setPendingInput(const std::optional<EditorPendingInput>& input);
    const std::optional<EditorPendingInput>& pendingInput() const { return m_pendingInput; }
    std::optional<FirstResponderEdits> firstResponderEdits() const;
    bool canSaveChanges() const;
    enum class SaveResult { notAllowed, saved, failed };
    // Ends editing, then saves: on success the last-used values are updated,
    // closeRequested() is emitted and, for a rich event, the rating request
    // is scheduled; on failure the edits stay, saveFailed() is emitted and
    // the store is followed again.
    SaveResult save();
    // Whether closing must ask first: the edited event, or the text being
    // typed, differs from the stored event (never after uneditedHasChanged).
    bool needsCloseQuestion() const;
    // The URL text being typed, else the event's.
    QString currentlyEditedURLString() const;
    // Opens currentlyEditedURLString with the link opener.
    void openCurrentlyEditedURL();
    std::optional<foundation::Date> lastModifiedDate() const;
    // "LAST MODIFIED: [DATE]" filled in, or none.
    std::optional<QString> lastModifiedText() const;

    // --- Deleting
    int deletionDialogStyle() const;
    std::optional<QString> deletionDialogMessage(int style) const;
    // None, with "Deletion not permitted" or "No dialog message" logged,
    // when no alert may be shown.
    std::optional<DeletionAlert> deletionAlert() const;
    enum class DeletionResult { deleted, styleChanged, failed };
    // The answer of the alert: the button index (the last cancels).
    std::optional<DeletionResult> answerDeletionAlert(const DeletionAlert& alert, int buttonIndex);
    DeletionResult commitEventDeletion(int style, bool delimitSourceRecurrenceRule);

    // --- Tools
    AddReimbursementAvailability addReimbursementAvailability() const;
    CustodyEvent newReimbursementCustodyEvent() const;
    CustodyEvent duplicatedCustodyEvent() const;
    // The stored series source with its attachments; none with "No
    // recurrenceEvent" logged.
    std::optional<CustodyEvent> storedRecurrenceEvent() const;

    // --- Export
    EditorExportData exportData();
    // Writes the attachment into a new folder of this editor's export folder;
    // none when it cannot (the name is no single path component, say).
    std::optional<QString> saveTemporaryActivityItemFile(const BlobItem& item);
    void removeTemporaryActivityItemFiles();

    // --- Attachments
    // Largest file read from disk; bigger files are refused with a line and a beep.
    static constexpr qint64 maximumReadFileSize = 64 * 1024 * 1024;
    static constexpr double maximumPhotoSide = 640.0;
    void addPhotos(const std::vector<QImage>& images);
    // Reads the picture files one after another off the main thread, each
    // scaled while reading to fit the photo side, and adds the pictures in
    // one step when all are read (photoFilesRead). Refused files beep, log a
    // line and are named in attachmentsRefused.
    void addPhotoFiles(const QStringList& paths);
    bool isReadingPhotoFiles() const { return m_photoFileReads > 0; }
    void addDocuments(const std::vector<BlobItem>& items);
    void addDocumentFiles(const QStringList& paths);
    void removeBlobItem(const BlobItem& item);
    std::vector<BlobItem> previewBlobItems() const;
    // The preview file of the item: one folder per item under
    // "PreviewControllerItems"; none when it cannot be written.
    std::optional<QString> previewFile(const BlobItem& item);
    void removePreviewFiles();

    // Notes are cut to this many characters.
    static constexpr qsizetype maximumNotesLength = 18000;
    // An amount as the event stores it: rounded half to even to two places.
    static foundation::Decimal storedAmount(const foundation::Decimal& amount);

    // --- Undo and resetting
    QUndoStack* undoStack() const { return m_undoStack.get(); }
    bool isUndoingOrRedoing() const { return m_isUndoingOrRedoing; }
    int isResettingContent() const { return m_isResettingContent; }
    void beginResettingContent() { ++m_isResettingContent; }
    void endResettingContent() { --m_isResettingContent; }

    // The one undoable change operation.
    void changeEvent(const CustodyEvent& from, const CustodyEvent& to, const QString& actionName,
                     const EditorRefreshMode& refreshMode);

    // Called when the window closes: forgets the unsaved edits, removes the
    // export folder, stops following the store.
    void windowWillClose();

signals:
    // The table refreshes as the mode says (also the advice lines, except for none).
    void refreshRequested(const EditorRefreshMode& mode);
    // Save, Delete and the tools menu may have changed enablement.
    void buttonsChanged();
    void windowTitleChanged(const QString& title);
    // The window closes (saved, deleted, removed elsewhere); no question.
    void closeRequested();
    // The window makes its focused row commit now.
    void endEditingRequested();
    // Open modals of the window (alerts, file dialogs, preview) are ended.
    void dismissModalsRequested();
    void scrollToRowRequested(const QString& itemIdentifier);
    // A save failed: the window shows "UNABLE TO SAVE EVENT" and stays.
    void saveFailed();
    // A deletion failed: the window stays open.
    void deletionFailed();
    // The add rows' menus: choose files (an open dialog) or read the clipboard
    // for photos (purpose image) or PDF documents (purpose document).
    void chooseAttachmentFilesRequested(BlobItem::Purpose purpose);
    void pasteAttachmentsRequested(BlobItem::Purpose purpose);
    // Chosen files were refused: one sentence per file, naming it and why.
    void attachmentsRefused(const QStringList& reasons);
    // The files of an addPhotoFiles call are read (and what could be, added).
    void photoFilesRead();

private:
    CustodyEventEditorModel(const CustodyEvent& event, const CustodyEvent& unedited,
                            QList<StartupOption> startupOptions, Services services);

    friend class EditorChangeCommand;
    void applyChange(const CustodyEvent& event, const QString& actionName,
                     const EditorRefreshMode& refreshMode);
    void handleStoreDidChange();
    void reloadRelatedRecords();
    void startObservingStore();
    void stopObservingStore();
    void endEditing();
    bool commitsAreIgnored() const;
    // A row's commit ends its pending input.
    void finishPendingInput(EditorItemIdentifier identifier);
    // Copies the event, edits and aligns the copy and installs it as one
    // undo step, unless the copy equals the event.
    void changeEventWith(const std::function<void(CustodyEvent&)>& edit, const QString& actionName,
                         const EditorRefreshMode& refreshMode);
    // The commit of a text row into the event's field: the text cleaned,
    // stored under the action name's key; answers the field afterwards.
    QString commitText(EditorItemIdentifier row, const QString& text, QString CustodyEvent::*field,
                       const std::function<QString(const QString&)>& clean,
                       const QString& actionKey, const EditorRefreshMode& refreshMode);
    // Ends editing and changes the recurrence rule by the edit, normalised.
    void editRecurrenceRule(const std::function<void(CustodyRecurrenceRule&)>& edit,
                            const EditorRefreshMode& refreshMode);
    void setCaregiver(const QString& identifier);
    void editBeneficiaries(const std::function<void(CustodyEvent&)>& edit);
    void changeAlertRules(std::vector<AlertRule> CustodyEvent::*rules, const AlertRule& rule);
    MenuItem personMenuItem(const CustodyPerson& person, const QString& action,
                            MenuItem::Handler handler) const;

    Services m_services;
    QList<StartupOption> m_startupOptions;
    CustodyEvent m_custodyEvent;
    CustodyEvent m_uneditedCustodyEvent;
    std::optional<CustodyEvent> m_recurrenceEvent;
    std::vector<CustodyPerson> m_designatedPersons;
    std::map<QString, std::vector<CustodyPerson>> m_primaryPersonsBySharingUserName;
    bool m_uneditedHasChanged = false;
    std::optional<QString> m_lastPersistentContentChangeToken;
    std::optional<EditorPendingInput> m_pendingInput;
    std::unique_ptr<QUndoStack> m_undoStack;
    bool m_isUndoingOrRedoing = false;
    int m_isResettingContent = 0;
    std::optional<std::uint64_t> m_storeObserver;
    QString m_exportSubdirectory;
    int m_photoFileReads = 0;

    // What the date rows' proposals read of the store: the start and end
    // times of a day's events, by day, and the series' edited occurrences.
    // Every rebuild of the rows configures each date row again, so the
    // reads are kept until the store posts a change, its change token moves
    // or the series is read again.
    struct ProposalReads {
        QString token;
        std::map<std::pair<double, double>, std::vector<foundation::Date>> dayDates;
        std::optional<std::vector<CustodyEvent>> editedOccurrences;
    };
    mutable std::optional<ProposalReads> m_proposalReads;
    ProposalReads& proposalReads() const;
};
