#include "app/mainwindow/MainDetailsViewControler.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

MainDetailsViewControler::MainDetailsViewControler(TimelinePane* diary,
                                                   TimelinePane* reminders,
                                                   QWidget* parent)
    : QTabWidget(parent) {
    m_diaryItem = diary ? diary : new EmptyTimelinePane(DetailsContentMode::diary);
    m_remindersItem =
        reminders ? reminders : new EmptyTimelinePane(DetailsContentMode::reminders);
    addTab(m_diaryItem, localized(QStringLiteral("DIARY")));
    addTab(m_remindersItem, localized(QStringLiteral("PLANNED EVENTS / SHORT TITLE")));
    setDocumentMode(true);
}

DetailsContentMode MainDetailsViewControler::selectedContentItem() const {
    const int index = currentIndex();
    if (index < 0 || index >= count()) {
        LOG_ERROR(QStringLiteral("No selectedTabViewItem"), QStringLiteral("selectedContentItem"));
        return DetailsContentMode::none;
    }
    const auto* timeline = qobject_cast<const TimelinePane*>(widget(index));
    const DetailsContentMode content =
        timeline ? timeline->timelineContent() : DetailsContentMode::none;
    if (content != DetailsContentMode::diary && content != DetailsContentMode::reminders) {
        LOG_ERROR(QStringLiteral("Unknown selected viewController"),
                  QStringLiteral("selectedContentItem"));
        return DetailsContentMode::none;
    }
    return content;
}

void MainDetailsViewControler::setSelectedContentItem(DetailsContentMode mode) {
    QWidget* item = nullptr;
    if (mode == DetailsContentMode::diary) {
        item = m_diaryItem;
    } else if (mode == DetailsContentMode::reminders) {
        item = m_remindersItem;
    }
    const int index = item ? indexOf(item) : -1;
    if (index < 0) {
        LOG_ERROR(QStringLiteral("No matching tabViewItem"), QStringLiteral("selectedContentItem"));
        return;
    }
    setCurrentIndex(index);
}

void MainDetailsViewControler::scrollSelectedTabViewContentToTop() {
    QWidget* selected = currentWidget();
    if (!selected) {
        LOG_ERROR(QStringLiteral("No selectedTabViewItem"),
                  QStringLiteral("scrollSelectedTabViewContentToTop()"));
        return;
    }
    auto* timeline = qobject_cast<TimelinePane*>(selected);
    if (!timeline) {
        LOG_ERROR(QStringLiteral("Unsupported selected viewController class"),
                  QStringLiteral("scrollSelectedTabViewContentToTop()"));
        return;
    }
    timeline->scrollToFirstRow();
}
