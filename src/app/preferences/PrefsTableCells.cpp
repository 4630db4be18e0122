#include "app/preferences/PrefsTableCells.h"

#include "core/Localization.h"
#include "platform/foundation/Log.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>

PrefsTextCellView::PrefsTextCellView(bool withImage, QWidget* parent)
    : GenericTableViewCell(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    if (withImage) {
        imageView = new QLabel(this);
        imageView->setFixedSize(16, 16);
        row->addWidget(imageView);
    }
    textField = new QLabel(this);
    textField->setTextFormat(Qt::PlainText);
    row->addWidget(textField, 1);
}

void PrefsTextCellView::setText(const QString& text) {
    textField->setText(text);
    textField->setAccessibleName(text);
    setAccessibleName(text);
}

void PrefsTextCellView::setImage(const QImage& image) {
    if (imageView) {
        imageView->setPixmap(QPixmap::fromImage(image));
    }
}

PrefsButtonCellView::PrefsButtonCellView(Kind kind, QWidget* parent)
    : GenericTableViewCell(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    if (kind == Kind::push) {
        genericButton = new QPushButton(this);
    } else {
        genericButton = new QCheckBox(this);
    }
    genericButton->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(genericButton);
    if (kind == Kind::checkbox) {
        row->addStretch();
    }
}

GenericTableView* makeRecordTable(const std::vector<PrefsColumn>& columns, QWidget* parent) {
    auto* table = new GenericTableView(parent);
    std::vector<TableColumn> tableColumns;
    for (const PrefsColumn& column : columns) {
        tableColumns.push_back({column.identifier, column.width, column.title});
        const PrefsColumn::Cell kind = column.cell;
        table->registerNib(
            [kind](const QString&, QObject*) -> QWidget* {
                switch (kind) {
                    case PrefsColumn::Cell::text:
                        return new PrefsTextCellView(false);
                    case PrefsColumn::Cell::textWithImage:
                        return new PrefsTextCellView(true);
                    case PrefsColumn::Cell::pushButton:
                        return new PrefsButtonCellView(PrefsButtonCellView::Kind::push);
                    case PrefsColumn::Cell::checkbox:
                        return new PrefsButtonCellView(PrefsButtonCellView::Kind::checkbox);
                }
                return nullptr;
            },
            column.cellViewIdentifier);
    }
    table->setColumns(std::move(tableColumns));
    table->setRowSpacing(2);
    table->setContentInsets(4, 4);
    return table;
}

QImage calendarSymbol(const QColor& color) {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(2, 3, 12, 11), 2, 2);
    painter.setBrush(color);
    painter.drawRect(QRectF(2, 3, 12, 3));
    painter.drawLine(QPointF(5, 1.5), QPointF(5, 4));
    painter.drawLine(QPointF(11, 1.5), QPointF(11, 4));
    return image;
}

std::vector<PrefsColumn> prefsColumns(const PrefsColumnKeys& keys,
                                      const std::function<void(PrefsColumn&)>& configure) {
    std::vector<PrefsColumn> columns;
    for (const auto& [identifier, cell, key] : keys) {
        PrefsColumn column;
        column.identifier = identifier;
        column.cellViewIdentifier = cell;
        column.title = localized(key);
        configure(column);
        columns.push_back(column);
    }
    return columns;
}

std::optional<QString> prefsCellViewIdentifier(const PrefsColumnKeys& keys,
                                               const QString& columnIdentifier) {
    for (const auto& [identifier, cell, key] : keys) {
        if (identifier == columnIdentifier) {
            return cell;
        }
    }
    return std::nullopt;
}

GenericTableItemPtr itemOfSenderButton(QObject* sender, const GenericTableView& table,
                                       const std::vector<GenericTableItemPtr>& items,
                                       const QString& function, const char* file, int line) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (!button) {
        logError(QStringLiteral("Unsupported sender class"), function, file, line);
        return nullptr;
    }
    if (!button->isEnabled()) {
        return nullptr;
    }
    const int row = table.rowForView(button);
    if (row < 0) {
        logError(QStringLiteral("Unable to obtain valid row index"), function, file, line);
        return nullptr;
    }
    if (row >= static_cast<int>(items.size())) {
        logError(QStringLiteral("Unable to obtain table row for index ") + QString::number(row),
                 function, file, line);
        return nullptr;
    }
    return items[static_cast<std::size_t>(row)];
}
