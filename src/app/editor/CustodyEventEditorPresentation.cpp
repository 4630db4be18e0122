// What each row shows: the pure presentation of one row of the editor.

#include "app/editor/CustodyEventEditorModel.h"

#include "core/CalendarSettings.h"
#include "core/CustodyDateLocation.h"
#include "core/ColorEncoded.h"
#include "core/DateHelpers.h"
#include "core/DateIntervalHelpers.h"
#include "core/Localization.h"
#include "core/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Environment.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// kFile and kFunction are the source and function labels attached to every failure logged through
// logFailure; the menu handlers in present() reuse kFile but pass their own function labels.
constexpr const char* kFile = "CustodyEventViewController";
const QString kFunction = u"configureCell(_:withItem:)"_s;
using I = EditorItemIdentifier;

// Each early exit in present() for a missing identifier, context or menu selection goes through
// here, and the row is then returned with configured left false.
void logFailure(const QString& message) { LOG_ERROR_IN(kFile, message, kFunction); }

// Used for the labels of value rows and location rows, so a label such as "Duration" is shown as
// "Duration:".
QString withColon(const QString& text) { return text + u":"_s; }

// Maps both the editable and the readonly identifier of each date row to the same CustodyDateType.
// Any other identifier gives nullopt, so callers may dereference the result only for the eight
// date identifiers.
std::optional<CustodyDateType> dateTypeOf(I identifier) {
    switch (identifier) {
        case I::plannedDateFrom:
        case I::plannedDateFromReadonly:
            return CustodyDateType::plannedDateFrom;
        case I::plannedDateTo:
        case I::plannedDateToReadonly:
            return CustodyDateType::plannedDateTo;
        case I::dateFrom:
        case I::dateFromReadonly:
            return CustodyDateType::dateFrom;
        case I::dateTo:
        case I::dateToReadonly:
            return CustodyDateType::dateTo;
        default:
            return std::nullopt;
    }
}

// A dateAndTime style gives a short date with a short time; any other style gives a medium date
// with no time. A new lenient formatter is created on each call.
QString formattedDate(foundation::Date date, EditorDateStyle style) {
    foundation::DateFormatter formatter;
    formatter.setDateStyle(style == EditorDateStyle::dateAndTime
                               ? foundation::DateFormatter::Style::shortStyle
                               : foundation::DateFormatter::Style::mediumStyle);
    formatter.setTimeStyle(style == EditorDateStyle::dateAndTime
                               ? foundation::DateFormatter::Style::shortStyle
                               : foundation::DateFormatter::Style::noStyle);
    formatter.setLenient(true);
    return formatter.string(date);
}

// Yields the item's context only when its stored type is exactly T. A QVariant holding some other
// type gives nullopt, even if it could be converted to T.
template <typename T>
std::optional<T> contextOf(const GenericTableItem& item) {
    if (item.context.metaType() != QMetaType::fromType<T>()) {
        return std::nullopt;
    }
    return item.context.value<T>();
}

}  // namespace

// Public entry point for the same style rules that formattedDate applies to the rows in this file.
QString editorDateText(foundation::Date date, EditorDateStyle style) {
    return formattedDate(date, style);
}

// The person is stored as representedObject so that the selection lookups can later match menu
// entries by identifier. The title is the nick and the swatch comes from the person's encoded
// color.
MenuItem CustodyEventEditorModel::personMenuItem(const CustodyPerson& person, const QString& action,
                                                 MenuItem::Handler handler) const {
    MenuItem item(person.nick, QVariant::fromValue(person), action);
    item.imageName = u"MenuItem_Calendar"_s;
    item.swatchColor = person.colorEncoded.color();
    item.handler = std::move(handler);
    return item;
}

// Lists only the designated persons of caregiver type, adds a separator only if at least one was
// listed, and ends with a NONE entry that removes the caregiver. The handlers hold a QPointer to
// the model, so a click that arrives after the model is destroyed does nothing. The const_cast is
// needed because QPointer and the mutating handlers need a non-const pointer.
MenuModel CustodyEventEditorModel::caregiverMenu() const {
    QPointer<CustodyEventEditorModel> self(const_cast<CustodyEventEditorModel*>(this));
    MenuModel menu;
    menu.autoenablesItems = false;
    for (const CustodyPerson& person : m_designatedPersons) {
        if (person.type != CustodyPersonType::caregiver) {
            continue;
        }
        menu.addItem(
            personMenuItem(person, u"handleMenuItemCaregiver:"_s, [self, person](const MenuItem&) {
                if (self) self->changeCaregiver(person);
            }));
    }
    if (!menu.isEmpty()) {
        menu.addSeparator();
    }
    MenuItem none(localized(u"NONE"_s), {}, u"handleMenuItemCaregiverNone:"_s);
    none.handler = [self](const MenuItem&) {
        if (self) self->removeCaregiver();
    };
    menu.addItem(none);
    return menu;
}

