// Dates, validity, alignment and the clean-up of typed texts of a custody
// event.

#include "core/CustodyEvent.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"
#include "core/StringHelpers.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <memory>

using foundation::Date;
using foundation::DateInterval;
using foundation::Decimal;

namespace {

// Infinity serves as the care maximum, so std::clamp never caps a care length, and
// alignRelatedProperties can skip its upper cap by comparing against this value.
constexpr double unlimited = std::numeric_limits<double>::infinity();

// Only care has a floor, minimumCareDuration. Every other type may last zero.
double minimumDuration(CustodyEventType type) {
    return type == CustodyEventType::care ? CustodyEvent::minimumCareDuration : 0.0;
}

// Expense and memo get 0 so they stay single instants, a call is capped at maximumCallDuration,
// and care has no cap. The return after the switch covers values outside the enum.
double maximumDuration(CustodyEventType type) {
    switch (type) {
        case CustodyEventType::care:
            return unlimited;
        case CustodyEventType::call:
            return CustodyEvent::maximumCallDuration;
        case CustodyEventType::expense:
        case CustodyEventType::memo:
            return 0.0;
    }
    return unlimited;
}

// std::clamp requires the lower bound not to exceed the upper one. For example, an expense asked
// to last 120 is brought down to 0, and a care length below minimumCareDuration is raised to it.
double limitedDuration(CustodyEventType type, double length) {
    return std::clamp(length, minimumDuration(type), maximumDuration(type));
}

bool contains(const std::vector<CustodyEventStatus>& statuses, CustodyEventStatus status) {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

// Equal dates pass. A reversed pair is logged and replaced by a zero-length interval at `from`, so
// callers never get an interval whose end precedes its start.
DateInterval checkedInterval(Date from, Date to, const char* member) {
    if (to < from) {
        printLine(QStringLiteral("Error in CustodyEvent.%1: Invalid dates")
                      .arg(QString::fromLatin1(member)));
        return DateInterval(from, from);
    }
    return DateInterval(from, to);
}

// The text cut to its first `count` user-perceived characters.
QString leadingCharacters(const QString& text, qsizetype count) {
    if (text.size() <= count) {
        // Never more characters than UTF-16 units.
        return text;
    }
    // The root-locale character iterator walks grapheme clusters. If it cannot be created, the
    // fallback cuts by UTF-16 units, which can split a cluster or a surrogate pair.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        return text.left(count);
    }
    // The ICU string wraps the same UTF-16 buffer, so ICU boundaries are UTF-16 offsets into
    // `text`.
    const icu::UnicodeString icuText(reinterpret_cast<const UChar*>(text.utf16()),
                                     static_cast<int32_t>(text.size()));
    iterator->setText(icuText);
    // `boundary` starts at offset 0, and each next() moves it one cluster further. For example,
    // with count 1 and "e", a combining acute, "x" (3 units), the boundary becomes 2 and the
    // result is the accented e.
    int32_t boundary = iterator->first();
    for (qsizetype n = 0; n < count; ++n) {
        const int32_t next = iterator->next();
        // Reaching the end first means the text has fewer than `count` clusters, so all of it is
        // kept.
        if (next == icu::BreakIterator::DONE) {
            return text;
        }
        boundary = next;
    }
    return text.left(boundary);
}

// The code points of the text; a lone surrogate stays as its own value, so
// the illegal-character test removes it.
std::u32string codePointsOf(const QString& text) {
    std::u32string codePoints;
    // The UTF-16 length is an upper bound, because a surrogate pair becomes one code point.
    codePoints.reserve(static_cast<size_t>(text.size()));
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        // A high surrogate joins the next unit only if that unit is a low surrogate. The extra
        // `++i` then skips the consumed low half.
        if (QChar::isHighSurrogate(unit) && i + 1 < size &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            codePoints.push_back(QChar::surrogateToUcs4(unit, text.at(i + 1).unicode()));
            ++i;
        } else {
            codePoints.push_back(unit);
        }
    }
    return codePoints;
}

