#include "report/ReportEnumerations.h"

#include "core/Localization.h"

QString title(SplitType type) {
    switch (type) {
        case SplitType::none:
            return localized(QStringLiteral("NONE"));
        case SplitType::caregiver:
            return localized(QStringLiteral("CAREGIVER"));
        case SplitType::beneficiary:
            return localized(QStringLiteral("BENEFICIARY"));
        case SplitType::child:
            return localized(QStringLiteral("CHILD"));
        case SplitType::month:
            return localized(QStringLiteral("MONTH"));
    }
    return {};
}

QString title(StatusBasedLayout layout) {
    switch (layout) {
        case StatusBasedLayout::comparison:
            return localized(QStringLiteral("ACTUAL VS. SCHEDULE"));
        case StatusBasedLayout::actual:
            return localized(QStringLiteral("ACTUAL"));
        case StatusBasedLayout::schedule:
            return localized(QStringLiteral("SCHEDULE"));
    }
    return {};
}

QString title(TimelineChapterLayout layout) {
    switch (layout) {
        case TimelineChapterLayout::timeline:
            return localized(QStringLiteral("CUSTODY JOURNAL"));
        case TimelineChapterLayout::bestInterests:
            return localized(QStringLiteral("BEST INTERESTS OF THE CHILD"));
    }
    return {};
}