// Takes the first designated person whose counterpartIdentifiers contain the event's caregiver and
// returns the index of that person's menu entry. If that person has no entry, for example because
// they are not of caregiver type, the search stops and the NONE entry is chosen. Persons without
// counterpartIdentifiers are skipped with a printed line. The result is nullopt only when the menu
// has no NONE entry, and that case is logged.
std::optional<qsizetype> CustodyEventEditorModel::selectedCaregiverMenuItem(
    const MenuModel& menu) const {
    for (const CustodyPerson& person : m_designatedPersons) {
        if (!person.counterpartIdentifiers) {
            printLine(u"CustodyPerson.hasCommonIdentifiers: No counterpartIdentifiers"_s);
            continue;
        }
        if (person.counterpartIdentifiers->contains(m_custodyEvent.caregiver)) {
            const auto index = menu.indexOf([&person](const MenuItem& item) {
                // Entries are matched by the type and identifier of representedObject. This keeps
                // the separator and the NONE entry, which carry no person, from matching.
                return item.representedObject.metaType() == QMetaType::fromType<CustodyPerson>() &&
                       item.representedObject.value<CustodyPerson>().identifier ==
                           person.identifier;
            });
            if (index) {
                return index;
            }
            // Only the first matching person is considered; a later person who also matches the
            // caregiver is never tried.
            break;
        }
    }
    const auto none = menu.indexOf(
        [](const MenuItem& item) { return item.action == u"handleMenuItemCaregiverNone:"_s; });
    if (!none) {
        LOG_ERROR_IN("CustodyEventViewController+Caregiver", u"No menuItem"_s,
                     u"selectedCaregiverMenuItem(from:)"_s);
    }
    return none;
}

// Lists the eligible beneficiaries who do not already share identifiers with the event's
// beneficiaries, then a separator if any were listed, then a NONE entry.
MenuModel CustodyEventEditorModel::addBeneficiaryMenu() const {
    QPointer<CustodyEventEditorModel> self(const_cast<CustodyEventEditorModel*>(this));
    MenuModel menu;
    menu.autoenablesItems = false;
    for (const CustodyPerson& person : eligibleBeneficiaries()) {
        if (person.hasCommonIdentifiers(m_custodyEvent.beneficiaries)) {
            continue;
        }
        menu.addItem(personMenuItem(person, u"handleMenuItemBeneficiaryAdd:"_s,
                                    [self, person](const MenuItem&) {
                                        if (self) self->addBeneficiary(person);
                                    }));
    }
    if (!menu.isEmpty()) {
        menu.addSeparator();
    }
    // This NONE entry has no action and no handler, so choosing it does nothing. Its empty action
    // is the key the addBeneficiary row uses to select it. Giving it an action would leave that
    // row with no selection, and the row would then stay unconfigured.
    menu.addItem(MenuItem(localized(u"NONE"_s)));
    return menu;
}

// Keeps the beneficiary being replaced together with every eligible person who is not already a
// beneficiary. Example: the event has A and B and the eligible persons are A, B and C; the menu
// for A lists A and C but not B. Choosing an entry calls changeBeneficiary, and the trailing NONE
// entry removes this beneficiary.
MenuModel CustodyEventEditorModel::replaceBeneficiaryMenu(const CustodyPerson& beneficiary) const {
    QPointer<CustodyEventEditorModel> self(const_cast<CustodyEventEditorModel*>(this));
    MenuModel menu;
    menu.autoenablesItems = false;
    for (const CustodyPerson& person : eligibleBeneficiaries()) {
        if (person.identifier != beneficiary.identifier &&
            person.hasCommonIdentifiers(m_custodyEvent.beneficiaries)) {
            continue;
        }
        menu.addItem(personMenuItem(person, u"handleMenuItemBeneficiaryReplace:"_s,
                                    [self, beneficiary, person](const MenuItem&) {
                                        if (self) self->changeBeneficiary(beneficiary, person);
                                    }));
    }
    if (!menu.isEmpty()) {
        menu.addSeparator();
    }
    // The remove entry carries the beneficiary as representedObject too. For that reason the
    // selection lookup in present() also checks the action.
    MenuItem remove(localized(u"NONE"_s), QVariant::fromValue(beneficiary),
                    u"handleMenuItemBeneficiaryRemove:"_s);
    remove.handler = [self, beneficiary](const MenuItem&) {
        if (self) self->removeBeneficiary(beneficiary);
    };
    menu.addItem(remove);
    return menu;
}

