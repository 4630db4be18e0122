#include "app/editor/CustodyEventEditorModel.h"

#include <QUuid>

CustodyEventEditorModel::CustodyEventEditorModel(const CustodyEvent& event,
                                                 const CustodyEvent& unedited,
                                                 QList<StartupOption> startupOptions,
                                                 Services services)
    : m_services(std::move(services)),
      m_startupOptions(std::move(startupOptions)),
      m_custodyEvent(event),
      m_uneditedCustodyEvent(unedited),
      m_undoStack(std::make_unique<QUndoStack>()),
      m_exportSubdirectory(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) {}

CustodyEventEditorModel::~CustodyEventEditorModel() = default;

std::unique_ptr<CustodyEventEditorModel> CustodyEventEditorModel::create(
    const CustodyEvent& event, QList<StartupOption> startupOptions, Services services) {
    return std::unique_ptr<CustodyEventEditorModel>(
        new CustodyEventEditorModel(event, event, std::move(startupOptions), std::move(services)));
}

void CustodyEventEditorModel::load() {}
bool CustodyEventEditorModel::isEventEditable() const {
    return m_custodyEvent.accessLevel == RecordAccessLevel::owned;
}
bool CustodyEventEditorModel::isDateEditable(CustodyDateType) const { return false; }
std::vector<CustodyEventStatus> CustodyEventEditorModel::statusSegments() const { return {}; }
std::optional<CustodyPerson> CustodyEventEditorModel::caregiverPerson() const { return {}; }
std::vector<CustodyPerson> CustodyEventEditorModel::beneficiaryPersons() const { return {}; }
std::vector<CustodyPerson> CustodyEventEditorModel::beneficiaryPersons(
    const std::vector<CustodyPerson>&) const {
    return {};
}
bool CustodyEventEditorModel::isLastOccurrence() const { return false; }
bool CustodyEventEditorModel::isOrphanedOccurrence() const { return false; }
bool CustodyEventEditorModel::canAddBeneficiary() const { return false; }
std::vector<GenericTableItemPtr> CustodyEventEditorModel::newTableItems() const { return {}; }
std::vector<EditorAdvice> CustodyEventEditorModel::newAdviceItems() const { return {}; }
EditorRowPresentation CustodyEventEditorModel::present(const GenericTableItem&) const { return {}; }
QString CustodyEventEditorModel::commitTitle(const QString& text) { return text; }
foundation::Decimal CustodyEventEditorModel::commitAmount(EditorItemIdentifier,
                                                          const foundation::Decimal& amount) {
    return amount;
}
foundation::Date CustodyEventEditorModel::commitDate(EditorItemIdentifier, foundation::Date date) {
    return date;
}
double CustodyEventEditorModel::commitDuration(EditorItemIdentifier, double seconds) {
    return seconds;
}
QString CustodyEventEditorModel::commitNotes(const QString& text) { return text; }
QString CustodyEventEditorModel::commitURLText(const QString& text) { return text; }
int CustodyEventEditorModel::commitCheckbox(const GenericTableItem&, int state) { return state; }
void CustodyEventEditorModel::commitStatusSegment(int) {}
void CustodyEventEditorModel::commitBestInterestTags(const std::vector<BestInterestTag>&) {}
QVariant CustodyEventEditorModel::commit(const GenericTableItem&, const QVariant& value) {
    return value;
}
void CustodyEventEditorModel::changeCaregiver(const CustodyPerson&) {}
void CustodyEventEditorModel::removeCaregiver() {}
void CustodyEventEditorModel::addBeneficiary(const CustodyPerson&) {}
void CustodyEventEditorModel::removeBeneficiary(const CustodyPerson&) {}
void CustodyEventEditorModel::changeBeneficiary(const CustodyPerson&, const CustodyPerson&) {}
void CustodyEventEditorModel::changeAlertRule(const AlertRule&) {}
void CustodyEventEditorModel::changeDefaultAlertRule(const AlertRule&) {}
void CustodyEventEditorModel::changeRecurrenceUnit(CustodyRecurrenceRule::RuleUnit) {}
void CustodyEventEditorModel::changeRecurrenceStep(int) {}
void CustodyEventEditorModel::changeFirstWeekday(int) {}
void CustodyEventEditorModel::updateWeekOfMonth(CustodyRecurrenceRule::WeekPosition, bool) {}
void CustodyEventEditorModel::changeStatus(CustodyEventStatus) {}
void CustodyEventEditorModel::setPendingInput(const std::optional<EditorPendingInput>& input) {
    m_pendingInput = input;
}
std::optional<FirstResponderEdits> CustodyEventEditorModel::firstResponderEdits() const {
    return {};
}
bool CustodyEventEditorModel::canSaveChanges() const { return false; }
CustodyEventEditorModel::SaveResult CustodyEventEditorModel::save() {
    return SaveResult::notAllowed;
}
bool CustodyEventEditorModel::needsCloseQuestion() const { return false; }
QString CustodyEventEditorModel::currentlyEditedURLString() const {
    return m_custodyEvent.urlString;
}
void CustodyEventEditorModel::openCurrentlyEditedURL() {}
std::optional<foundation::Date> CustodyEventEditorModel::lastModifiedDate() const { return {}; }
std::optional<QString> CustodyEventEditorModel::lastModifiedText() const { return {}; }
int CustodyEventEditorModel::deletionDialogStyle() const { return 0; }
std::optional<QString> CustodyEventEditorModel::deletionDialogMessage(int) const { return {}; }
std::optional<DeletionAlert> CustodyEventEditorModel::deletionAlert() const { return {}; }
std::optional<CustodyEventEditorModel::DeletionResult> CustodyEventEditorModel::answerDeletionAlert(
    const DeletionAlert&, int) {
    return {};
}
CustodyEventEditorModel::DeletionResult CustodyEventEditorModel::commitEventDeletion(int, bool) {
    return DeletionResult::failed;
}
AddReimbursementAvailability CustodyEventEditorModel::addReimbursementAvailability() const {
    return AddReimbursementAvailability::unavailable;
}
CustodyEvent CustodyEventEditorModel::newReimbursementCustodyEvent() const {
    return m_custodyEvent;
}
CustodyEvent CustodyEventEditorModel::duplicatedCustodyEvent() const {
    return CustodyEvent::initDuplicating(m_custodyEvent);
}
std::optional<CustodyEvent> CustodyEventEditorModel::storedRecurrenceEvent() const { return {}; }
EditorExportData CustodyEventEditorModel::exportData() { return {}; }
std::optional<QString> CustodyEventEditorModel::saveTemporaryActivityItemFile(const BlobItem&) {
    return {};
}
void CustodyEventEditorModel::removeTemporaryActivityItemFiles() {}
void CustodyEventEditorModel::addPhotos(const std::vector<QImage>&) {}
void CustodyEventEditorModel::addPhotoFiles(const QStringList&) {}
void CustodyEventEditorModel::addDocuments(const std::vector<BlobItem>&) {}
void CustodyEventEditorModel::addDocumentFiles(const QStringList&) {}
void CustodyEventEditorModel::removeBlobItem(const BlobItem&) {}
std::vector<BlobItem> CustodyEventEditorModel::previewBlobItems() const { return {}; }
std::optional<QString> CustodyEventEditorModel::previewFile(const BlobItem&) { return {}; }
void CustodyEventEditorModel::removePreviewFiles() {}
void CustodyEventEditorModel::changeEvent(const CustodyEvent&, const CustodyEvent& to,
                                          const QString&, const EditorRefreshMode&) {
    m_custodyEvent = to;
}
void CustodyEventEditorModel::windowWillClose() {}
void CustodyEventEditorModel::applyChange(const CustodyEvent&, const QString&,
                                          const EditorRefreshMode&) {}
void CustodyEventEditorModel::handleStoreDidChange() {}
void CustodyEventEditorModel::reloadRelatedRecords() {}
void CustodyEventEditorModel::startObservingStore() {}
void CustodyEventEditorModel::stopObservingStore() {}
void CustodyEventEditorModel::endEditing() { emit endEditingRequested(); }
bool CustodyEventEditorModel::commitsAreIgnored() const {
    return m_isUndoingOrRedoing || m_isResettingContent > 0;
}

std::optional<foundation::Decimal> EditorAmountConfiguration::validatedAmount(
    const foundation::Decimal& amount) const {
    return amount;
}
QString EditorAmountConfiguration::text(const foundation::Decimal&) const { return {}; }
