#pragma once

// One drawable item of a calendar page, made from a custody event, a device
// event or a built-in holiday, and the piece of it that falls on one day.
//
// The initialisers fill the item's own fields; the layout of the page that
// holds the entry (CalendarContainer) fills the layout fields: where its bar
// and label lie, its bar row, its label text and its tooltip. Entries are
// shared by reference between the page and its days' occurrence lists.

#include "core/CustodyEventStatus.h"
#include "core/StoredCode.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DateInterval.h"

#include <QColor>
#include <QList>
#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct CustodyEvent;
struct DeviceEvent;
struct PrecalculatedDateHolidayDefinition;
struct RuleBasedDateHolidayDefinition;

class CalendarDay;
struct BarsLayout;

// What text a bar's label shows.
enum class BarLabelStyle { none, title, titleAndDeviation, titleAndPrimaryValue };

template <>
struct StoredCodes<BarLabelStyle> {
    using T = BarLabelStyle;
    static constexpr std::string_view typeName = "BarLabelStyle";
    static constexpr CodeEntry<T> entries[] = {
        {T::none, "", "none"},
        {T::title, "TIT", "title"},
        {T::titleAndDeviation, "TDE", "titleAndDeviation"},
        {T::titleAndPrimaryValue, "TPV", "titleAndPrimaryValue"},
    };
};

// In property lists a style travels as its code; an unknown code fails.
template <>
struct foundation::PlistCoding<BarLabelStyle> {
    static std::optional<PlistValue> encode(BarLabelStyle style) {
        return PlistValue(codeOf(style));
    }
    static std::optional<BarLabelStyle> decode(const PlistValue& value) {
        const std::optional<QString> code = value.toText();
        return code ? fromCode<BarLabelStyle>(*code) : std::nullopt;
    }
};

// The localised menu title: "NONE", "TITLE", "TITLE AND DEVIATION",
// "TITLE AND PRIMARY VALUE".
QString title(BarLabelStyle style);

class CalendarEntry;
class PlacedBars;
using CalendarEntryPtr = std::shared_ptr<CalendarEntry>;

class CalendarEntry {
public:
    // The code order is also the second key of the entry ordering.
    enum class EntryType {
        fixedPublicHoliday = 0,
        deviceHoliday = 1,
        fixedRegionalHoliday = 2,
        fixedNotPublicHoliday = 3,
        birthday = 4,
        care = 5,
        call = 6,
        expense = 7,
        memo = 8,
        deviceEvent = 9,
    };
    enum class SelectionStyle { none, selected, disabled };

    static std::optional<EntryType> entryTypeFromCode(std::int64_t code);
    static int codeOf(EntryType type) { return static_cast<int>(type); }
    static bool isHolidayType(EntryType type);

    // --- set by the initialisers

    // The source record: a CustodyEvent, a DeviceEvent or a holiday
    // definition (or a widget payload record).
    std::any context;
    EntryType entryType = EntryType::deviceEvent;
    CustodyEventStatus status = CustodyEventStatus::actual;
    QString title;
    foundation::DateInterval dateInterval;
    bool isAllDay = false;
    // One bar stripe per colour; an empty list is drawn red.
    QList<QColor> contentColors;
    QString comment;
    SelectionStyle selectionStyle = SelectionStyle::none;
    int sortIndex = 0;
    BarLabelStyle barLabelStyle = BarLabelStyle::none;

    // --- set by the page layout

    std::optional<foundation::DateInterval> barInterval;
    std::optional<bool> beginsBeforeContentDateInterval;
    std::optional<foundation::DateInterval> barAndLabelInterval;
    std::optional<int> barIndex;

    // The bar label's texts that stay the same while the event does not
    // change: the label without its start time, and the start time. The
    // main calendar shares one per stored event across its page builds;
    // barLabelTitle fills what is missing.
    struct BarLabelTexts {
        std::optional<QString> label;
        std::optional<QString> startTime;
    };
    std::shared_ptr<BarLabelTexts> keptBarLabelTexts;