// Offers two sources, file and clipboard, and the purpose decides their action names. Each handler
// ends editing and then emits a request signal carrying the purpose, so the actual picking is left
// to the receivers of that signal.
MenuModel CustodyEventEditorModel::attachmentSourceMenu(BlobItem::Purpose purpose) const {
    QPointer<CustodyEventEditorModel> self(const_cast<CustodyEventEditorModel*>(this));
    const bool photos = purpose == BlobItem::Purpose::image;
    MenuModel menu;
    MenuItem file(localized(u"CHOOSE FILE"_s), {},
                  photos ? u"handlePickPhotoFromFile:"_s : u"handlePickDocumentFromFile:"_s);
    file.handler = [self, purpose](const MenuItem&) {
        if (self) {
            self->endEditing();
            emit self->chooseAttachmentFilesRequested(purpose);
        }
    };
    MenuItem paste(
        localized(u"PASTE FROM CLIPBOARD"_s), {},
        photos ? u"handlePickPhotoFromClipboard:"_s : u"handlePickDocumentFromClipboard:"_s);
    paste.handler = [self, purpose](const MenuItem&) {
        if (self) {
            self->endEditing();
            emit self->pasteAttachmentsRequested(purpose);
        }
    };
    menu.addItem(file);
    menu.addItem(paste);
    return menu;
}

