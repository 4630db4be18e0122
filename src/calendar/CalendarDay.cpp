#include "calendar/CalendarDay.h"

#include <algorithm>
#include <iterator>

namespace {

// Puts the entry after the ones it does not precede: the place a stable sort
// of the whole list in assignment order gives it.
void insertSorted(std::vector<CalendarEntryPtr>& list, const CalendarEntryPtr& entry) {
    list.insert(std::upper_bound(list.begin(), list.end(), entry, entryPrecedes), entry);
}

}  // namespace

// Both lists stay what rebuilding them from all occurrences would give, without
// going over the occurrences of the day again for every new one: a busy day
// would cost its occurrences squared.
void CalendarDay::assignEntries(std::vector<CalendarEntryOccurence> newOccurrences) {
    for (const CalendarEntryOccurence& occurrence : newOccurrences) {
        if (occurrence.entry->entryType == CalendarEntry::EntryType::birthday) {
            insertSorted(birthdays, occurrence.entry);
        } else if (CalendarEntry::isHolidayType(occurrence.entry->entryType)) {
            insertSorted(holidays, occurrence.entry);
        }
    }
    if (occurrences.empty()) {
        occurrences = std::move(newOccurrences);
    } else {
        occurrences.insert(occurrences.end(), std::make_move_iterator(newOccurrences.begin()),
                           std::make_move_iterator(newOccurrences.end()));
    }
}

void CalendarDay::removeAllEntries() {
    occurrences.clear();
    birthdays.clear();
    holidays.clear();
}
