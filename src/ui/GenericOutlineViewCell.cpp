/*
 * Builds the row widget for each cell kind and fills it from an item. configure records the item's
 * identifier, title and image and then lets a controller implementing
 * OutlineViewCellDynamicConfigurator set the rest; showsItem checks those records against an item
 * and defers to the configurator for the rest, so it can only be true after configure ran for that
 * same item.
 */
#include "ui/GenericOutlineViewCell.h"

#include "core/Localization.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>

GenericOutlineViewCell::GenericOutlineViewCell(Parts parts, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 4, 0);
    row->setSpacing(4);
    if (parts == Parts::imageAndText) {
        imageView = new QLabel;
        imageView->setFixedSize(16, 16);
        imageView->setScaledContents(true);
        row->addWidget(imageView);
    }
    if (parts == Parts::option) {
        auto* check = new QCheckBox;
        check->setAccessibleName(localized(QStringLiteral("ACCESSIBLE OPTION")));
        genericButton = check;
        row->addWidget(check);
    }
    // Every kind has the text field; the image view exists only for imageAndText and the button
    // only for option and button, so other parts stay null.
    textField = new QLabel;
    textField->setTextFormat(Qt::PlainText);
    // Node rows get a smaller bold title in the placeholder colour.
    if (parts == Parts::node) {
        QFont font = textField->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.9);
        textField->setFont(font);
        textField->setForegroundRole(QPalette::PlaceholderText);
    }
    // Stretch 1 lets the title take the spare width and pushes a button to the right end.
    row->addWidget(textField, 1);
    if (parts == Parts::button) {
        auto* button = new QPushButton;
        button->setAccessibleName(localized(QStringLiteral("ACCESSIBLE BUTTON")));
        genericButton = button;
        row->addWidget(button);
    }
}

void GenericOutlineViewCell::configure(QObject* controller, const GenericOutlineItem& item) {
    // Recorded for showsItem, which never matches before the first configure.
    m_itemIdentifier = item.itemIdentifier();
    if (textField) {
        textField->setText(item.title);
        textField->setAccessibleName(item.title);
    }
    setAccessibleName(item.title);
    if (imageView) {
        // Kept for showsItem to compare; a missing image becomes a null image and clears the
        // previous pixmap.
        m_image = item.image.value_or(QImage());
        imageView->setPixmap(m_image.isNull() ? QPixmap() : QPixmap::fromImage(m_image));
    }
    // A name set at construction is kept; only an unnamed button takes the title.
    if (genericButton && genericButton->accessibleName().isEmpty()) {
        genericButton->setAccessibleName(item.title);
    }
    // Runs last, so the configurator can override anything set above.
    if (auto* configurator = dynamic_cast<OutlineViewCellDynamicConfigurator*>(controller)) {
        configurator->configureCell(this, item);
    }
}

bool GenericOutlineViewCell::showsItem(QObject* controller, const GenericOutlineItem& item) const {
    if (m_itemIdentifier.isEmpty() || m_itemIdentifier != item.itemIdentifier() ||
        accessibleName() != item.title) {
        return false;
    }
    if (textField && textField->text() != item.title) {
        return false;
    }
    if (imageView && m_image != item.image.value_or(QImage())) {
        return false;
    }
    const auto* configurator = dynamic_cast<const OutlineViewCellDynamicConfigurator*>(controller);
    // Without a configurator a cell with a button is always treated as stale, since only the
    // configurator knows what its button should show.
    return configurator ? configurator->cellShowsItem(*this, item) : !genericButton;
}
