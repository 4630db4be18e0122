#pragma once

// The stack of advice bars above a details table: short coloured bars with a
// white, wrapping text. Critical bars are red; informative bars use the
// named colour "AlertBackground" (orange where it is not registered).

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

enum class AdviceItemStyle { critical = 0, informative = 1 };

class AdviceItemView : public QWidget {
    Q_OBJECT
public:
    AdviceItemView(AdviceItemStyle style, const QString& title);
    ~AdviceItemView() override;

    AdviceItemStyle style() const { return m_style; }
    QString title() const;
    // The bar's fill in the current appearance.
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const AdviceItemStyle m_style;
    QLabel* m_label;
};

// One advice line. Its view is made by the caller with the same style and
// title; the item keeps the view alive while it is not in an advice view.
struct AdviceItem {
    AdviceItemStyle style;
    QString title;
    std::shared_ptr<AdviceItemView> view;

    static AdviceItem make(AdviceItemStyle style, const QString& title) {
        return {style, title, std::make_shared<AdviceItemView>(style, title)};
    }
};

class AdviceView : public QWidget {
    Q_OBJECT
public:
    explicit AdviceView(QWidget* parent = nullptr);
    ~AdviceView() override;

    const std::vector<AdviceItem>& items() const { return m_items; }
    // Replaces every bar by the bars of the new items, top to bottom in order,
    // 1 point apart; no items take no height.
    void setItems(std::vector<AdviceItem> items);

private:
    void detachBars();

    QVBoxLayout* m_stack;
    std::vector<AdviceItem> m_items;
};
