#include "calendar/CalendarDay.h"

#include <algorithm>

void CalendarDay::assignEntries(const std::vector<CalendarEntryOccurence>& newOccurrences) {
    occurrences.insert(occurrences.end(), newOccurrences.begin(), newOccurrences.end());
    birthdays.clear();
    holidays.clear();
    for (const CalendarEntryOccurence& occurrence : occurrences) {
        if (occurrence.entry->entryType == CalendarEntry::EntryType::birthday) {
            birthdays.push_back(occurrence.entry);
        } else if (CalendarEntry::isHolidayType(occurrence.entry->entryType)) {
            holidays.push_back(occurrence.entry);
        }
    }
    std::stable_sort(birthdays.begin(), birthdays.end(), entryPrecedes);
    std::stable_sort(holidays.begin(), holidays.end(), entryPrecedes);
}

void CalendarDay::removeAllEntries() {
    occurrences.clear();
    birthdays.clear();
    holidays.clear();
}