// Whitespace and line breaks trimmed by code points at both ends.
std::u32string trimmedWhitespaceAndNewlines(const std::u32string& codePoints) {
    size_t begin = 0;
    size_t end = codePoints.size();
    // An all-whitespace input leaves begin == end and yields an empty string.
    while (begin < end && strings::isWhitespaceOrNewline(codePoints[begin])) {
        ++begin;
    }
    while (end > begin && strings::isWhitespaceOrNewline(codePoints[end - 1])) {
        --end;
    }
    return codePoints.substr(begin, end - begin);
}

}  // namespace

// Only printable ASCII from '!' to '~' can pass, so space, control codes and every non-ASCII code
// point are rejected before the switch. The switch then removes the listed punctuation.
bool isURLAllowedCharacter(char32_t c) {
    if (c < 0x21 || c > 0x7E) {
        return false;
    }
    switch (c) {
        case U'"':
        case U'<':
        case U'>':
        case U'\\':
        case U'^':
        case U'`':
        case U'{':
        case U'|':
        case U'}':
            return false;
        default:
            return true;
    }
}

const Decimal& CustodyEvent::minimumAmount() {
    // The value is parsed once on first call and kept for the program's life. The result is
    // dereferenced without a check, so the literal must stay parseable.
    static const Decimal amount = *Decimal::parse("0.01");
    return amount;
}

const Decimal& CustodyEvent::maximumAmount() {
    static const Decimal amount = *Decimal::parse("9999999.99");
    return amount;
}

DateInterval CustodyEvent::dateInterval() const {
    // Routing through checkedInterval means reversed dates are logged and come back as an empty
    // interval rather than a reversed one.
    return checkedInterval(dateFrom, dateTo, "dateInterval");
}

DateInterval CustodyEvent::plannedDateInterval() const {
    return checkedInterval(plannedDateFrom, plannedDateTo, "plannedDateInterval");
}

Date CustodyEvent::date(std::optional<CustodyDateType> dateType) const {
    // Without a date type, the actual start date is returned.
    switch (dateType.value_or(CustodyDateType::dateFrom)) {
        case CustodyDateType::dateFrom:
            return dateFrom;
        case CustodyDateType::plannedDateFrom:
            return plannedDateFrom;
        case CustodyDateType::dateTo:
            return dateTo;
        case CustodyDateType::plannedDateTo:
            return plannedDateTo;
    }
    return dateFrom;
}

bool CustodyEvent::canBeUnscheduled() const {
    // Only a single event can be unscheduled: it has no recurrence rule, is not a spot of a
    // series, and is actual or already unscheduled.
    return recurrenceRule.unit == CustodyRecurrenceRule::RuleUnit::none &&
           recurrenceIdentifier.isEmpty() &&
           (status == CustodyEventStatus::actual || status == CustodyEventStatus::unscheduled);
}