    const std::optional<QString>& barLabelTitle() const { return m_barLabelTitle; }
    void setBarLabelTitle(std::optional<QString> title) { m_barLabelTitle = std::move(title); }
    // The tooltip text; one assigned with a formatter is made on first read,
    // so laying out a page costs nothing for tooltips nobody hovers.
    const std::optional<QString>& tooltip() const;
    void setTooltip(std::optional<QString> tooltip);
    void setTooltip(std::shared_ptr<const foundation::DateFormatter> timeFormatter);

    // --- initialisers

    CalendarEntry(std::any context, EntryType entryType, CustodyEventStatus status, QString title,
                  foundation::DateInterval dateInterval, bool isAllDay, QList<QColor> contentColors,
                  QString comment, SelectionStyle selectionStyle, BarLabelStyle barLabelStyle,
                  int sortIndex);
    virtual ~CalendarEntry() = default;

    // Type = event type + 5, the actual interval (zero-length at the start
    // when inverted), the notes as comment.
    static CalendarEntryPtr initFromCustodyEvent(const CustodyEvent& event,
                                                 QList<QColor> contentColors,
                                                 SelectionStyle selectionStyle,
                                                 BarLabelStyle barLabelStyle, int sortIndex);
    // A birthday before a holiday before a plain device event; the title made
    // one line, the notes cleaned and trimmed, the calendar's colour.
    static CalendarEntryPtr initFromDeviceEvent(const DeviceEvent& event,
                                                SelectionStyle selectionStyle,
                                                BarLabelStyle barLabelStyle, int sortIndex);
    // The whole day of a holiday occurrence; null when the definition has no
    // such occurrence (InternalHolidayStore.cpp).
    static CalendarEntryPtr initFromPrecalculatedHoliday(
        const PrecalculatedDateHolidayDefinition& definition, foundation::Date date,
        const foundation::Calendar& calendar, BarLabelStyle barLabelStyle, int sortIndex);
    static CalendarEntryPtr initFromRuleBasedHoliday(
        const RuleBasedDateHolidayDefinition& definition, int year,
        const foundation::Calendar& calendar, BarLabelStyle barLabelStyle, int sortIndex);

    // --- texts (CalendarEntryTexts.cpp)

    // The tooltip text by entry type.
    virtual QString tooltip(const foundation::DateFormatter& timeFormatter) const;
    // The bar label text of the entry's own label style, with the start time
    // in front for timed care, call, memo and device event entries.
    QString barLabelTitle(const foundation::DateFormatter& timeFormatter) const;

    // --- bar layout (CalendarContainer.cpp)

    // The stretch of time the bar covers: the part inside the content range,
    // widened towards the minimum duration within the days it touches.
    virtual void setBarInterval(double minimumDuration,
                                const foundation::DateInterval& contentDateInterval,
                                const std::vector<std::shared_ptr<CalendarDay>>& days);
    // Picks the bar-and-label stretch with the fewest collisions among the
    // placed entries and answers those collisions.
    virtual std::vector<CalendarEntryPtr> setBarAndLabelInterval(
        const std::vector<CalendarEntryPtr>& placed, const BarsLayout& barsLayout,
        const std::vector<std::shared_ptr<CalendarDay>>& days);
    // Picks the stretch as setBarAndLabelInterval does, from the placed
    // entries gathered already (a page lays out its bars adding each placed
    // entry to one PlacedBars); answers whether it picked one, leaving the
    // collisions to the caller.
    bool chooseBarAndLabelInterval(const PlacedBars& placed, const BarsLayout& barsLayout,
                                   const std::vector<std::shared_ptr<CalendarDay>>& days);
    // The candidate bar-and-label stretches: label inside, before or after.
    virtual std::vector<foundation::DateInterval> possibleBarAndLabelIntervals(
        const std::vector<CalendarEntryPtr>& placed, const BarsLayout& barsLayout,
        const std::vector<std::shared_ptr<CalendarDay>>& days) const;

