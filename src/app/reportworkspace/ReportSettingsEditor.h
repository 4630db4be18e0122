#pragma once

// The report settings pane without its widgets: the rows it shows, what
// each row shows of the settings (check state, enabled state, label, menu
// and selected item, date, segment label), and every edit, which makes a
// new settings record and applies it as one undo step: stored under
// "tovquel.masterReportSettings", announced with
// "tovquel.reportSettingsDidChangeNotification" (on which the background
// services render the report again) and followed by the refresh the edit
// needs. The table controller shows the rows and passes the cells' commits
// here; tests drive this class alone.
//
// Undo: one QUndoStack per report window. Pushing a step runs it at once,
// and that first run is the edit itself (store, post, refresh as the edit
// asks); a later undo or redo stores, posts and reloads every row, under
// the same action name. While one runs, `isUndoingOrRedoing()` is true and
// the commits of the cells that the reload reconfigures change nothing.

#include "app/reportworkspace/ReportWorkspaceSources.h"

#include "core/BestInterestTag.h"
#include "core/CustodyEventType.h"
#include "core/CustodyPerson.h"
#include "core/MenuModel.h"
#include "report/ReportSettings.h"
#include "ui/GenericTableItem.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUndoStack>

#include <functional>
#include <optional>
#include <vector>

// How the rows follow an applied edit.
struct ReportSettingsRefresh {
    enum class Kind {
        none,
        // Every row built again.
        fullReload,
        // Every existing row configured again but the one with the focus.
        allButFirstResponder,
        // The same, also without the rows of the listed identifiers.
        allButListed,
        // Only the rows of the listed identifiers (the person rows after a
        // person click).
        listed,
    };
    Kind kind = Kind::none;
    QStringList identifiers;

    bool operator==(const ReportSettingsRefresh&) const = default;
};

// What a row's cell shows; set by `rowState`.
struct ReportSettingsRowState {
    // False when the row could not be configured (the line is logged): the
    // cell keeps what its own set-up shows.
    bool configured = false;
    // The checkbox's title or the pop-up's label.
    QString title;
    // A chapter switch's description; shown only with `showsSwitch`.
    QString subtitle;
    bool showsSwitch = false;
    bool on = false;
    bool enabled = true;
    // Pop-up rows: the menu and the item it selects (none: "No menuItem"
    // was logged and the pop-up is left as it was).
    std::optional<MenuModel> menu;
    std::optional<qsizetype> selectedIndex;
    // Date rows.
    std::optional<foundation::Date> date;
    // Segment rows: the one segment's label and which picker it opens.
    enum class Picker { none, calendars, bestInterestTags };
    Picker picker = Picker::none;
    QString segmentLabel;
};

class ReportSettingsEditor : public QObject {
    Q_OBJECT
public:
    using CalendarPointer = ReportWorkspaceSources::CalendarPointer;

    // The 36 row identifiers, in the order rows are configured.
    static const QStringList& itemIdentifiers();

    explicit ReportSettingsEditor(ReportWorkspaceSources sources, QObject* parent = nullptr);
    ~ReportSettingsEditor() override;

    // The window's undo stack; none: edits apply without undo.
    void setUndoStack(QUndoStack* stack) { m_undoStack = stack; }
    QUndoStack* undoStack() const { return m_undoStack; }
    bool isUndoingOrRedoing() const { return m_undoingOrRedoing > 0; }

    // Reads the token, the persons, the calendars, the holiday calendars
    // and the stored settings (the record with every option absent when
    // nothing readable is stored).
    void load();

    // --- state
    ReportSettings reportSettings;
    std::optional<QString> lastPersistentContentChangeToken;
    std::vector<CustodyPerson> designatedPersons;
    std::vector<CalendarPointer> deviceCalendars;
    QStringList holidaysCalendarIdentifiers;
    // Medium date style, no time, lenient.
    foundation::DateFormatter dateFormatter;

    // --- hooks the table controller sets
    // Whether the table is rebuilding or reconfiguring its cells.
    std::function<bool()> isResettingContent;
    std::function<void(const ReportSettingsRefresh&)> refresh;
    // Gives the segment of the row a new label in place.
    std::function<void(const QString& itemIdentifier, const QString& label)> relabelSegment;
    // Closes the menu of this pane that is open.
    std::function<void()> cancelOpenMenuTracking;

