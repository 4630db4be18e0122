#include "app/maincalendar/MainCalendarPane.h"

#include "core/Localization.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

NavigationSegmentedControl::NavigationSegmentedControl(const QString& backTitle,
                                                       const QString& forwardTitle, QWidget* parent,
                                                       const QString& backSymbol,
                                                       const QString& forwardSymbol)
    : QWidget(parent),
      m_back(new QPushButton(backSymbol, this)),
      m_forward(new QPushButton(forwardSymbol, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    int index = 0;
    for (QPushButton* button : {m_back, m_forward}) {
        const QString& title = index == 0 ? backTitle : forwardTitle;
        button->setAccessibleName(title);
        button->setToolTip(title);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAutoDefault(false);
        button->setFixedWidth(32);
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, index] {
            m_selectedSegment = index;
            emit activated();
        });
        ++index;
    }
}

MainCalendarPane::MainCalendarPane(MainCalendarViewController* controller, QWidget* parent)
    : QWidget(parent),
      m_navigationBox(new QFrame(this)),
      m_monthControl(new NavigationSegmentedControl(localized(QStringLiteral("PREVIOUS MONTH")),
                                                    localized(QStringLiteral("NEXT MONTH")),
                                                    m_navigationBox)),
      m_yearControl(new NavigationSegmentedControl(
          localized(QStringLiteral("PREVIOUS YEAR")), localized(QStringLiteral("NEXT YEAR")),
          m_navigationBox, QStringLiteral("«"), QStringLiteral("»"))),
      m_todayButton(new QPushButton(localized(QStringLiteral("TODAY")), m_navigationBox)),
      m_monthTextField(new QLabel(m_navigationBox)),
      m_yearTextField(new QLabel(m_navigationBox)),
      m_calendarView(new CalendarView(this)) {
    m_navigationBox->setObjectName(QStringLiteral("calendarNavigationBox"));
    m_monthControl->setObjectName(QStringLiteral("monthSegmentedControl"));
    m_yearControl->setObjectName(QStringLiteral("yearSegmentedControl"));
    m_todayButton->setObjectName(QStringLiteral("todayButton"));
    m_monthTextField->setObjectName(QStringLiteral("monthTextField"));
    m_yearTextField->setObjectName(QStringLiteral("yearTextField"));
    m_calendarView->setObjectName(QStringLiteral("calendarView"));

    m_monthControl->setAccessibleName(localized(QStringLiteral("MONTH")));
    m_yearControl->setAccessibleName(localized(QStringLiteral("YEAR")));
    m_todayButton->setAccessibleName(m_todayButton->text());
    m_todayButton->setFocusPolicy(Qt::StrongFocus);
    m_todayButton->setAutoDefault(false);
    m_monthTextField->setAccessibleName(localized(QStringLiteral("MONTH")));
    m_yearTextField->setAccessibleName(localized(QStringLiteral("YEAR")));
    m_monthTextField->setTextFormat(Qt::PlainText);
    m_yearTextField->setTextFormat(Qt::PlainText);
    QFont titleFont = m_monthTextField->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    m_monthTextField->setFont(titleFont);
    m_yearTextField->setFont(titleFont);
    m_calendarView->setAccessibleName(localized(QStringLiteral("CALENDAR")));

    auto* strip = new QHBoxLayout(m_navigationBox);
    strip->setContentsMargins(12, 6, 12, 6);
    strip->addWidget(m_monthTextField);
    strip->addWidget(m_yearTextField);
    strip->addStretch(1);
    strip->addWidget(m_monthControl);
    strip->addWidget(m_todayButton);
    strip->addWidget(m_yearControl);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_navigationBox);
    column->addWidget(m_calendarView, 1);
    setTabOrder(m_monthControl->segmentButton(0), m_monthControl->segmentButton(1));
    setTabOrder(m_monthControl->segmentButton(1), m_todayButton);
    setTabOrder(m_todayButton, m_yearControl->segmentButton(0));
    setTabOrder(m_yearControl->segmentButton(0), m_yearControl->segmentButton(1));
    setTabOrder(m_yearControl->segmentButton(1), m_calendarView);

    QPointer<MainCalendarViewController> target(controller);
    for (NavigationSegmentedControl* control : {m_monthControl, m_yearControl}) {
        connect(control, &NavigationSegmentedControl::activated, this, [target, control] {
            if (target) {
                target->handleChangeKeyDateAction(control);
            }
        });
    }
    connect(m_todayButton, &QPushButton::clicked, this, [target, this] {
        if (target) {
            target->handleChangeKeyDateAction(m_todayButton);
        }
    });
    m_calendarView->setDelegate(controller, controller);
}

void MainCalendarPane::setCalendarContainer(std::shared_ptr<CalendarContainer> container) {
    m_calendarView->setCalendarContainer(std::move(container));
}

std::shared_ptr<CalendarContainer> MainCalendarPane::calendarContainer() const {
    return m_calendarView->calendarContainer();
}

void MainCalendarPane::setKeyDateTitles(const QString& month, const QString& year) {
    m_monthTextField->setText(month);
    m_yearTextField->setText(year);
    m_calendarView->setAccessibleDescription(
        localized(QStringLiteral("CALENDAR OF [MONTH] [YEAR]"),
                  {{QStringLiteral("[MONTH]"), month}, {QStringLiteral("[YEAR]"), year}}));
}

void MainCalendarPane::cancelActionMenuTracking() { m_calendarView->cancelActionMenuTracking(); }