// The checks run in order, and the first failure returns false. No check changes the event.
bool CustodyEvent::isValid() const {
    if (status == CustodyEventStatus::unscheduled && !canBeUnscheduled()) {
        return false;
    }
    if (title.isEmpty() || caregiver.isEmpty()) {
        return false;
    }
    // A removed spot is the only status allowed to have no beneficiaries.
    if (beneficiaries.isEmpty() && status != CustodyEventStatus::removedSpot) {
        return false;
    }
    const bool instantaneous = type == CustodyEventType::expense || type == CustodyEventType::memo;
    if (instantaneous && (plannedDateTo != plannedDateFrom || dateTo != dateFrom)) {
        return false;
    }

    const double plannedLength = plannedDateTo - plannedDateFrom;
    const double actualLength = dateTo - dateFrom;
    // Written so that a length that is not a number fails every test.
    const auto within = [](double length, double minimum, double maximum) {
        return length >= minimum && length <= maximum;
    };
    // Each type's lengths must lie in its range. Care uses minimumCareDuration up to no limit, a
    // call uses 0 up to maximumCallDuration, and expense and memo must be exactly 0.
    switch (type) {
        case CustodyEventType::expense:
        case CustodyEventType::memo:
            if (!within(plannedLength, 0.0, 0.0) || !within(actualLength, 0.0, 0.0)) {
                return false;
            }
            break;
        case CustodyEventType::care:
            if (!within(plannedLength, minimumCareDuration, unlimited) ||
                !within(actualLength, minimumCareDuration, unlimited)) {
                return false;
            }
            break;
        case CustodyEventType::call:
            if (!within(plannedLength, 0.0, maximumCallDuration) ||
                !within(actualLength, 0.0, maximumCallDuration)) {
                return false;
            }
            // A scheduled call needs a positive planned length. The negated form also rejects a
            // length that is not a number.
            if (isScheduled(status) && !(plannedLength > 0.0)) {
                return false;
            }
            break;
    }

    // Both the actual and the planned amount of an expense must lie in [0.01, 9999999.99], unless
    // the expense is a removed spot.
    if (type == CustodyEventType::expense && status != CustodyEventStatus::removedSpot) {
        const auto inRange = [](const Decimal& value) {
            return !value.isNaN() && value >= minimumAmount() && value <= maximumAmount();
        };
        if (!inRange(amount) || !inRange(plannedAmount)) {
            return false;
        }
    }
    // A deviation reason may only be set on a status listed by deviationStatuses().
    if (deviationReason != CustodyDeviationReason::none && !contains(deviationStatuses(), status)) {
        return false;
    }
    // A recurrence identifier and a recurrence spot come together or not at all.
    if (recurrenceIdentifier.isEmpty() != recurrenceSpot.isEmpty()) {
        return false;
    }
    // A spot of a series cannot carry its own recurrence rule.
    if (!recurrenceIdentifier.isEmpty() &&
        recurrenceRule.unit != CustodyRecurrenceRule::RuleUnit::none) {
        return false;
    }
    // A spot's identifier must be the series identifier followed by the spot. For example, "A" and
    // "7" require the identifier "A7".
    if (!recurrenceIdentifier.isEmpty() && !recurrenceSpot.isEmpty() &&
        identifier != recurrenceIdentifier + recurrenceSpot) {
        return false;
    }
    // A rule must not produce a repetition inside the event's own planned interval.
    if (recurrenceRule.hasRepetitionInInterval(plannedDateInterval())) {
        return false;
    }
    // The silent cap lets the date list be counted. Exceeding maximumRepetitionCount invalidates
    // the event.
    if (recurrenceRule.repetitionDates(plannedDateFrom, CustodyRecurrenceRule::CapLine::silent)
            .size() > CustodyRecurrenceRule::maximumRepetitionCount) {
        return false;
    }
    if (blobContainer && blobContainer->totalDataSize() > maximumAttachmentsSize) {
        return false;
    }
    return true;
}

// Statuses that only carry a plan copy the planned values into the actual ones. Unscheduled copies
// the other way, and actual or deleted events keep both sets.
void CustodyEvent::alignRelatedProperties() {
    switch (status) {
        case CustodyEventStatus::planned:
        case CustodyEventStatus::canceled:
        case CustodyEventStatus::virtualSpot:
        case CustodyEventStatus::removedSpot:
            dateFrom = plannedDateFrom;
            dateTo = plannedDateTo;
            amount = plannedAmount;
            break;
        case CustodyEventStatus::unscheduled:
            plannedDateFrom = dateFrom;
            plannedDateTo = dateTo;
            plannedAmount = amount;
            break;
        case CustodyEventStatus::actual:
        case CustodyEventStatus::permanentlyDeleted:
            break;
    }

    const double minimum = minimumDuration(type);
    // Lengths are fixed by moving the end and never the start. For example, a memo gets dateTo =
    // dateFrom, and an overlong call ends at dateFrom + maximumCallDuration.
    dateTo = std::max(dateTo, dateFrom + minimum);
    plannedDateTo = std::max(plannedDateTo, plannedDateFrom + minimum);
    const double maximum = maximumDuration(type);
    if (maximum != unlimited) {
        dateTo = std::min(dateTo, dateFrom + maximum);
        plannedDateTo = std::min(plannedDateTo, plannedDateFrom + maximum);
    }

    // A deviation reason survives only for statuses that allow one, matching the rule isValid
    // enforces.
    if (!contains(deviationStatuses(), status)) {
        deviationReason = CustodyDeviationReason::none;
    }
    if (status == CustodyEventStatus::unscheduled) {
        plannedLocationFrom = CustodyLocation::defaultLocation();
        plannedLocationTo = CustodyLocation::defaultLocation();
    }
    // Validity is checked after all adjustments. Failure is only logged, and the adjusted values
    // are kept.
    if (!isValid()) {
        printLine(QStringLiteral("Warning in CustodyEvent.alignRelatedProperties: Detected "
                                 "invalid properties for event: ") +
                  identifier);
    }
}

