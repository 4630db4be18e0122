// The editor from the keyboard and for assistive technology: the Tab order,
// pop-ups opened from the keyboard, a name on every control; and the
// attachments' preview.

#include "EditorWindowFixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace editorfixture {
namespace {

class EditorKeyboard : public EditorWindowTest {
protected:
    CustodyEvent careEventWithPhotos(int count) {
        CustodyEvent event = withPersons(newEvent(CustodyEventType::care));
        for (int index = 0; index < count; ++index) {
            QImage image(40 + index, 30, QImage::Format_RGB32);
            image.fill(index == 0 ? Qt::red : Qt::green);
            QByteArray data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG");
            event.blobContainer->items.push_back(BlobItem{
                BlobItem::newIdentifier(), data, u"public.jpeg"_s, BlobItem::Purpose::image, {}});
        }
        return stored(event);
    }

    // The row of the focused control, or -1.
    static int focusedRow(CustodyEventViewController* editor) {
        QWidget* focused = QApplication::focusWidget();
        return focused ? editor->tableView()->rowForView(focused) : -1;
    }
};

TEST_F(EditorKeyboard, TabVisitsTheEditableRowsInOrder) {
    CustodyEventViewController* editor = present(careEventWithPhotos(0));
    ASSERT_NE(editor, nullptr);
    auto* title = cellOf<TextComboBoxTableViewCell>(editor, EditorItemIdentifier::title);
    ASSERT_NE(title, nullptr);
    title->valueComboBox->setFocus(Qt::TabFocusReason);
    std::vector<int> rows{focusedRow(editor)};
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const int row = focusedRow(editor);
        if (row == rows.front() || row < 0) {
            break;
        }
        rows.push_back(row);
    }
    // Forward through the table, each typing row on its way.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << ::testing::PrintToString(rows);
    QStringList visited;
    for (int row : rows) {
        visited.append(*editor->contentArray[static_cast<size_t>(row)]->itemIdentifier);
    }
    for (const char* expected : {"title", "plannedDateFrom", "plannedDateTo", "notes", "urlText"}) {
        EXPECT_TRUE(visited.contains(QString::fromLatin1(expected)))
            << expected << " not in " << visited.join(u", "_s).toStdString();
    }
    // Disabled rows are skipped: a planned event's actual dates.
    EXPECT_FALSE(visited.contains(u"dateFrom"_s));
}

TEST_F(EditorKeyboard, PopUpsOpenWithSpaceOrAltDown) {
    CustodyEventViewController* editor = present(careEventWithPhotos(0));
    ASSERT_NE(editor, nullptr);
    auto* caregiver = cellOf<PopUpButtonTableViewCell>(editor, EditorItemIdentifier::caregiver);
    ASSERT_NE(caregiver, nullptr);
    QComboBox* popUp = caregiver->valuePopUpButton;
    EXPECT_EQ(popUp->currentText(), u"Mum"_s);
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_Space), QKeyCombination(Qt::AltModifier, Qt::Key_Down)}) {
        popUp->setFocus(Qt::TabFocusReason);
        QTest::keyClick(popUp, key.key(), key.keyboardModifiers());
        EXPECT_TRUE(popUp->view()->isVisible());
        popUp->hidePopup();
        settle();
    }
}

TEST_F(EditorKeyboard, EveryControlHasAnAccessibleName) {
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "owned");
        CustodyEvent event = careEventWithPhotos(1);
        event.notes = u"Swimming"_s;
        event.urlString = u"https://example.org"_s;
        if (shared) {
            event.managedObjectID.reset();
            event.identifier = CustodyEvent::newIdentifier();
            event.accessLevel = RecordAccessLevel::sharedReadOnly;
        }
        CustodyEventViewController* editor = present(event);
        ASSERT_NE(editor, nullptr);
        CustodyEventWindow* window = editor->window();
        // Every row made.
        for (int row = 0; row < static_cast<int>(editor->contentArray.size()); ++row) {
            editor->tableView()->scrollRowToVisible(row);
        }
        int checked = 0;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(window) || widget->focusProxy() ||
                qobject_cast<QComboBox*>(widget->parentWidget())) {
                continue;
            }
            const bool control = (widget->focusPolicy() & Qt::TabFocus) ||
                                 qobject_cast<QAbstractButton*>(widget) ||
                                 qobject_cast<QComboBox*>(widget);
            if (!control) {
                continue;
            }
            ++checked;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString()
                << " in row " << editor->tableView()->rowForView(widget);
        }
        EXPECT_GT(checked, shared ? 1 : 10);
        window->close();
        settle();
    }
}

TEST_F(EditorKeyboard, PreviewReopensTheFirstAttachmentAfterPaging) {
    CustodyEventViewController* editor = present(careEventWithPhotos(2));
    ASSERT_NE(editor, nullptr);
    const std::vector<BlobItem> items = editor->model()->previewBlobItems();
    ASSERT_EQ(items.size(), 2u);
    editor->presentBlobItemPreviewPanel(items[0]);
    PreviewPanel* panel = PreviewPanel::sharedPanelControlledBy(editor);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->currentItemIndex(), 0);
    EXPECT_EQ(panel->shownKind(), PreviewPanel::ShownKind::image);
    QTest::keyClick(panel, Qt::Key_Right);
    EXPECT_EQ(panel->currentItemIndex(), 1);
    // Asking for the first one again shows it.
    editor->presentBlobItemPreviewPanel(items[0]);
    EXPECT_EQ(panel->currentItemIndex(), 0);
    // Closing the editor closes the panel it drives.
    QPointer<CustodyEventWindow> window = editor->window();
    window->close();
    settle();
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(PreviewPanel::sharedPanelControlledBy(editor), nullptr);
    delete panel;
}

}  // namespace
}  // namespace editorfixture
