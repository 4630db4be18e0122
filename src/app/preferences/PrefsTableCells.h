#pragma once

// The cells of the preference panes' record tables: a text with an optional
// image, and a button (the cell's genericButton: a push button or a
// checkbox). Each cell names itself for assistive technology with what it
// shows. A table made by makeRecordTable registers them under the pane's
// cell view identifiers.

#include "ui/GenericTableView.h"
#include "ui/GenericTableViewCell.h"

#include <QLabel>
#include <QPushButton>

#include <vector>

class PrefsTextCellView : public GenericTableViewCell {
    Q_OBJECT
public:
    explicit PrefsTextCellView(bool withImage, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return textField->text(); }
    void setImage(const QImage& image);

    QLabel* imageView = nullptr;
    QLabel* textField;
};

class PrefsButtonCellView : public GenericTableViewCell {
    Q_OBJECT
public:
    enum class Kind { push, checkbox };
    explicit PrefsButtonCellView(Kind kind, QWidget* parent = nullptr);
};

struct PrefsColumn {
    QString identifier;
    QString cellViewIdentifier;
    QString title;
    int width = 0;
    enum class Cell { text, textWithImage, pushButton, checkbox } cell = Cell::text;
};

// A table with the columns, each column's cells registered under its cell
// view identifier.
GenericTableView* makeRecordTable(const std::vector<PrefsColumn>& columns,
                                  QWidget* parent = nullptr);

// A small calendar symbol ("MenuItem_Calendar") in the colour.
QImage calendarSymbol(const QColor& color);