CustodyEvent CustodyEvent::updatingDate(CustodyDateType dateType, Date newDate) const {
    // The event is copied, and the change and alignment apply to the copy only.
    CustodyEvent result = *this;
    const bool planned =
        dateType == CustodyDateType::plannedDateFrom || dateType == CustodyDateType::plannedDateTo;
    // The references select either the actual pair or the planned pair inside the copy.
    Date& start = planned ? result.plannedDateFrom : result.dateFrom;
    Date& end = planned ? result.plannedDateTo : result.dateTo;

    if (dateType == CustodyDateType::dateFrom || dateType == CustodyDateType::plannedDateFrom) {
        // Care keeps its end; the other types move as a whole.
        const Date currentEnd = type == CustodyEventType::care ? end : newDate + (end - start);
        // For example, a call from 10 to 40 whose start moves to 30 keeps its length and ends at
        // 60. A care event from 10 to 40 keeps its end, so its length becomes 10, which is raised
        // to minimumCareDuration if that is larger.
        const double length = limitedDuration(type, currentEnd - newDate);
        start = newDate;
        end = newDate + length;
    } else {
        // Setting an end keeps that end and places the start before it by the clamped length. For
        // a memo the length is 0, so the start equals the new end.
        const double length = limitedDuration(type, newDate - start);
        end = newDate;
        start = newDate - length;
    }
    // Alignment runs last. For a planned, canceled or spot status, a change to the actual dates is
    // overwritten by the planned dates.
    result.alignRelatedProperties();
    return result;
}

QString CustodyEvent::sanitizedTitle(const QString& text) {
    // The title is flattened to one line, then cut to maximumTitleLength grapheme clusters. A
    // title that ends up empty is replaced by the localized "UNTITLED" text.
    const QString title = leadingCharacters(strings::singleLineSanitized(text), maximumTitleLength);
    if (title.isEmpty()) {
        return localized(QStringLiteral("UNTITLED"));
    }
    return title;
}

bool CustodyEvent::isValidTitle(const QString& text) {
    const QString line = strings::singleLineSanitized(text);
    // Unlike sanitizedTitle, an overlong or empty line is rejected here rather than cut or
    // replaced.
    return !line.isEmpty() && strings::characterCount(line) <= maximumTitleLength;
}

QString CustodyEvent::sanitizedNotes(const QString& text) {
    std::u32string kept;
    kept.reserve(static_cast<size_t>(text.size()));
    // Illegal code points are dropped and tabs become spaces, but inner line breaks are kept. For
    // example, "\tHi\n" becomes " Hi\n" and then "Hi" after trimming.
    for (const char32_t c : codePointsOf(text)) {
        if (strings::isIllegalCharacter(c)) {
            continue;
        }
        kept.push_back(c == U'\t' ? U' ' : c);
    }
    return QString::fromStdU32String(trimmedWhitespaceAndNewlines(kept));
}

QString CustodyEvent::sanitizedImportedNotes(const QString& text) {
    // The cut is applied after cleaning, so the limit counts only kept characters.
    return leadingCharacters(sanitizedNotes(text), maximumImportedNotesLength);
}

QString CustodyEvent::sanitizedURLString(const QString& text) {
    QString url;
    url.reserve(text.size());
    for (const QChar c : text) {
        // Surrogates are outside the set, so UTF-16 units can be tested alone.
        if (isURLAllowedCharacter(c.unicode())) {
            url.append(c);
        }
    }
    if (!url.isEmpty() && !url.contains(QLatin1String("://"))) {
        url.prepend(QLatin1String("https://"));
    }
    // The cut counts UTF-16 units after the prefix is added, so the prefix uses part of
    // maximumURLLength.
    return url.left(maximumURLLength);
}
