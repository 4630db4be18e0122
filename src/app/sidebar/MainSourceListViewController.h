#pragma once

// The sidebar of the main window: an outline of four sections built from the
// journal's persons and expiring series, the device calendars and the
// sidebar settings.
//
//   "setupPersons"    a button that opens the persons window, while the
//                     journal lacks a caregiver or a child
//   "persons"         caregivers, children, event types, bar colours and
//                     label style, as check boxes and radio buttons
//   "enableCalendars" a button that asks for calendar access, or
//   "calendars"       the device calendars, one node per account title
//   "expiringEvents"  the repeating series that end soon; the only
//                     selectable rows: a click opens the editor on the
//                     series' repeat-until date
//
// Each choice is saved whole in MainSourceListSettings, which posts the
// record's change notification (the month calendar redraws on it). The
// content is rebuilt after a store save with a new token, a device calendar
// change, a day change and a palette change; items are reused by identifier,
// so nodes keep their expansion.
//
// Check boxes and radio buttons are the bundled images tinted with the
// accent colour (the palette's highlight), the person's palette colour or the
// calendar's colour (red when it has none).
//
// Main thread only.

#include "app/common/MainSourceListSettings.h"
#include "app/common/ShellInterfaces.h"

#include "core/CustodyEvent.h"
#include "core/CustodyPerson.h"
#include "core/SettingsStore.h"
#include "platform/devicecalendar/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/GenericOutlineView.h"
#include "ui/GenericOutlineViewCell.h"
#include "ui/GenericOutlineViewController.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct MainSourceListServices {
    // Opens the persons window or brings it forward; a stand-in when unset.
    WindowPresenter* personsWindow = nullptr;
    // Opens an event's editor; a stand-in when unset.
    CustodyEventPresenter* eventEditor = nullptr;
    // QApplication::beep when unset.
    std::function<void()> beep;
    // The standard settings (at the time of each use) when unset.
    std::optional<SettingsStore> store;
};

class MainSourceListViewController : public GenericOutlineViewController,
                                     public OutlineViewCellDynamicConfigurator {
    Q_OBJECT
public:
    using DeviceCalendar = std::shared_ptr<const devicecalendar::Calendar>;

    explicit MainSourceListViewController(MainSourceListServices services,
                                          QObject* parent = nullptr);
    ~MainSourceListViewController() override;

    std::optional<QString> lastPersistentContentChangeToken;
    // Caregivers first, then children.
    std::vector<CustodyPerson> designatedPersons;
    std::vector<CustodyEvent> expiringEvents;
    // In the device event store's order.
    std::vector<DeviceCalendar> calendars;
    MainSourceListSettings sourceListUserSettings;

    // Connects the outline and runs the set-up of a loaded view: reads the
    // content, the calendars and the settings, builds, expands every node
    // once and starts observing.
    void loadView(GenericOutlineView* view);

    void fetchCustodyContent();
    std::vector<GenericOutlineItemPtr> newSetupPersonsItems();
    std::vector<GenericOutlineItemPtr> newPersonsItems();
    std::vector<GenericOutlineItemPtr> newCalendarsItems();
    std::vector<GenericOutlineItemPtr> newExpiringEventsItems();
    // Builds the tree from the fields (never reads the store or the
    // calendars) and reloads the outline, keeping its current row.
    void rebuildContent();

    void configureCell(GenericOutlineViewCell* cell, const GenericOutlineItem& item) override;
    bool cellShowsItem(const GenericOutlineViewCell& cell,
                       const GenericOutlineItem& item) const override;
    void outlineViewDidSelectRow(OutlineView* outlineView, int row,
                                 GenericOutlineItem& item) override;

    // Actions of the cells' buttons; the sender is the button.
    void handleCustodyEventTypesSelection(QObject* sender);
    void handleBarColorsSelection(QObject* sender);
    void handleBarLabelStyleSelection(QObject* sender);
    void handleCustodyPersonSelection(QObject* sender);
    void handleCalendarSelection(QObject* sender);
    void handleSetupPersons(QObject* sender);
    void handleEnableCalendars(QObject* sender);

    void handleCloudKitStoreDidChange();
    // Queues the reload on the main queue (the day change may be posted
    // elsewhere).
    void handleSignificantTimeChange();
    void handleDeviceEventStoreDidChange();
    // The palette (accent colour, light or dark) changed.
    void handlePaletteDidChange();

    // The colours the option images take.
    QColor accentColor() const;
    static QColor calendarColor(const devicecalendar::Calendar& calendar);

    // The title of an expiring series' row (with a formatter made by
    // expiringEventDateFormatter).
    static QString expiringEventTitle(const CustodyEvent& event);
    static QString expiringEventTitle(const CustodyEvent& event,
                                      const foundation::DateFormatter& formatter);
    static foundation::DateFormatter expiringEventDateFormatter();

    GenericOutlineView* view() const { return m_view; }
    // The widget whose palette gives the accent colour and the appearance
    // (the outline when none is set).
    void setPaletteSource(QWidget* widget) { m_paletteSource = widget; }

private:
    struct SelectionTarget;
    std::optional<GenericOutlineItemPtr> itemOfSender(QObject* sender, const QString& operation);
    void save();
    SettingsStore store() const;
    GenericOutlineItemPtr option(const QString& identifier, const QVariant& context,
                                 const QString& title);
    GenericOutlineItemPtr node(const QString& identifier, const QVariant& context,
                               const QString& title);
    void configureOption(GenericOutlineViewCell* cell, const GenericOutlineItem& item, bool isRadio,
                         const QColor& tint, bool isOn,
                         void (MainSourceListViewController::*action)(QObject*));
    Appearance appearance() const;
    QPalette palette() const;

    // How an option row's button shows its item; none for other rows.
    struct OptionState {
        bool isRadio = false;
        QColor tint;
        bool isOn = false;
        void (MainSourceListViewController::*action)(QObject*) = nullptr;
    };
    std::optional<OptionState> optionStateOf(const GenericOutlineItem& item);

    // What the cells of one build share, worked out once per build.
    struct CellState {
        Appearance appearance = Appearance::light;
        QColor accent;
        std::vector<CustodyEventType> selectedTypes;
        std::vector<CustodyPerson> selectedCaregivers;
        std::vector<CustodyPerson> selectedChildren;
        QStringList deselectedCalendars;
        std::optional<QSet<QString>> selectedCaregiverIdentifiers;
        std::optional<QSet<QString>> selectedChildIdentifiers;
    };
    const CellState& cellState();

    // The option images by kind and colour.
    QIcon optionIcon(bool isRadio, bool isOn, const QColor& tint);

    MainSourceListServices m_services;
    QHash<QPair<int, QRgb>, QIcon> m_optionIcons;
    std::optional<CellState> m_cellState;
    std::unique_ptr<WindowPresenter> m_ownPersonsWindow;
    std::unique_ptr<CustodyEventPresenter> m_ownEventEditor;
    QPointer<GenericOutlineView> m_view;
    QPointer<QWidget> m_paletteSource;
    std::vector<foundation::NotificationCenter::ObserverToken> m_observers;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