    // --- rows
    std::vector<GenericTableItemPtr> newTableItems() const;
    // Logs "configureCell(_:withItem:)" failures.
    ReportSettingsRowState rowState(const GenericTableItem& item) const;

    std::vector<CustodyPerson> selectedCaregivers() const;
    std::vector<CustodyPerson> selectedBeneficiaries() const;
    // The device calendars that are no holiday calendars, in their order.
    std::vector<CalendarPointer> calendarsForOtherEvents() const;
    // "%d SYSTEM CALENDAR(S)" with the chosen calendars among those offered.
    QString otherEventsCalendarsLabel() const;
    static QString otherEventsCalendarsLabel(const std::vector<CalendarPointer>& offered,
                                             const QStringList& chosen);
    // The texts of `list` that are not in `removed`, in order.
    static QStringList filtered(const QStringList& list, const QStringList& removed);

    // --- edits (each answers what the control is to show)
    Qt::CheckState commitSwitch(const std::optional<QString>& itemIdentifier, Qt::CheckState state);
    // `row`: the index of the cell's row in `contentArray` (person, event
    // and split type rows need it).
    Qt::CheckState commitCheckbox(const std::optional<QString>& itemIdentifier,
                                  const std::vector<GenericTableItemPtr>& contentArray,
                                  std::optional<int> row, Qt::CheckState state);
    foundation::Date commitDate(const std::optional<QString>& itemIdentifier,
                                foundation::Date date);
    // The pop-up choices; `item` is the chosen item of the row's menu.
    void handleMenuItemPeriodType(const MenuItem& item);
    void handleMenuItemYearNumber(const MenuItem& item);
    void handleMenuItemMonthNumber(const MenuItem& item);
    void handleMenuItemHeaderPortraitStyle(const MenuItem& item);
    void handleMenuItemAutofillCaregiver(const MenuItem& item);
    void handleMenuItemCalendarLayout(const MenuItem& item);
    void handleMenuItemStatementLayout(const MenuItem& item);
    void handleMenuItemExpenseSummaryLayout(const MenuItem& item);
    void handleMenuItemTimelineLayout(const MenuItem& item);
    void handleMenuItemTimelineDisagreementsFilter(const MenuItem& item);
    // A calendar of the picker was ticked or unticked.
    void calendarPickerDidToggle(const QString& calendarIdentifier,
                                 const std::vector<CalendarPointer>& pickerCalendars);
    // The best-interest picker's unticked tags, and its new label.
    void bestInterestTagPickerDidChange(const std::vector<BestInterestTag>& deselectedTags,
                                        const QString& selectionTitle);

    // Stores, posts and refreshes as one undo step under the localised name.
    void applyReportSettings(const ReportSettings& oldSettings, const ReportSettings& newSettings,
                             const QString& actionName, const ReportSettingsRefresh& refresh);

    // --- notifications
    // On a new token: reloads the persons, closes an open menu and reloads
    // the rows; true when it did. The same token changes nothing.
    bool handleCloudKitStoreDidChange();
    void handleDeviceEventStoreDidChange();
    // Observes both on the default centre until destroyed.
    void registerObservers();

signals:
    // Every row must be built again (the persons or calendars changed).
    void contentNeedsReload();

private:
    class ApplyCommand;
    friend class ApplyCommand;
    void store(const ReportSettings& settings, const ReportSettingsRefresh& refresh);
    void loadPersons();
    void loadCalendars();
    bool commitGuarded() const;
    MenuModel periodMenu() const;
    MenuModel portraitMenu() const;
    MenuModel layoutMenu(void (ReportSettingsEditor::*action)(const MenuItem&)) const;
    MenuModel timelineLayoutMenu() const;
    MenuModel disagreementsFilterMenu() const;
    MenuItem::Handler handler(void (ReportSettingsEditor::*action)(const MenuItem&)) const;

    ReportWorkspaceSources m_sources;
    QPointer<QUndoStack> m_undoStack;
    int m_undoingOrRedoing = 0;
    std::vector<quint64> m_observers;
};
