// The timelines' search filter and the plain text the editor shares.

#include "core/CustodyEvent.h"

#include "core/DateHelpers.h"
#include "core/DateIntervalHelpers.h"
#include "core/Localization.h"
#include "core/StringHelpers.h"
#include "core/UserInterfaceComponent.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NumberFormatter.h"

using foundation::Date;
using foundation::DateFormatter;
using foundation::NumberFormatter;
using namespace Qt::Literals::StringLiterals;

namespace {

// A plain substring search in which the empty term is found nowhere.
bool containsTerm(const QString& text, const QString& term) {
    return !term.isEmpty() && text.contains(term);
}

// The place's title and address, upper-cased; empty without a place.
QString uppercasedPlace(const std::optional<CustodyDateLocation>& dateLocation) {
    if (!dateLocation) {
        return {};
    }
    return dateLocation->location.titleAndAddress().value_or(QString()).toUpper();
}

QString formatted(Date date, DateFormatter::Style dateStyle, DateFormatter::Style timeStyle) {
    DateFormatter formatter;
    formatter.setFormattingContext(DateFormatter::Context::middleOfSentence);
    formatter.setDateStyle(dateStyle);
    formatter.setTimeStyle(timeStyle);
    return formatter.string(date);
}

// "Sun, 12/13/26 at 12:00 PM" (by the string table).
QString dateLine(const QString& rowTitle, Date date) {
    const QString text = localized(u"[WEEKDAY], [DATE] AT [TIME]"_s,
                                   {{u"[WEEKDAY]"_s, shortWeekdaySymbol(date)},
                                    {u"[DATE]"_s, formatted(date, DateFormatter::Style::shortStyle,
                                                            DateFormatter::Style::noStyle)},
                                    {u"[TIME]"_s, formatted(date, DateFormatter::Style::noStyle,
                                                            DateFormatter::Style::shortStyle)}});
    return rowTitle + u": "_s + text;
}

}  // namespace

CustodyEvent::SearchArgument CustodyEvent::SearchArgument::initFromSearchText(
    const QString& text, const std::optional<CustodyPerson>& person) {
    SearchArgument argument;
    argument.text = text;
    argument.textUppercased = text.toUpper();
    argument.custodyPerson = person;
    if (localized(u"DISAGREEMENT"_s).toUpper().startsWith(argument.textUppercased)) {
        argument.disagreement = true;
    }
    return argument;
}

bool CustodyEvent::matches(const SearchArgument& argument) const {
    return matches(argument, searchTexts());
}

CustodyEvent::SearchTexts CustodyEvent::searchTexts() const {
    return {title.toUpper(), notes.toUpper(), uppercasedPlace(dateLocationFrom()),
            uppercasedPlace(dateLocationTo())};
}

bool CustodyEvent::matches(const SearchArgument& argument, const SearchTexts& texts) const {
    const QString& term = argument.textUppercased;
    if (containsTerm(texts.title, term)) {
        return true;
    }
    if (argument.custodyPerson && (argument.custodyPerson->isEventCaregiver(*this) ||
                                   argument.custodyPerson->isEventBeneficiary(*this))) {
        return true;
    }
    if (containsTerm(texts.notes, term)) {
        return true;
    }
    if (argument.disagreement.value_or(false) &&
        deviationReason == CustodyDeviationReason::disagreement) {
        return true;
    }
    return containsTerm(texts.placeFrom, term) || containsTerm(texts.placeTo, term);
}

QString CustodyEvent::plainTextSummary(const std::vector<CustodyPerson>& allPersons) const {
    QStringList lines;

    QString heading = title;
    if (type == CustodyEventType::expense) {
        NumberFormatter formatter;
        formatter.setNumberStyle(NumberFormatter::Style::decimal);
        formatter.setMinimumFractionDigits(2);
        formatter.setMaximumFractionDigits(2);
        const QString amountValue = amount.isNaN() ? QString() : formatter.string(amount);
        if (!amountValue.isEmpty()) {
            const QString enclosed = u'(' + amountValue + u')';
            heading = heading.isEmpty() ? enclosed : heading + u' ' + enclosed;
        }
    }
    lines.append(heading);

    if (!caregiver.isEmpty() && !beneficiaries.isEmpty()) {
        const std::optional<QString> persons = caregiversBeneficiariesText(
            UserInterfaceComponent::eventSummary,
            CustodyPerson::filterHavingCommonIdentifiers(allPersons, QStringList{caregiver}),
            CustodyPerson::filterHavingCommonIdentifiers(allPersons, beneficiaries));
        if (persons) {
            lines.append(*persons + u'\n');
        }
    }

    const bool planned = isPlanned(status);
    lines.append(dateLine(
        dateRowTitle(planned ? CustodyDateType::plannedDateFrom : CustodyDateType::dateFrom),
        dateFrom));
    if (type == CustodyEventType::care) {
        lines.append(dateLine(
            dateRowTitle(planned ? CustodyDateType::plannedDateTo : CustodyDateType::dateTo),
            dateTo));
    }

    std::optional<QString> duration;
    if (type == CustodyEventType::care) {
        duration = durationTextWithNights(dateInterval());
    } else if (type == CustodyEventType::call) {
        duration = hoursAndMinutesText(dateInterval());
    }
    if (duration && !duration->isEmpty()) {
        lines.append(*duration);
    }

    if (const std::optional<QString> deviation =
            deviationText(false, false, true, true, foundation::Decimal(1))) {
        lines.append(*deviation);
    }
    if (!notes.isEmpty()) {
        lines.append(u'\n' + notes);
    }
    if (!urlString.isEmpty()) {
        lines.append(u'\n' + urlString);
    }

    for (CustodyDateType dateType : allCustodyDateTypes) {
        const std::optional<CustodyDateLocation> dateLocation = this->dateLocation(dateType);
        if (!dateLocation) {
            continue;
        }
        const CustodyLocation& location = dateLocation->location;
        const QString text = strings::joinedNonEmpty(
            {location.title, location.addressText().value_or(QString())}, u", "_s);
        if (text.isEmpty()) {
            continue;
        }
        lines.append(u'\n' + CustodyLocation::label(type, false, dateType) + u": "_s + text);
        if (const std::optional<QUrl> url = location.appleMapsLocationURL()) {
            lines.append(url->toString(QUrl::FullyEncoded));
        }
    }

    return lines.join(u'\n');
}