// Turns one table item into an EditorRowPresentation. It only reads the model's state; changes
// happen later through the handlers of the menus it builds, which call back into the model through
// a QPointer. If the item identifier is missing or not recognized, the default row is returned
// unconfigured. Each case fills the fields its row kind uses and sets configured; a case that
// lacks its context or its menu selection logs the failure and returns the row unconfigured.
EditorRowPresentation CustodyEventEditorModel::present(const GenericTableItem& item) const {
    using Unit = CustodyRecurrenceRule::RuleUnit;
    EditorRowPresentation row;
    const std::optional<I> identifier =
        item.itemIdentifier ? editorItemIdentifier(*item.itemIdentifier) : std::nullopt;
    if (!identifier) {
        logFailure(u"No itemIdentifier"_s);
        return row;
    }
    row.identifier = *identifier;
    const CustodyEvent& event = m_custodyEvent;
    const bool editable = isEventEditable();
    const CustodyRecurrenceRule& rule = event.recurrenceRule;
    QPointer<CustodyEventEditorModel> self(const_cast<CustodyEventEditorModel*>(this));
    // The row is configured only when a selected index exists; otherwise it logs "No menuItem" and
    // leaves the row as it is. A menu already set on the row would be kept, but no case in
    // present() sets row.menu before calling popUp, so the menu passed in is the one used.
    auto popUp = [&](MenuModel menu, std::optional<qsizetype> selected, const QString& label,
                     bool enabled) {
        if (!selected) {
            logFailure(u"No menuItem"_s);
            return;
        }
        row.menu = std::move(row.menu ? *row.menu : menu);
        row.selectedIndex = selected;
        row.label = label;
        row.enabled = enabled;
        row.configured = true;
    };
    // Shared by the readonly cases: a colon-suffixed label over plain value text.
    auto valueRow = [&](const QString& label, const QString& value) {
        row.label = withColon(label);
        row.value = value;
        row.configured = true;
    };

    switch (*identifier) {
        // These rows carry no content; marking them configured is all they need.
        case I::separator:
        case I::footnote:
        case I::notesSeparator:
            row.configured = true;
            return row;
        case I::title:
            row.value = event.title;
            // The store supplies suggested titles for this event to show next to the text field.
            row.proposedTexts = m_services.store->proposedTitles(event);
            row.enabled = editable;
            row.configured = true;
            return row;
        case I::titleReadonly:
            row.value = event.title;
            row.boldTitle = true;
            // The styling of the readonly title depends on the event status.
            row.titleAttributes = screenTextAttributes(event.status);
            row.subtitleSelectable = true;
            row.configured = true;
            return row;
        case I::caregiver: {
            const MenuModel menu = caregiverMenu();
            // The menu is built once and passed both to the selection lookup and to popUp, so the
            // selected index refers to that same menu.
            popUp(menu, selectedCaregiverMenuItem(menu), caregiverRoleTitle(event.type), editable);
            return row;
        }
        case I::caregiverReadonly: {
            const std::optional<CustodyPerson> person = caregiverPerson();
            // When no caregiver person can be resolved, the value is shown as an empty string.
            valueRow(caregiverRoleTitle(event.type), person ? person->nick : QString());
            return row;
        }
        case I::beneficiary: {
            // Each beneficiary row carries in its context the person it stands for; without it the
            // row cannot be built.
            const std::optional<CustodyPerson> person = contextOf<CustodyPerson>(item);
            if (!person) {
                logFailure(u"No beneficiary"_s);
                return row;
            }
            const MenuModel menu = replaceBeneficiaryMenu(*person);
            // Matching on the action as well as the identifier keeps the NONE remove entry from
            // being chosen, since it carries the same beneficiary.
            const auto selected = menu.indexOf([&person](const MenuItem& menuItem) {
                return menuItem.action == u"handleMenuItemBeneficiaryReplace:"_s &&
                       menuItem.representedObject.value<CustodyPerson>().identifier ==
                           person->identifier;
            });
            popUp(menu, selected, beneficiaryRoleTitle(event.type), editable);
            return row;
        }
        case I::beneficiariesReadonly: {
            QStringList nicks;
            for (const CustodyPerson& person : beneficiaryPersons()) {
                nicks.append(person.nick);
            }
            valueRow(beneficiariesRoleTitle(event.type), nicks.join(u", "_s));
            return row;
        }
        case I::addBeneficiary: {
            const MenuModel menu = addBeneficiaryMenu();
            // Person entries always have an action and separators are excluded, so this finds the
            // NONE placeholder. The add row therefore always shows NONE selected.
            const auto placeholder = menu.indexOf([](const MenuItem& menuItem) {
                return menuItem.action.isEmpty() && !menuItem.isSeparator();
            });
            popUp(menu, placeholder, beneficiaryRoleTitle(event.type), editable);
            return row;
        }
        case I::status: {
            row.alignment = EditorRowAlignment::centeredHorizontally;
            // The labels follow the order of statusSegments(). Planned and virtualSpot share
            // PLANNED, actual and unscheduled share ACTUAL, and every other status shows CANCELED.
            for (const CustodyEventStatus status : statusSegments()) {
                switch (status) {
                    case CustodyEventStatus::planned:
                    case CustodyEventStatus::virtualSpot:
                        row.segmentLabels.append(localized(u"PLANNED"_s));
                        break;
                    case CustodyEventStatus::actual:
                    case CustodyEventStatus::unscheduled:
                        row.segmentLabels.append(localized(u"ACTUAL"_s));
                        break;
                    default:
                        row.segmentLabels.append(localized(u"CANCELED"_s));
                        break;
                }
            }
            // The selected index is taken from the status directly, not looked up in
            // statusSegments(). It matches the labels only while the segments come as planned,
            // actual, canceled. Any other status leaves selectedSegment unset.
            switch (event.status) {
                case CustodyEventStatus::planned:
                case CustodyEventStatus::virtualSpot:
                    row.selectedSegment = 0;
                    break;
                case CustodyEventStatus::actual:
                case CustodyEventStatus::unscheduled:
                    row.selectedSegment = 1;
                    break;
                case CustodyEventStatus::canceled:
                    row.selectedSegment = 2;
                    break;
                default:
                    break;
            }
            row.segmentsEnabled = editable;
            row.enabled = editable;
            row.configured = true;
            return row;
        }
        case I::scheduled:
            row.checkboxTitle = localized(u"SCHEDULED"_s);
            row.checked = isScheduled(event.status);
            // The checkbox can be changed only while the event is editable and canBeUnscheduled()
            // allows the status change.
            row.enabled = editable && event.canBeUnscheduled();
            row.configured = true;
            return row;
        case I::plannedDateFrom:
        case I::plannedDateTo:
        case I::dateFrom:
        case I::dateTo: {
            // The dereference holds because dateTypeOf returns a value for each of these four
            // identifiers.
            const CustodyDateType type = *dateTypeOf(*identifier);
            row.date = event.date(type);
            // The quick-pick times offered beside the date picker; see proposedDates.
            row.proposedDates = proposedDates(type);
            row.dateStyle = EditorDateStyle::dateAndTime;
            row.enabled = editable && isDateEditable(type);
            row.configured = true;
            return row;
        }
        case I::plannedDateFromReadonly:
        case I::plannedDateToReadonly:
        case I::dateFromReadonly:
        case I::dateToReadonly: {
            const CustodyDateType type = *dateTypeOf(*identifier);
            // Readonly dates always use the short date and short time format.
            valueRow(rowTitle(type, event.type),
                     formattedDate(event.date(type), EditorDateStyle::dateAndTime));
            return row;
        }
        case I::location: {
            // Unlike contextOf, this uses canConvert, so a context that can merely be converted to
            // CustodyDateType is accepted.
            if (!item.context.canConvert<CustodyDateType>()) {
                logFailure(u"No custodyDateType"_s);
                return row;
            }
            const CustodyDateType dateType = item.context.value<CustodyDateType>();
            const CustodyLocation& location = event.location(dateType);
            row.label = withColon(CustodyLocation::label(event.type, true, dateType));
            row.location = location;
            row.dateType = dateType;
            row.permitsEditing = editable;
            // A location whose date type is not part of the current status is flagged not
            // applicable and disabled. permitsEditing still follows the event's editability.
            row.isNotApplicable = !includesDateType(event.status, dateType);
            // The location counts as confirmed when it is the current device location at the date
            // for that side.
            row.locationConfirmed = location.isCurrentDeviceLocation(event.date(dateType));
            row.enabled = !row.isNotApplicable;
            row.configured = true;
            return row;
        }
        case I::plannedDuration:
            row.duration = event.plannedDateInterval().duration();
            // Only an explicit true from hasEditableDuration enables the row. The planned duration
            // is also locked while the event is unscheduled.
            row.enabled = editable && hasEditableDuration(event.type) == true &&
                          event.status != CustodyEventStatus::unscheduled;
            row.configured = true;
            return row;
        case I::duration:
            // The actual duration can be edited only when the status is actual.
            row.duration = event.dateInterval().duration();
            row.enabled =
                editable && hasEditableDuration(event.type) == true && isActual(event.status);
            row.configured = true;
            return row;
        case I::plannedDurationReadonly:
            valueRow(localized(u"DURATION"_s),
                     hoursAndMinutesTextOrZero(event.plannedDateInterval()));
            return row;
        case I::durationReadonly:
            valueRow(localized(u"DURATION"_s), hoursAndMinutesTextOrZero(event.dateInterval()));
            return row;
        case I::plannedAmount:
        case I::amount:
            // amountConfiguration decides whether the row is enabled, and its flag is copied to
            // the row.
            row.amount = amountConfiguration(*identifier);
            row.enabled = row.amount->isEnabled;
            row.configured = true;
            return row;
        case I::plannedAmountReadonly:
        case I::amountReadonly: {
            // A default configuration is used only for formatting. amountReadonly shows
            // event.amount; the planned readonly row shows plannedAmount.
            EditorAmountConfiguration configuration;
            valueRow(localized(u"AMOUNT"_s),
                     configuration.text(*identifier == I::amountReadonly ? event.amount
                                                                         : event.plannedAmount));
            return row;
        }
        case I::alertRule:
        case I::defaultAlertRule: {
            // One case serves both alert rows: isDefault picks the rule list, the action name and
            // the change method. The rule shown is the first in the list, or none when the list is
            // empty.
            const bool isDefault = *identifier == I::defaultAlertRule;
            const std::vector<AlertRule>& rules =
                isDefault ? event.defaultAlertRules : event.alertRules;
            const AlertRule shown = rules.empty() ? AlertRule::none : rules.front();
            const MenuModel menu = alertRuleMenu(
                [self, isDefault](const MenuItem& menuItem) {
                    if (!self) return;
                    // An entry that does not carry an AlertRule is logged under the function label
                    // of its row and ignored.
                    if (menuItem.representedObject.metaType() != QMetaType::fromType<AlertRule>()) {
                        LOG_ERROR_IN(kFile, u"No alertRule"_s,
                                     isDefault ? u"handleMenuItemDefaultAlertRule(_:)"_s
                                               : u"handleMenuItemAlertRule(_:)"_s);
                        return;
                    }
                    const AlertRule chosen = menuItem.representedObject.value<AlertRule>();
                    isDefault ? self->changeDefaultAlertRule(chosen)
                              : self->changeAlertRule(chosen);
                },
                isDefault ? u"handleMenuItemDefaultAlertRule:"_s : u"handleMenuItemAlertRule:"_s);
            popUp(menu, alertRuleMenuItem(shown, menu), localized(u"NOTIFY"_s),
                  editable && (isDefault || isPlanned(event.status)));
            return row;
        }
        case I::alertRuleReadonly:
            valueRow(localized(u"NOTIFY"_s),
                     title(event.alertRules.empty() ? AlertRule::none : event.alertRules.front()));
            return row;
        case I::recurrenceUnit: {
            // Entries that do not carry a RuleUnit are logged and ignored instead of changing the
            // unit.
            const MenuModel menu = CustodyRecurrenceRule::unitMenu(
                [self](const MenuItem& menuItem) {
                    if (!self) return;
                    if (menuItem.representedObject.metaType() != QMetaType::fromType<Unit>()) {
                        LOG_ERROR_IN(kFile, u"No ruleUnit"_s,
                                     u"handleMenuItemRecurrenceUnit(_:)"_s);
                        return;
                    }
                    self->changeRecurrenceUnit(menuItem.representedObject.value<Unit>());
                },
                u"handleMenuItemRecurrenceUnit:"_s);
            popUp(menu, CustodyRecurrenceRule::unitMenuItem(rule.unit, menu),
                  localized(u"FREQUENCY"_s), editable && isScheduled(event.status));
            return row;
        }
        case I::recurrenceStep: {
            // The step choices are built for the current unit, so they change when the unit
            // changes, and the lookup of the selected step needs the same unit.
            const MenuModel menu = CustodyRecurrenceRule::stepMenu(
                rule.unit,
                [self](const MenuItem& menuItem) {
                    if (!self) return;
                    // An entry without an integer is logged and ignored; the 64-bit value is
                    // narrowed to int for changeRecurrenceStep.
                    const std::optional<qint64> step = menuItem.representedInteger();
                    if (!step) {
                        LOG_ERROR_IN(kFile, u"No step"_s, u"handleMenuItemRecurrenceStep(_:)"_s);
                        return;
                    }
                    self->changeRecurrenceStep(static_cast<int>(*step));
                },
                u"handleMenuItemRecurrenceStep:"_s);
            popUp(menu, CustodyRecurrenceRule::stepMenuItem(rule.step, menu, rule.unit),
                  localized(u"INTERVAL"_s), editable);
            return row;
        }
        case I::recurrenceWeekOfMonth: {
            // Each week-of-month row carries its WeekPosition in its context. The box is checked
            // when that position is not excluded, so checked means the week is included.
            const auto position = contextOf<CustodyRecurrenceRule::WeekPosition>(item);
            if (!position) {
                logFailure(u"No weekPosition"_s);
                return row;
            }
            row.checkboxTitle = title(*position);
            row.checked = !rule.excludedWeeksOfMonth.contains(*position);
            row.enabled = editable;
            row.configured = true;
            return row;
        }
        case I::recurrenceFirstWeekday: {
            // The weekday entries are built from the current environment calendar.
            const MenuModel menu = weekdaysMenu(
                foundation::Environment::calendar(),
                [self](const MenuItem& menuItem) {
                    if (!self) return;
                    const std::optional<qint64> weekday = menuItem.representedInteger();
                    if (!weekday) {
                        LOG_ERROR_IN(kFile, u"No weekday"_s, u"handleMenuItemFirstWeekday(_:)"_s);
                        return;
                    }
                    self->changeFirstWeekday(static_cast<int>(*weekday));
                },
                u"handleMenuItemFirstWeekday:"_s);
            popUp(menu, weekdayMenuItem(rule.firstWeekday, menu), localized(u"START OF WEEK"_s),
                  editable);
            return row;
        }
        case I::recurrenceRepeatUntilDate:
            // The end date of the repetition is shown as a date only, with no time.
            row.date = rule.repeatUntilDate;
            row.dateStyle = EditorDateStyle::dateOnly;
            row.enabled = editable;
            row.configured = true;
            return row;
        case I::recurrenceFrequencyReadonly:
        case I::recurrenceRepeatUntilDateReadonly: {
            // These rows read the rule from the item's context rather than from
            // event.recurrenceRule, so they show whatever rule the item was built with.
            const std::optional<CustodyRecurrenceRule> shown =
                contextOf<CustodyRecurrenceRule>(item);
            if (!shown) {
                logFailure(u"No recurrenceRule"_s);
                return row;
            }
            if (*identifier == I::recurrenceFrequencyReadonly) {
                // When the rule yields no frequency text, an empty value is shown.
                valueRow(localized(u"FREQUENCY"_s), shown->frequencyText().value_or(QString()));
            } else {
                valueRow(localized(u"END REPEAT"_s),
                         formattedDate(shown->repeatUntilDate, EditorDateStyle::dateOnly));
            }
            return row;
        }
        case I::deviationReason:
            row.checkboxTitle = localized(u"DISAGREEMENT"_s);
            row.checked = event.deviationReason == CustodyDeviationReason::disagreement;
            // The disagreement flag can be set only once the status is concluded.
            row.enabled = editable && isConcluded(event.status);
            row.configured = true;
            return row;
        case I::deviationReasonReadonly:
            // The readonly flag is shown with an empty label, minimum leading margin and alert
            // styling.
            row.alignment = EditorRowAlignment::minimumLeadingMargin;
            row.label = QString();
            row.value = localized(u"DISAGREEMENT"_s);
            row.alertStyle = true;
            row.configured = true;
            return row;
        case I::bestInterestTags: {
            row.selectedTags = event.bestInterestTags;
            row.menuItemsEnabled = editable;
            row.alignment = EditorRowAlignment::regularLeadingMargin;
            // When every tag is selected the row shows the all-factors text; otherwise it shows a
            // count. For example, 3 of 10 tags formats "%d FACTOR(S)" with 3. The row stays
            // enabled even when the event is not editable; whether tags can be changed is governed
            // by menuItemsEnabled.
            const auto count = static_cast<std::int64_t>(event.bestInterestTags.size());
            row.segmentLabels = {
                count == static_cast<std::int64_t>(allBestInterestTags().size())
                    ? localized(u"ALL FACTORS / BEST INTERESTS FACTORS"_s)
                    : localizedStringWithFormat(localized(u"%d FACTOR(S)"_s), {count})};
            row.enabled = true;
            row.configured = true;
            return row;
        }
        case I::bestInterestTagReadonly: {
            const std::optional<BestInterestTag> tag = contextOf<BestInterestTag>(item);
            if (!tag) {
                logFailure(u"No bestInterestTag"_s);
                return row;
            }
            row.alignment = EditorRowAlignment::minimumLeadingMargin;
            row.label = QString();
            row.value = title(*tag);
            row.configured = true;
            return row;
        }
        case I::notes:
            row.value = event.notes;
            row.enabled = editable;
            row.configured = true;
            return row;
        case I::notesReadonly:
            // An explicit subtitle on the item takes precedence over the event's notes.
            row.subtitle = item.subtitle.value_or(event.notes);
            row.subtitleSelectable = true;
            row.configured = true;
            return row;
        case I::urlTextSeparator:
        case I::urlTextReadonly: {
            // Validity is judged on the URL text currently being edited, not on the stored
            // urlString. The text must be non-empty and parse as a valid URL in strict mode. The
            // open-link segment is enabled only when that check passes.
            const QString text = currentlyEditedURLString();
            const QUrl url(text, QUrl::StrictMode);
            const bool valid = !text.isEmpty() && url.isValid();
            row.segmentLabels = {localized(u"OPEN LINK"_s)};
            row.segmentsEnabled = valid;
            row.enabled = valid;
            if (*identifier == I::urlTextReadonly) {
                // The subtitle shows the item's subtitle or else the stored urlString, while the
                // link target is the edited text, and it is set only when that text is valid.
                row.subtitle = item.subtitle.value_or(event.urlString);
                row.subtitleSelectable = true;
                row.showsAsLink = true;
                if (valid) {
                    row.linkTarget = text;
                }
            }
            row.configured = true;
            return row;
        }
        case I::urlText:
            row.value = event.urlString;
            row.enabled = editable;
            row.configured = true;
            return row;
        case I::blobItem: {
            // Each attachment row carries its BlobItem in its context; without it the row is left
            // unconfigured.
            const std::optional<BlobItem> blob = contextOf<BlobItem>(item);
            if (!blob) {
                logFailure(u"No blobItem"_s);
                return row;
            }
            row.blobItem = *blob;
            row.preferredPreviewImageWidth = 320;
            row.enabled = editable;
            row.configured = true;
            return row;
        }
        case I::addImage:
        case I::addDocument: {
            // One case serves both add rows: the identifier picks the label and the purpose of the
            // source menu. The menu is attached directly, with no selected entry.
            const bool photos = *identifier == I::addImage;
            row.alignment = EditorRowAlignment::regularLeadingMargin;
            row.segmentLabels = {localized(photos ? u"ADD PHOTOS"_s : u"ADD PDF DOCUMENTS"_s)};
            row.menu = attachmentSourceMenu(photos ? BlobItem::Purpose::image
                                                   : BlobItem::Purpose::document);
            row.segmentsEnabled = editable;
            row.enabled = editable;
            row.configured = true;
            return row;
        }
    }
    // Reached only for an identifier value not listed in the switch; the row is returned
    // unconfigured.
    return row;
}