    // --- where the label goes, for the painter

    enum class LabelPlacement { none, inside, before, after };
    // From the bar and the bar-and-label stretch: inside when they are equal,
    // before or after when the stretch reaches past that end of the bar.
    LabelPlacement labelPlacement() const;
    // The stretch the label takes outside the bar: from the stretch's start to
    // the bar's start (before), or from the bar's end to the stretch's end
    // (after); absent otherwise. The layout keeps it inside one day: the bar's
    // first day for a label before it, its last day for a label after it.
    std::optional<foundation::DateInterval> outerLabelInterval() const;

private:
    // The label of the entry's label style, without the start time.
    QString barLabelWithoutTime() const;
    // Calls `each` with every placed bar's end (or start) lying strictly
    // between the two dates.
    using PlacedDates = std::function<void(foundation::Date after, foundation::Date before,
                                           const std::function<void(foundation::Date)>& each)>;
    // possibleBarAndLabelIntervals with the placed bars' ends and starts
    // asked for as they are needed.
    std::vector<foundation::DateInterval> candidateStretches(
        const BarsLayout& barsLayout, const std::vector<std::shared_ptr<CalendarDay>>& days,
        const PlacedDates& placedEndsBetween, const PlacedDates& placedStartsBetween) const;

    std::optional<QString> m_barLabelTitle;
    mutable std::optional<QString> m_tooltip;
    mutable std::shared_ptr<const foundation::DateFormatter> m_tooltipFormatter;
};

// The entries placed on a page so far, their bars' starts and ends and
// their bar-and-label stretches' starts and ends each kept sorted: how many
// placed stretches a new one collides with (shares more than a moment with),
// and which bars end or start within a stretch of time, are then found
// without asking every placed entry. Stretches without length collide with
// nothing.
class PlacedBars {
public:
    void add(const CalendarEntry& entry);
    size_t collisions(const foundation::DateInterval& stretch) const;
    // Each placed bar's end (start) strictly between the two dates, in order.
    void forEachBarEndBetween(foundation::Date after, foundation::Date before,
                              const std::function<void(foundation::Date)>& each) const;
    void forEachBarStartBetween(foundation::Date after, foundation::Date before,
                                const std::function<void(foundation::Date)>& each) const;

private:
    std::vector<double> m_stretchStarts;
    std::vector<double> m_stretchEnds;
    std::vector<double> m_barStarts;
    std::vector<double> m_barEnds;
};

// Entry ordering: sort index, entry type code, start, then title.
bool operator<(const CalendarEntry& a, const CalendarEntry& b);
// For sorting lists of shared entries with that ordering.
bool entryPrecedes(const CalendarEntryPtr& a, const CalendarEntryPtr& b);

// The piece of an entry (its bar, or its interval when it has no bar) that
// lies in one day cell; always of positive length.
struct CalendarEntryOccurence {
    CalendarEntryPtr entry;
    foundation::DateInterval occurrenceInterval;

    // The bar starts (ends) with this piece. Without a bar: prints "Error in
    // CalendarEntryOccurence.isBarStart: Entry has no barInterval" (isLast)
    // and answers false.
    bool isBarStart() const;
    bool isLast() const;
    // The piece from which the entry's label is drawn: the bar's first piece
    // for a label inside or before the bar, its last piece for a label after
    // it (whose stretch lies in the bar's last day); false without a label.
    bool carriesBarLabel() const;

    // Same entry object and equal interval.
    bool operator==(const CalendarEntryOccurence& other) const {
        return entry == other.entry && occurrenceInterval == other.occurrenceInterval;
    }
};

// Pieces of one entry by interval, of different entries by entry ordering.
bool operator<(const CalendarEntryOccurence& a, const CalendarEntryOccurence& b);
