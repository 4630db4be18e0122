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

#include <functional>
#include <optional>
#include <tuple>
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

// A pane's columns as it declares them: the column identifier, the cell view
// identifier and the string-table key of the title.
using PrefsColumnKeys = std::vector<std::tuple<QString, QString, QString>>;

// The table columns of the declared ones, titled by their keys; `configure`
// sets each column's cell kind and width.
std::vector<PrefsColumn> prefsColumns(const PrefsColumnKeys& keys,
                                      const std::function<void(PrefsColumn&)>& configure);

// The cell view identifier of a declared column; none for another column.
std::optional<QString> prefsCellViewIdentifier(const PrefsColumnKeys& keys,
                                               const QString& columnIdentifier);

// The row item of a button in one of the table's cells that sent an action:
// null for a disabled button, and null with a line logged under the caller's
// function (and file and line) when the sender is no button ("Unsupported
// sender class") or its row is none of the items ("Unable to obtain valid
// row index", "Unable to obtain table row for index N").
GenericTableItemPtr itemOfSenderButton(QObject* sender, const GenericTableView& table,
                                       const std::vector<GenericTableItemPtr>& items,
                                       const QString& function,
                                       const char* file = __builtin_FILE(),
                                       int line = __builtin_LINE());

// A table with the columns, each column's cells registered under its cell
// view identifier.
GenericTableView* makeRecordTable(const std::vector<PrefsColumn>& columns,
                                  QWidget* parent = nullptr);

// A small calendar symbol ("MenuItem_Calendar") in the colour.
QImage calendarSymbol(const QColor& color);
