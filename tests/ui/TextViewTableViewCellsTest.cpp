#include "ui/TextViewTableViewCells.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

using namespace Qt::Literals::StringLiterals;

class Editor : public QObject,
               public TableViewCellDynamicConfigurator,
               public TextViewTableViewCellDelegate,
               public URLTextViewTableViewCellDelegate,
               public URLTextFieldDelegate {
public:
    QString initial = u"https://example.org"_s;
    std::optional<QString> answer;
    std::vector<QString> changes;
    bool acceptsClicks = false;
    std::vector<QString> clicks;

    void configureCell(GenericTableViewCell* cell, const GenericTableItem&) override {
        static_cast<TextViewTableViewCellBase*>(cell)->setInputText(initial);
    }
    void textViewTableViewCellDidChangeText(TextViewTableViewCell*, const QString& text) override {
        changes.push_back(text);
    }
    QString textViewTableViewCellCommitTextChange(TextViewTableViewCell*,
                                                  const QString& text) override {
        return answer.value_or(text);
    }
    void urlTextViewTableViewCellDidChangeURLText(URLTextViewTableViewCell*,
                                                  const QString& text) override {
        changes.push_back(text);
    }
    QString urlTextViewTableViewCellCommitURLTextChange(URLTextViewTableViewCell*,
                                                        const QString& text) override {
        return answer.value_or(text);
    }
    bool urlTextFieldShouldAcceptURLTextClick(URLTextField*, const QString&) override {
        return acceptsClicks;
    }
    void urlTextFieldDidClickURLText(URLTextField*, const QString& text) override {
        clicks.push_back(text);
    }
};

const GenericTableItem urlRow(CellViewIdentifier::urlTextView, std::nullopt, u"url"_s);

TEST(URLTextViewCell, DropsEveryCharacterAURLCannotHold) {
    const struct {
        QString typed;
        QString kept;
    } cases[] = {
        {u"a b\tc"_s, u"abc"_s},
        {u"https://ex ample.org/ä?q=\"1\""_s, u"https://example.org/?q=1"_s},
        {u"#%~"_s, u"#%~"_s},
    };
    for (const auto& entry : cases) {
        Editor editor;
        editor.initial.clear();
        URLTextViewTableViewCell cell;
        cell.configure(&editor, urlRow);
        cell.valueTextView->insertPlainText(entry.typed);
        EXPECT_EQ(cell.inputText(), entry.kept);
        EXPECT_EQ(editor.changes, std::vector<QString>{entry.kept});
    }
}

TEST(TextViewCells, CommitAnswersReplaceTheTextAndReportOnce) {
    Editor editor;
    URLTextViewTableViewCell link;
    link.configure(&editor, urlRow);
    EXPECT_TRUE(editor.changes.empty());  // the controller's own text is no edit
    link.textDidEndEditing();
    EXPECT_TRUE(editor.changes.empty());
    editor.answer = u"https://example.org/"_s;
    link.textDidEndEditing();
    EXPECT_EQ(link.inputText(), u"https://example.org/"_s);
    EXPECT_EQ(editor.changes, std::vector<QString>{u"https://example.org/"_s});

    Editor notesEditor;
    notesEditor.answer = u"Trimmed"_s;
    TextViewTableViewCell notes;
    notes.configure(&notesEditor,
                    GenericTableItem(CellViewIdentifier::textView, std::nullopt, u"notes"_s));
    notes.valueTextView->setReadOnly(true);
    notes.textDidEndEditing();  // not editable: ignored
    EXPECT_TRUE(notesEditor.changes.empty());
    notes.valueTextView->setReadOnly(false);
    notes.textDidEndEditing();
    EXPECT_EQ(notes.inputText(), u"Trimmed"_s);
    EXPECT_EQ(notesEditor.changes.size(), 1u);
}

TEST(TextViewCells, TabInsertsNothingOutsideAWindow) {
    Editor editor;
    TextViewTableViewCell cell;
    cell.configure(&editor, GenericTableItem(CellViewIdentifier::textView, std::nullopt, u"n"_s));
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QKeyEvent press(QEvent::KeyPress, key,
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier,
                        key == Qt::Key_Tab ? u"\t"_s : QString());
        QCoreApplication::sendEvent(cell.valueTextView, &press);
    }
    EXPECT_EQ(cell.inputText(), editor.initial);
}

TEST(URLTextField, OnlyAcceptedClicksStopAtTheField) {
    Editor editor;
    URLTextField field;
    field.setURLTextDelegate(&editor);
    const auto click = [&field] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        press.setAccepted(true);
        QCoreApplication::sendEvent(&field, &press);
        return press.isAccepted();
    };
    EXPECT_FALSE(click());  // no text
    field.setText(u"https://example.org"_s);
    EXPECT_FALSE(click());  // refused
    editor.acceptsClicks = true;
    EXPECT_TRUE(click());
    EXPECT_EQ(editor.clicks, std::vector<QString>{u"https://example.org"_s});

    EXPECT_NE(field.cursor().shape(), Qt::PointingHandCursor);
    field.setEmphasized(true);
    EXPECT_EQ(field.cursor().shape(), Qt::PointingHandCursor);
    field.setEmphasized(false);
    EXPECT_NE(field.cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