// Collects candidate times for the given date type. These are: now rounded down to a multiple of
// 300; the start and end times of stored events that fall on the shown date's day; the edited
// occurrences of the recurrence, moved onto that day; and, for a scheduled event, the planned
// counterpart of an actual date. The list is sorted and duplicates are removed. For dateFrom or
// dateTo with a device location, the recorded timestamp is moved to the front.
std::vector<foundation::Date> CustodyEventEditorModel::proposedDates(CustodyDateType type) const {
    const foundation::Calendar calendar = foundation::Environment::calendar();
    const foundation::Date shown = m_custodyEvent.date(type);
    std::vector<foundation::Date> dates{
        rounded(foundation::Environment::now(), 300, FloatingPointRoundingRule::down)};
    const std::optional<foundation::Date> dayStart = startOfDayAddingDays(shown, calendar, 0);
    const std::optional<foundation::Date> nextDay = startOfNextDay(shown, calendar);
    auto sameDay = [&](foundation::Date date) {
        // The day is the half-open range from dayStart up to nextDay. For example, a time exactly
        // at the next midnight is excluded. The test is false when either bound could not be
        // computed.
        return dayStart && nextDay && !(date < *dayStart) && date < *nextDay;
    };
    if (dayStart && nextDay) {
        ProposalReads& reads = proposalReads();
        const std::pair<double, double> day{dayStart->timeIntervalSinceReferenceDate(),
                                            nextDay->timeIntervalSinceReferenceDate()};
        // Store results are cached per day, keyed by the day's bounds in reference-date seconds.
        // Repeated calls for the same day query the store only once until the change token moves.
        auto dayDates = reads.dayDates.find(day);
        if (dayDates == reads.dayDates.end()) {
            std::vector<foundation::Date> times;
            for (const CustodyEvent& other :
                 m_services.store->events(foundation::DateInterval(*dayStart, *nextDay))) {
                // The store may return events that overlap the day; only their endpoints that fall
                // inside the day are proposed.
                if (sameDay(other.dateFrom)) times.push_back(other.dateFrom);
                if (sameDay(other.dateTo)) times.push_back(other.dateTo);
            }
            dayDates = reads.dayDates.emplace(day, std::move(times)).first;
        }
        dates.insert(dates.end(), dayDates->second.begin(), dayDates->second.end());
        if (m_recurrenceEvent) {
            if (!reads.editedOccurrences) {
                // The edited occurrences are read once per cache lifetime and then reused for
                // every date type.
                reads.editedOccurrences = m_services.store->editedOccurrences(*m_recurrenceEvent);
            }
            for (const CustodyEvent& occurrence : *reads.editedOccurrences) {
                const foundation::Date time = occurrence.date(type);
                const std::optional<foundation::Date> occurrenceDay =
                    startOfDayAddingDays(time, calendar, 0);
                if (occurrenceDay) {
                    // The occurrence's offset from the start of its own day is added to the shown
                    // day. For example, an occurrence at 14:30 on another day proposes 14:30 on
                    // the shown day.
                    dates.push_back(*dayStart + (time - *occurrenceDay));
                }
            }
        }
    }
    if (isScheduled(m_custodyEvent.status)) {
        // For a scheduled event, the actual dates also offer the planned date as a choice.
        if (type == CustodyDateType::dateFrom) dates.push_back(m_custodyEvent.plannedDateFrom);
        if (type == CustodyDateType::dateTo) dates.push_back(m_custodyEvent.plannedDateTo);
    }
    // Sorting must come first because std::unique removes only adjacent duplicates.
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    if (type == CustodyDateType::dateFrom || type == CustodyDateType::dateTo) {
        const CustodyLocation& location = m_custodyEvent.location(type);
        if (location.type == CustodyLocation::LocationType::deviceLocation) {
            const foundation::Date recorded = location.timestamp;
            // The recorded device timestamp is removed wherever it sorted to and reinserted at the
            // front. It therefore leads the list even though the rest stays in ascending order.
            dates.erase(std::remove(dates.begin(), dates.end(), recorded), dates.end());
            dates.insert(dates.begin(), recorded);
        }
    }
    return dates;
}

// The cache is dropped whenever the store's persistent content change token differs from the one
// it was built with. Resetting it inside a const method relies on m_proposalReads being mutable.
// The returned reference is valid only until the next call replaces the cache.
CustodyEventEditorModel::ProposalReads& CustodyEventEditorModel::proposalReads() const {
    const QString token = m_services.store->persistentContentChangeToken();
    if (!m_proposalReads || m_proposalReads->token != token) {
        m_proposalReads = ProposalReads{token, {}, std::nullopt};
    }
    return *m_proposalReads;
}

// Returns nullopt when there is no last-modified date. Otherwise it formats the date from a
// localized template with day, month, year, hour and minutes, and substitutes it for the [DATE]
// placeholder in the localized text.
std::optional<QString> CustodyEventEditorModel::lastModifiedText() const {
    const std::optional<foundation::Date> date = lastModifiedDate();
    if (!date) {
        return std::nullopt;
    }
    foundation::DateFormatter formatter;
    formatter.setLocalizedDateFormatFromTemplate(u"dMyyjmm"_s);
    return localized(u"LAST MODIFIED: [DATE]"_s, {{u"[DATE]"_s, formatter.string(*date)}});
}
