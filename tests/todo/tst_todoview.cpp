#include "core/Prefs.h"
#include "panel/ClearButton.h"
#include "panel/KitSupport.h"
#include "panel/PanelHeader.h"
#include "panel/PanelPalette.h"
#include "panel/SymbolButton.h"
#include "panel/TypedText.h"
#include "panel/TypedTimeEdit.h"
#include "platform/Defaults.h"
#include "platform/WallClock.h"
#include "support/LongTexts.h"
#include "support/OutsideWriter.h"
#include "support/QuickSettling.h"
#include "support/TimeParts.h"
#include "todo/ReminderText.h"
#include "todo/TodoStore.h"
#include "todo/TodoText.h"
#include "todo/view/AddField.h"
#include "todo/view/TimeCard.h"
#include "todo/view/TodoList.h"
#include "todo/view/TodoRow.h"
#include "todo/view/TodoView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <memory>

namespace {

// A store over a fresh folder and the tool on screen, with the panel's colours.
struct ViewFixture {
    QTemporaryDir dir;
    std::unique_ptr<TodoStore> store;
    std::unique_ptr<TodoView> view;

    explicit ViewFixture(const QList<QString>& texts = {}, int height = 420)
    {
        store = std::make_unique<TodoStore>(dir.path(), TodoStore::TrashFunction(), nullptr);
        for (const QString& t : texts)
            store->add(t);
        view = std::make_unique<TodoView>(*store);
        view->setPalette(PanelPalette::forScheme(ColorScheme::light, PanelPalette::standardPink(ColorScheme::light),
                                                 Qt::white));
        view->resize(300, height);
        view->show();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    TodoRow* row(int index) const
    {
        return view->list()->ensureVisible(store->items().at(index).id);
    }
    QStringList fileTexts() const
    {
        QFile f(dir.filePath(QStringLiteral("To Do.json")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList texts;
        for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array())
            texts << v.toObject().value(QLatin1String("text")).toString();
        return texts;
    }
    QString texts() const
    {
        QStringList list;
        for (const TodoItem& i : store->items())
            list << i.text;
        return list.join(QLatin1String(" | "));
    }
    // Hovers a row the way the pointer does.
    void hover(TodoRow* row) const
    {
        QTest::mouseMove(view.get(), row->mapTo(view.get(), QPoint(row->width() / 2, row->height() / 2)));
        QTRY_VERIFY(row->isHovering());
    }
    static QMenu* openMenu()
    {
        QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 2000);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    static QStringList actionTexts(QMenu* menu)
    {
        QStringList list;
        for (QAction* a : menu->actions())
            list << (a->isSeparator() ? QStringLiteral("—") : a->text());
        return list;
    }
    static void trigger(QMenu* menu, const QString& text)
    {
        QVERIFY2(menu, "no menu open");
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                a->trigger();
                menu->close();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no menu item ") + text));
    }
};

// The reminder card open on "Call the bank", in a locale, the clock at 02:20
// on 15 March 2030: the card shows 03:20.
struct CardFixture {
    static QDate today() { return QDate(2030, 3, 15); }

    // Set before the tool is made, and undone after it is gone.
    struct LocaleAndClock {
        explicit LocaleAndClock(const QString& locale)
        {
            QLocale::setDefault(QLocale(locale));
            WallClock::setSource([] { return QDateTime(today(), QTime(2, 20)); });
        }
        ~LocaleAndClock()
        {
            WallClock::setSource({});
            QLocale::setDefault(QLocale::c());
        }
        LocaleAndClock(const LocaleAndClock&) = delete;
        LocaleAndClock& operator=(const LocaleAndClock&) = delete;
    } settings;
    ViewFixture f {{QStringLiteral("Call the bank")}};
    TimeCard* card = nullptr;
    TypedTimeEdit* picker = nullptr;
    QLineEdit* line = nullptr;

    explicit CardFixture(const QString& locale)
        : settings(locale)
    {
        f.view->pickTime(f.store->items().at(0));
        card = f.view->timeCard();
        QVERIFY(card);
        picker = card->picker();
        QTRY_VERIFY(picker->hasFocus());
        QCOMPARE(picker->dateTime(), QDateTime(today(), QTime(3, 20))); // an hour ahead
        line = picker->findChild<QLineEdit*>();
        QVERIFY(line);
    }
};

} // namespace

class TestTodoView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unreadableOutsideVersionIsToldOnce_data();
    void unreadableOutsideVersionIsToldOnce();
    void subtitleCountsOpenItems_data();
    void subtitleCountsOpenItems();
    void listBeingReadOrTooLargeIsTold();
    void addRowAddsAndKeepsTheFocus();
    void editingInPlace();
    void unchangedEditorWritesNothing_data();
    void unchangedEditorWritesNothing();
    void editorSurvivesItsContextMenu();
    void tickingMovesTheRowAndDropsTheChip();
    void hoverShowsTheRowTools();
    void draggingARow_data();
    void draggingARow();
    void reminderMenuAndTimeCard();
    void passedTimeReasonIsWhole_data();
    void passedTimeReasonIsWhole();
    void timeCardTakesReturn();
    void longListMakesOnlyVisibleRows();
    void rowsByKeyboard();
    void longListByKeyboard();
    void longTextsThroughTheRowAndEditor_data();
    void longTextsThroughTheRowAndEditor();
    void editorTakesTheBeginningAfterOpening_data();
    void editorTakesTheBeginningAfterOpening();
    void fieldAndEditorTakeAnyLength();
    void addFieldTakesMegabytesInPieces_data();
    void addFieldTakesMegabytesInPieces();
    void addFieldKeysCrossPieces();
    void passedTimeIsRefusedInTheCard();
    void aTypedTimeIsTheReminderSet_data();
    void aTypedTimeIsTheReminderSet();
    void aTypedDateIsTheReminderSet_data();
    void aTypedDateIsTheReminderSet();
    void keyboardReturnsFromTheCardToItsRow();
    void itemRemovedElsewhereWhileEditedComesBack();
    void addFieldTextIsKeptWhenLeft_data();
    void addFieldTextIsKeptWhenLeft();
};

void TestTodoView::subtitleCountsOpenItems_data()
{
    QTest::addColumn<int>("open");
    QTest::addColumn<int>("done");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("nothing open") << 0 << 2 << QStringLiteral("All done");
    QTest::newRow("three open, two done") << 3 << 2 << QStringLiteral("3 left");
    QTest::newRow("one open") << 1 << 0 << QStringLiteral("1 left");
}

void TestTodoView::subtitleCountsOpenItems()
{
    QFETCH(int, open);
    QFETCH(int, done);
    QFETCH(QString, subtitle);
    ViewFixture f;
    // Start from the defaults (one open, one done) and shape the list.
    for (int i = 0; i < open + done; ++i)
        f.store->add(QStringLiteral("item %1").arg(i));
    const QList<TodoItem> before = f.store->items();
    for (const TodoItem& item : before) {
        if (item.text == QLatin1String("Add your first to do") || item.text == QLatin1String("Open Tindelle"))
            f.store->deleteItem(item.id);
    }
    for (int i = 0; i < done; ++i)
        f.store->toggle(f.store->items().constFirst().id);
    QCOMPARE(f.view->subtitle()->text(), subtitle);
}

// While the list is read, and when it is too large to read, the tool says
// so in words and takes no typing that could be written over the list.
void TestTodoView::listBeingReadOrTooLargeIsTold()
{
    QTemporaryDir dir;
    QByteArrayList items;
    for (int i = 0; i < 40; ++i) {
        items << QByteArray(R"({"id":")") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8()
                     + R"(","text":")" + QByteArray(600, 'x') + R"(","done":false})";
    }
    const QByteArray bytes = '[' + items.join(',') + ']';
    QFile file(dir.filePath(QStringLiteral("To Do.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    {
        TodoStore store(dir.path(), {}, nullptr, {}, nullptr, {1'000'000, 1'000});
        TodoView view(store);
        view.resize(300, 420);
        QVERIFY(store.isLoading());
        QVERIFY(!view.notice()->isHidden());
        QCOMPARE(view.notice()->text(), QStringLiteral("Opening your list…"));
        QVERIFY(!view.addField()->isEnabled());
        QVERIFY(view.subtitle()->text().isEmpty());
        QTRY_VERIFY(!store.isLoading());
        QVERIFY(view.notice()->isHidden());
        QVERIFY(view.addField()->isEnabled());
        QCOMPARE(view.subtitle()->text(), QStringLiteral("40 left"));
    }
    {
        TodoStore store(dir.path(), {}, nullptr, {}, nullptr, {10'000, 1'000});
        TodoView view(store);
        QVERIFY(!view.notice()->isHidden());
        QCOMPARE(view.notice()->text(),
                 QStringLiteral("This list is too large to open. Its file is left exactly as it is."));
        QVERIFY(!view.addField()->isEnabled());
        QVERIFY(view.subtitle()->text().isEmpty());
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestTodoView::addRowAddsAndKeepsTheFocus()
{
    ViewFixture f;
    AddField* field = f.view->addField();
    QCOMPARE(field->placeholderText(), QStringLiteral("Add a to do"));
    QCOMPARE(f.view->addButton()->toolTip(), QStringLiteral("Add"));
    QCOMPARE(f.view->addButton()->accessibleName(), QStringLiteral("Add"));

    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("  Water the plants "));
    QVERIFY(f.view->clearButton()->isShown());
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(f.texts(), QStringLiteral("Add your first to do | Water the plants | Open Tindelle"));
    QCOMPARE(f.fileTexts().at(1), QStringLiteral("Water the plants"));
    QVERIFY(field->isEmpty());
    QVERIFY(field->hasFocus());

    // Only spaces: nothing is added, the field is emptied.
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::mouseClick(f.view->addButton(), Qt::LeftButton);
    QCOMPARE(f.store->items().size(), 3);
    QVERIFY(field->isEmpty());

    // The clear button empties the draft.
    QTest::keyClicks(field, QStringLiteral("draft"));
    Q_EMIT f.view->clearButton()->clicked();
    QVERIFY(field->isEmpty());
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(f.store->items().size(), 3);
}

void TestTodoView::editingInPlace()
{
    ViewFixture f({QStringLiteral("Buy milk")});
    TodoRow* row = f.row(1);
    QCOMPARE(row->item().text, QStringLiteral("Buy milk"));

    // A click on a done item's text opens nothing.
    TodoRow* doneRow = f.row(2);
    QTest::mouseClick(doneRow, Qt::LeftButton, {}, doneRow->textRect().center());
    QVERIFY(!doneRow->isEditing());

    QTest::mouseClick(row, Qt::LeftButton, {}, row->textRect().center());
    QVERIFY(row->isEditing());
    QVERIFY(row->editor());
    QCOMPARE(row->editor()->toPlainText(), QStringLiteral("Buy milk"));
    QCOMPARE(row->editor()->placeholderText(), QStringLiteral("To do"));
    QVERIFY(!row->editor()->hasFocus()); // focused a moment later
    QTRY_VERIFY(row->editor()->hasFocus());
    QVERIFY(!row->deleteButton()->isVisible());

    QTest::keyClicks(row->editor(), QStringLiteral(" and bread  "));
    QTest::keyClick(row->editor(), Qt::Key_Return);
    QVERIFY(!row->isEditing());
    QCOMPARE(f.store->items().at(1).text, QStringLiteral("Buy milk and bread"));
    QCOMPARE(f.fileTexts().at(1), QStringLiteral("Buy milk and bread"));

    // Emptying the editor keeps the old text.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->textRect().center());
    QTRY_VERIFY(row->editor() && row->editor()->hasFocus());
    row->editor()->selectAll();
    QTest::keyClick(row->editor(), Qt::Key_Delete);
    QTest::keyClick(row->editor(), Qt::Key_Return);
    QVERIFY(!row->isEditing());
    QCOMPARE(f.store->items().at(1).text, QStringLiteral("Buy milk and bread"));

    // A click elsewhere ends the editing with the text as typed.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->textRect().center());
    QTRY_VERIFY(row->editor() && row->editor()->hasFocus());
    QTest::keyClicks(row->editor(), QStringLiteral("!"));
    f.view->addField()->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(!row->isEditing());
    QCOMPARE(f.store->items().at(1).text, QStringLiteral("Buy milk and bread!"));
}

// An item as another program stored it, padding and all: opened in the
// editor and closed without a change, the file keeps every byte.
void TestTodoView::unchangedEditorWritesNothing_data()
{
    QTest::addColumn<bool>("byReturn");
    QTest::newRow("closed with Return") << true;
    QTest::newRow("closed by a click elsewhere") << false;
}

void TestTodoView::unchangedEditorWritesNothing()
{
    QFETCH(bool, byReturn);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("To Do.json"));
    const QByteArray stored = R"([{"id":"6B1D2A3E-0F4C-4C8B-9E57-1D2C3B4A5F60","text":"  padded  ","done":false}])";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(stored);
    }
    TodoStore store(dir.path(), TodoStore::TrashFunction(), nullptr);
    QCOMPARE(store.items().size(), 1);
    QCOMPARE(store.items().at(0).text, QStringLiteral("  padded  "));
    TodoView view(store);
    view.resize(300, 420);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TodoRow* row = view.list()->ensureVisible(store.items().at(0).id);
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->textRect().center());
    QTRY_VERIFY(row->editor() && row->editor()->hasFocus());
    QCOMPARE(row->editor()->toPlainText(), QStringLiteral("  padded  "));
    if (byReturn)
        QTest::keyClick(row->editor(), Qt::Key_Return);
    else
        view.addField()->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(!row->isEditing());
    QTest::qWait(50);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), stored);
    QCOMPARE(store.items().at(0).text, QStringLiteral("  padded  "));
}

void TestTodoView::editorSurvivesItsContextMenu()
{
    ViewFixture f;
    TodoRow* row = f.row(0);
    row->startEditing();
    QTRY_VERIFY(row->editor() && row->editor()->hasFocus());
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(row->editor(), &popup);
    QVERIFY(row->isEditing());
    QFocusEvent other(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(row->editor(), &other);
    QVERIFY(!row->isEditing());
}

void TestTodoView::tickingMovesTheRowAndDropsTheChip()
{
    ViewFixture f({QStringLiteral("Second")});
    TodoRow* row = f.row(0);
    const QUuid id = row->item().id;
    QCOMPARE(row->checkBox()->accessibleName(), QStringLiteral("Not done"));
    QVERIFY(row->checkBox()->toolTip().isEmpty());
    f.store->setReminder(id, QDateTime::currentDateTimeUtc().addSecs(600));
    QVERIFY(row->chip()->isVisible());

    QTest::mouseClick(row->checkBox(), Qt::LeftButton);
    QCOMPARE(f.texts(), QStringLiteral("Second | Open Tindelle | Add your first to do"));
    QCOMPARE(f.fileTexts().constLast(), QStringLiteral("Add your first to do"));
    TodoRow* moved = f.view->list()->ensureVisible(id);
    QCOMPARE(moved->checkBox()->accessibleName(), QStringLiteral("Done"));
    QVERIFY(!moved->chip()->isVisible());
    QCOMPARE(f.view->subtitle()->text(), QStringLiteral("1 left"));
}

void TestTodoView::hoverShowsTheRowTools()
{
    ViewFixture f({QStringLiteral("With a reminder")});
    TodoRow* plain = f.row(0);
    TodoRow* reminded = f.row(1);
    f.store->setReminder(reminded->item().id, QDateTime::currentDateTimeUtc().addSecs(3600));
    QVERIFY(reminded->chip()->isVisible()); // without hovering
    QVERIFY(!plain->bellButton()->isVisible() && !plain->deleteButton()->isVisible());

    f.hover(plain);
    QVERIFY(plain->bellButton()->isVisible());
    QVERIFY(plain->deleteButton()->isVisible());
    QCOMPARE(plain->bellButton()->toolTip(), QStringLiteral("Remind me"));
    QCOMPARE(plain->deleteButton()->toolTip(), QStringLiteral("Delete"));
    QCOMPARE(plain->deleteButton()->accessibleName(), QStringLiteral("Delete Add your first to do"));

    f.hover(reminded);
    QTRY_VERIFY(!plain->isHovering());
    QVERIFY(!reminded->bellButton()->isVisible());
    QVERIFY(reminded->deleteButton()->isVisible());
    const QDateTime moment = *f.store->items().at(1).remind;
    QCOMPARE(reminded->chip()->text(), ReminderText::chip(moment, QDateTime::currentDateTimeUtc()));
    QCOMPARE(reminded->chip()->accessibleName(), QStringLiteral("Reminder at ") + ReminderText::full(moment));

    QTest::mouseClick(reminded->deleteButton(), Qt::LeftButton);
    QCOMPARE(f.texts(), QStringLiteral("Add your first to do | Open Tindelle"));
    QCOMPARE(f.fileTexts().size(), 2);
}

void TestTodoView::draggingARow_data()
{
    // The list: a, b, c open; Add your first to do is deleted; Open Tindelle done.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");       // the row whose top half the drop lands on; -1 is below the last
    QTest::addColumn<QString>("expected");
    QTest::newRow("first open below the second") << 0 << 2 << QStringLiteral("b | a | c | Open Tindelle");
    QTest::newRow("last open to the top") << 2 << 0 << QStringLiteral("c | a | b | Open Tindelle");
    QTest::newRow("done item to the top stays below the open") << 3 << 0
                                                               << QStringLiteral("a | b | c | Open Tindelle");
    QTest::newRow("open item below the done goes back above") << 0 << -1
                                                              << QStringLiteral("b | c | a | Open Tindelle");
}

void TestTodoView::draggingARow()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);
    ViewFixture f({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    f.store->deleteItem(f.store->items().constFirst().id);
    QCOMPARE(f.texts(), QStringLiteral("a | b | c | Open Tindelle"));

    TodoRow* source = f.row(from);
    QWidget* viewport = f.view->list()->viewport();
    const QPoint start = source->mapTo(viewport, source->textRect().center());
    QPoint end;
    if (to >= 0) {
        TodoRow* target = f.row(to);
        end = target->mapTo(viewport, QPoint(target->textRect().center().x(), 3));
    } else {
        TodoRow* last = f.row(int(f.store->items().size()) - 1);
        end = last->mapTo(viewport, QPoint(last->textRect().center().x(), last->height() + 3));
    }
    // The row keeps the mouse from the press on, as a real drag does.
    QTest::mousePress(source, Qt::LeftButton, {}, source->mapFrom(viewport, start));
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = start + (end - start) * step / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(source->mapFrom(viewport, at)), QPointF(viewport->mapToGlobal(at)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(source, &move);
    }
    QVERIFY(source->isDragged());
    QVERIFY(f.view->list()->pendingDrop() >= 0);
    QTest::mouseRelease(source, Qt::LeftButton, {}, source->mapFrom(viewport, end));
    QVERIFY(!source->isEditing()); // a drag is not a click
    QCOMPARE(f.texts(), expected);
    QCOMPARE(f.fileTexts().join(QLatin1String(" | ")), expected);
}

void TestTodoView::reminderMenuAndTimeCard()
{
    ViewFixture f({QStringLiteral("Call the bank")});
    TodoRow* row = f.row(1);
    const QUuid id = row->item().id;
    f.hover(row);
    QTest::mouseClick(row->bellButton(), Qt::LeftButton);
    QMenu* menu = ViewFixture::openMenu();
    QVERIFY(menu);
    QCOMPARE(ViewFixture::actionTexts(menu), QStringList({QStringLiteral("Remind Me in 10 Minutes"),
                                                          QStringLiteral("Remind Me in 1 Hour"),
                                                          QStringLiteral("Remind Me At…")}));
    const QDateTime before = QDateTime::currentDateTimeUtc();
    ViewFixture::trigger(menu, QStringLiteral("Remind Me in 10 Minutes"));
    const auto remind = f.store->items().at(1).remind;
    QVERIFY(remind);
    QVERIFY(*remind >= before.addSecs(600) && *remind <= QDateTime::currentDateTimeUtc().addSecs(600));
    row = f.view->list()->ensureVisible(id);
    QTRY_VERIFY(row->chip()->isVisible());

    // The chip's menu offers "No Reminder" after a divider, and "Remind Me At…" opens the card.
    QTest::mouseClick(row->chip(), Qt::LeftButton);
    menu = ViewFixture::openMenu();
    QVERIFY(menu);
    QCOMPARE(ViewFixture::actionTexts(menu).mid(3),
             QStringList({QStringLiteral("—"), QStringLiteral("No Reminder")}));
    ViewFixture::trigger(menu, QStringLiteral("Remind Me At…"));
    TimeCard* card = f.view->timeCard();
    QVERIFY(card && card->isVisible());
    QCOMPARE(card->when().toSecsSinceEpoch(), remind->toSecsSinceEpoch()); // the item's own reminder
    QVERIFY(card->findChild<ElidedLabel*>()->text() == QStringLiteral("Remind me about “Call the bank”"));
    QVERIFY(!card->picker()->calendarPopup());

    // Cancel leaves the reminder alone.
    QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!f.view->timeCard());
    QCOMPARE(f.store->items().at(1).remind, remind);

    // A card for an item without a reminder starts an hour ahead; Set stores the picked moment.
    TodoRow* first = f.row(0);
    const QDateTime opened = QDateTime::currentDateTimeUtc();
    f.view->pickTime(first->item());
    card = f.view->timeCard();
    QVERIFY(qAbs(card->when().toSecsSinceEpoch() - opened.addSecs(3600).toSecsSinceEpoch()) <= 2);
    const QDateTime chosen = QDateTime(QDate::currentDate().addDays(2), QTime(9, 30));
    card->picker()->setDateTime(chosen);
    QTest::mouseClick(card->setButton(), Qt::LeftButton);
    QTRY_VERIFY(!f.view->timeCard());
    QCOMPARE(f.store->items().at(0).remind.value_or(QDateTime()), chosen);

    // "No Reminder" clears it.
    first = f.view->list()->ensureVisible(f.store->items().at(0).id);
    QTRY_VERIFY(first->chip()->isVisible());
    QTest::mouseClick(first->chip(), Qt::LeftButton);
    ViewFixture::trigger(ViewFixture::openMenu(), QStringLiteral("No Reminder"));
    QVERIFY(!f.store->items().at(0).remind);
    QVERIFY(!first->chip()->isVisible());
}

void TestTodoView::timeCardTakesReturn()
{
    ViewFixture f;
    f.view->pickTime(f.store->items().at(0));
    TimeCard* card = f.view->timeCard();
    QVERIFY(card);
    QCOMPARE(card->picker()->minimumDateTime().toSecsSinceEpoch() <= QDateTime::currentSecsSinceEpoch(), true);
    card->picker()->setFocus();
    QTRY_VERIFY(card->picker()->hasFocus());
    const QDateTime shown = card->when();
    QTest::keyClick(card->picker(), Qt::Key_Return);
    QTRY_VERIFY(!f.view->timeCard());
    QCOMPARE(f.store->items().at(0).remind.value_or(QDateTime()).toSecsSinceEpoch(), shown.toSecsSinceEpoch());

    // Escape closes without a change.
    f.view->pickTime(f.store->items().at(1));
    card = f.view->timeCard();
    card->picker()->setFocus();
    QTRY_VERIFY(card->picker()->hasFocus());
    QTest::keyClick(card->picker(), Qt::Key_Escape);
    QTRY_VERIFY(!f.view->timeCard());
    QVERIFY(!f.store->items().at(1).remind);
}

void TestTodoView::longListMakesOnlyVisibleRows()
{
    QList<QString> many;
    for (int i = 0; i < 300; ++i)
        many << QStringLiteral("Item %1").arg(i);
    ViewFixture f(many, 300);
    const int shown = int(f.view->list()->rows().size());
    QVERIFY2(shown > 5 && shown < 30, qPrintable(QString::number(shown)));

    // Scrolling to the end brings the last rows, in order.
    TodoRow* last = f.view->list()->ensureVisible(f.store->items().constLast().id);
    QVERIFY(last && last->isVisible());
    QCOMPARE(last->item().text, QStringLiteral("Open Tindelle"));
    const QList<TodoRow*> rows = f.view->list()->rows();
    for (int i = 1; i < rows.size(); ++i)
        QVERIFY(rows.at(i - 1)->y() < rows.at(i)->y());
}

// The add button and field, then the list as one stop on its current row:
// Tab goes on through the row's controls (shown while the keyboard is in the
// row), Up and Down move between rows, Space ticks, Return edits, and a row
// deleted from the keyboard hands it to the next.
void TestTodoView::rowsByKeyboard()
{
    ViewFixture f({QStringLiteral("Milk"), QStringLiteral("Bread")});
    const auto focus = [] { return QApplication::focusWidget(); };
    TodoRow* first = f.row(0);
    f.view->addField()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(f.view->addField()->hasFocus());
    QTest::keyClick(focus(), Qt::Key_Backtab);
    QCOMPARE(focus(), f.view->addButton());
    QVERIFY(Kit::showsFocusMark(focus()));
    QTest::keyClick(focus(), Qt::Key_Tab);
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), first);
    QVERIFY(Kit::showsFocusMark(first));
    QCOMPARE(QAccessible::queryAccessibleInterface(first)->text(QAccessible::Name), QStringLiteral("Add your first to do"));
    QVERIFY(first->bellButton()->isVisible() && first->deleteButton()->isVisible());
    for (QWidget* control : QList<QWidget*> {first->checkBox(), first->bellButton(), first->deleteButton()}) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        QCOMPARE(focus(), control);
    }
    // Out of the list: the row's tools go; Shift+Tab comes back to its check box.
    QTest::keyClick(focus(), Qt::Key_Tab);
    QVERIFY(!first->isAncestorOf(focus()) && focus() != first);
    QVERIFY(!first->deleteButton()->isVisible());
    QTest::keyClick(focus(), Qt::Key_Backtab);
    QCOMPARE(focus(), first->checkBox());

    // Down from a control moves to the next row; other rows take no Tab.
    QTest::keyClick(focus(), Qt::Key_Down);
    QCOMPARE(focus(), f.row(1));
    QVERIFY(!first->checkBox()->isVisible() || first->checkBox()->focusPolicy() == Qt::NoFocus);
    QTest::keyClick(focus(), Qt::Key_Down);
    QTest::keyClick(focus(), Qt::Key_Down);
    QTest::keyClick(focus(), Qt::Key_Up);
    QCOMPARE(focus(), f.row(2));
    QCOMPARE(f.row(2)->item().text, QStringLiteral("Bread"));

    // Return edits the text; Return again renames and gives the row the keyboard back.
    QTest::keyClick(focus(), Qt::Key_Return);
    QTRY_VERIFY(f.row(2)->editor() && f.row(2)->editor()->hasFocus());
    QTest::keyClicks(f.row(2)->editor(), QStringLiteral(" and butter"));
    QTest::keyClick(f.row(2)->editor(), Qt::Key_Return);
    QCOMPARE(f.store->items().at(2).text, QStringLiteral("Bread and butter"));
    QCOMPARE(focus(), f.row(2));
    QVERIFY(Kit::showsFocusMark(f.row(2)));

    // Space ticks the item; the keyboard stays on it as it moves down.
    TodoRow* bread = f.row(2);
    QTest::keyClick(bread, Qt::Key_Space);
    QCOMPARE(f.texts(), QStringLiteral("Add your first to do | Milk | Open Tindelle | Bread and butter"));
    QVERIFY(f.store->items().at(3).done);
    QCOMPARE(focus(), bread);
    // Space on the check box ticks it back.
    QTest::keyClick(bread, Qt::Key_Tab);
    QCOMPARE(focus(), bread->checkBox());
    QTest::keyClick(focus(), Qt::Key_Space);
    QCOMPARE(f.texts(), QStringLiteral("Add your first to do | Milk | Bread and butter | Open Tindelle"));
    QCOMPARE(focus(), bread->checkBox());

    // Return on the bell opens the reminder menu on its first entry.
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), bread->bellButton());
    QTest::keyClick(focus(), Qt::Key_Return);
    QMenu* menu = ViewFixture::openMenu();
    QVERIFY(menu);
    QCOMPARE(menu->activeAction(), menu->actions().value(0));
    menu->close();
    QTRY_COMPARE(focus(), bread->bellButton());
    QTest::keyClick(focus(), Qt::Key_Backtab);

    // Deleting from the keyboard: the row in its place takes it.
    QTest::keyClick(focus(), Qt::Key_Tab);
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), bread->deleteButton());
    QTest::keyClick(focus(), Qt::Key_Return);
    QCOMPARE(f.texts(), QStringLiteral("Add your first to do | Milk | Open Tindelle"));
    QCOMPARE(focus(), f.view->list()->rowFor(f.store->items().at(2).id));
}

// Only the rows on screen exist, yet the keyboard reaches every item: the
// list scrolls to the row it moves to, and Tab comes back to it after a scroll.
void TestTodoView::longListByKeyboard()
{
    QList<QString> many;
    for (int i = 0; i < 100; ++i)
        many << QStringLiteral("Item %1").arg(i);
    ViewFixture f(many, 300);
    TodoRow* first = f.row(0);
    f.view->addField()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(f.view->addField()->hasFocus());
    QTest::keyClick(f.view->addField(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), first);
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    auto* row = qobject_cast<TodoRow*>(QApplication::focusWidget());
    QVERIFY(row);
    QCOMPARE(row->item().text, QStringLiteral("Item 39"));
    const QRect shown = f.view->list()->viewport()->rect();
    QVERIFY(shown.contains(row->geometry()));

    f.view->list()->ensureVisible(f.store->items().constLast().id);
    f.view->addField()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.view->addField(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), row);
    QVERIFY(shown.contains(row->geometry()));
}

void TestTodoView::longTextsThroughTheRowAndEditor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typedOn");
    for (const auto& [name, shape] : longShapes()) {
        const QString text = longText(shape, 1'000'000);
        QTest::newRow(name) << text << text + QStringLiteral("!");
    }
    const QString breaks = QStringLiteral("Start a\u00A0b\r\nc\u2029d\ne END");
    QTest::newRow("no-break spaces and every kind of line break")
        << breaks << QStringLiteral("Start a\u00A0b\nc\nd\ne END!");
}

// A text of any length and shape: the row draws a bounded beginning, the
// editor opens with it in bounded blocks and the caret at its end, closing
// it unchanged keeps the text exactly, and a letter typed comes back with
// the line breaks in their places.
void TestTodoView::longTextsThroughTheRowAndEditor()
{
    QFETCH(QString, text);
    QFETCH(QString, typedOn);
    ViewFixture f({text});
    TodoRow* row = f.row(1);
    const QString shown = row->shownText();
    QVERIFY(shown.startsWith(QStringLiteral("Start")));
    QVERIFY(shown.size() <= TodoText::kShownLength + 1);
    QCOMPARE(shown.endsWith(QChar(0x2026)), text.size() > TodoText::kShownLength);
    QVERIFY(row->accessibleName().size() <= TodoText::kShownLength + 1);
    QVERIFY(row->deleteButton()->accessibleName().size() <= TodoText::kShownLength + 8);

    QTest::mouseClick(row, Qt::LeftButton, {}, row->textRect().center());
    QVERIFY(row->isEditing());
    QTextDocument* document = row->editor()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        QVERIFY(block.length() <= TodoText::kEditorPiece + 1);
    QCOMPARE(row->editor()->textCursor().position(), document->characterCount() - 1);
    QTRY_VERIFY(row->editor()->hasFocus());
    QTest::keyClick(row->editor(), Qt::Key_Return);
    QVERIFY(!row->isEditing());
    QCOMPARE(f.store->items().at(1).text, text);

    QTest::mouseClick(row, Qt::LeftButton, {}, row->textRect().center());
    QTRY_VERIFY(row->editor() && row->editor()->hasFocus());
    QTest::keyClicks(row->editor(), QStringLiteral("!"));
    QTest::keyClick(row->editor(), Qt::Key_Return);
    QCOMPARE(f.store->items().at(1).text, typedOn);
    QCOMPARE(f.fileTexts().at(1), typedOn);
}

void TestTodoView::editorTakesTheBeginningAfterOpening_data()
{
    QTest::addColumn<QString>("text");
    for (const auto& [name, shape] : longShapes())
        QTest::newRow(name) << longText(shape, 1'000'000);
}

// The editor opens on a long text's end and takes the rest in later turns:
// copied, closed or typed in before it is all in, the text is still whole; once in,
// the caret is where it was and in view, and undo cannot take away what came
// in.
void TestTodoView::editorTakesTheBeginningAfterOpening()
{
    QFETCH(QString, text);
    ViewFixture f({text});
    TodoRow* row = f.row(1);
    row->startEditing();
    QVERIFY(row->editor()->isLoading());
    QVERIFY(row->editor()->document()->characterCount() < text.size());
    row->editor()->selectAll();
    row->editor()->copy();
    QCOMPARE(QApplication::clipboard()->text(), text);
    row->finishEditing();
    QCOMPARE(f.store->items().at(1).text, text);

    row->startEditing();
    RowEditor* editor = row->editor();
    QVERIFY(editor->isLoading());
    editor->insertPlainText(QStringLiteral("!"));
    QCOMPARE(editor->itemText(), text + QStringLiteral("!"));
    QTRY_VERIFY(!editor->isLoading());
    QCOMPARE(editor->itemText(), text + QStringLiteral("!"));
    QCOMPARE(editor->textCursor().position(), editor->document()->characterCount() - 1);
    QVERIFY(editor->viewport()->rect().intersects(editor->cursorRect()));
    QVERIFY(!editor->document()->isUndoAvailable());
    row->finishEditing();
    QCOMPARE(f.store->items().at(1).text, text + QStringLiteral("!"));
}

// No cut at the line field's usual 32,767 characters, in the add field or
// the editor; pasted line breaks stay line breaks.
void TestTodoView::fieldAndEditorTakeAnyLength()
{
    ViewFixture f;
    AddField* field = f.view->addField();
    const QString draft = QString(49'990, QLatin1Char('A')) + QStringLiteral("END_MARKER");
    QApplication::clipboard()->setText(draft);
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    field->paste();
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(f.store->items().at(1).text, draft);
    QCOMPARE(f.fileTexts().at(1), draft);

    TodoRow* row = f.row(1);
    row->startEditing();
    QTRY_VERIFY(row->editor() && row->editor()->hasFocus());
    QApplication::clipboard()->setText(QStringLiteral("\r\nsecond line\nthird ") + draft);
    row->editor()->paste();
    QTest::keyClick(row->editor(), Qt::Key_Return);
    QCOMPARE(f.store->items().at(1).text, draft + QStringLiteral("\nsecond line\nthird ") + draft);
}

void TestTodoView::addFieldTakesMegabytesInPieces_data()
{
    QTest::addColumn<QString>("text");
    for (const auto& [name, shape] : longShapes())
        QTest::newRow(name) << longText(shape, 1'000'000);
}

// Megabytes pasted into the add field come in bounded pieces, so the field
// lays out only the one it shows; Return adds the text exactly, and a copy
// of it all is the text itself.
void TestTodoView::addFieldTakesMegabytesInPieces()
{
    QFETCH(QString, text);
    ViewFixture f;
    AddField* field = f.view->addField();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QApplication::clipboard()->setText(text);
    field->paste();
    QVERIFY(f.view->clearButton()->isShown());
    QTextDocument* document = field->document();
    QVERIFY(document->blockCount() > 1);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        QVERIFY(block.length() <= TodoText::kEditorPiece + 1);
    // The field stays one line tall, showing the caret's piece.
    QCOMPARE(field->height(), QFontMetrics(field->font()).lineSpacing());
    QVERIFY(field->viewport()->rect().contains(field->caretRect()));
    field->selectAll();
    field->copy();
    QCOMPARE(QApplication::clipboard()->text(), text);
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(f.store->items().at(1).text, text);
    QCOMPARE(f.fileTexts().at(1), text);
    QVERIFY(field->isEmpty());
    QVERIFY(field->hasFocus());
}

// The breaks between pieces take no key: Left and Right step over them onto
// the next character, Backspace and Delete take the character beyond, Home
// and End go to the whole text's ends, and Up, Down and Escape are left to
// the surroundings as in any line field.
void TestTodoView::addFieldKeysCrossPieces()
{
    ViewFixture f;
    AddField* field = f.view->addField();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    const QString text = QString(TodoText::kEditorPiece * 3, QLatin1Char('a')) + QStringLiteral("Z");
    QApplication::clipboard()->setText(text);
    field->paste();
    QVERIFY(field->document()->blockCount() > 2);
    const int second = field->document()->findBlockByNumber(1).position();
    const auto caretAt = [field](int position) {
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(position);
        field->setTextCursor(cursor);
    };
    // Right from the end of the first piece lands after the second's first letter.
    caretAt(second - 1);
    QTest::keyClick(field, Qt::Key_Right);
    QCOMPARE(field->textCursor().position(), second + 1);
    QTest::keyClick(field, Qt::Key_Left);
    QCOMPARE(field->textCursor().position(), second);
    QTest::keyClick(field, Qt::Key_Left);
    QCOMPARE(field->textCursor().position(), second - 2);
    // Backspace at a piece's start takes the letter before it.
    caretAt(second);
    QTest::keyClick(field, Qt::Key_Backspace);
    QString expected = text;
    expected.remove(second - 1, 1);
    QCOMPARE(field->itemText(), expected);
    caretAt(field->document()->findBlockByNumber(1).position() - 1);
    QTest::keyClick(field, Qt::Key_Delete);
    expected.remove(second - 1, 1);
    QCOMPARE(field->itemText(), expected);
    // Home and End: the text's own ends.
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, QStringLiteral("<"));
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, QStringLiteral(">"));
    expected = QLatin1Char('<') + expected + QLatin1Char('>');
    QCOMPARE(field->itemText(), expected);
    const int at = field->textCursor().position();
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_Escape}) {
        QTest::keyClick(field, key);
        QCOMPARE(field->textCursor().position(), at);
    }
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(f.store->items().at(1).text, expected);
}

// The field shows whole minutes: the current one has begun already. "Set"
// is disabled with the reason beside it, Return does nothing, and a later
// time enables it again.
// Beside "Cancel" and "Set" the reason shows whole at every panel width,
// wrapping where the row is narrow, and lies inside the card.
void TestTodoView::passedTimeReasonIsWhole_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("narrowest panel") << 230;
    QTest::newRow("middle") << 300;
    QTest::newRow("widest panel") << 400;
}

void TestTodoView::passedTimeReasonIsWhole()
{
    QFETCH(int, width);
    ViewFixture f({QStringLiteral("Call the bank")});
    f.view->resize(width, 420);
    f.view->pickTime(f.store->items().at(0));
    TimeCard* card = f.view->timeCard();
    QVERIFY(card);
    const int heightBefore = card->height();
    card->picker()->setDateTime(QDateTime::currentDateTime());
    QLabel* reason = card->reason();
    QTRY_VERIFY(reason->isVisible());
    QApplication::processEvents();
    // The card keeps its height as the reason appears.
    QCOMPARE(card->height(), heightBefore);
    const QString text = reason->text();
    QCOMPARE(text, QStringLiteral("That time has passed"));
    const QFontMetrics metrics(reason->font());
    const QRect needed = metrics.boundingRect(QRect(0, 0, reason->width(), 10'000), Qt::TextWordWrap, text);
    QVERIFY2(needed.width() <= reason->width() && needed.height() <= reason->height(),
             qPrintable(QStringLiteral("needs %1x%2, has %3x%4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(reason->width())
                            .arg(reason->height())));
    for (const QString& word : text.split(u' '))
        QVERIFY(metrics.horizontalAdvance(word) <= reason->width());
    const QRect inCard(reason->mapTo(card, QPoint(0, 0)), reason->size());
    QVERIFY(card->rect().contains(inCard));
    // Nor does it crowd the buttons.
    const QRect set(card->setButton()->mapTo(card, QPoint(0, 0)), card->setButton()->size());
    const QRect cancel(card->cancelButton()->mapTo(card, QPoint(0, 0)), card->cancelButton()->size());
    QVERIFY(!inCard.intersects(set) && !inCard.intersects(cancel));
    QVERIFY(card->rect().contains(set) && card->rect().contains(cancel));
    QCOMPARE(card->setButton()->width(), card->setButton()->sizeHint().width());
}

void TestTodoView::passedTimeIsRefusedInTheCard()
{
    ViewFixture f;
    f.view->pickTime(f.store->items().at(0));
    TimeCard* card = f.view->timeCard();
    QVERIFY(card->setButton()->isEnabled());
    QVERIFY(!card->reason()->isVisible());

    card->picker()->setDateTime(QDateTime::currentDateTime());
    QVERIFY(!card->setButton()->isEnabled());
    QVERIFY(card->reason()->isVisible());
    QCOMPARE(card->reason()->text(), QStringLiteral("That time has passed"));
    card->picker()->setFocus();
    QTRY_VERIFY(card->picker()->hasFocus());
    QTest::keyClick(card->picker(), Qt::Key_Return);
    QTest::mouseClick(card->setButton(), Qt::LeftButton);
    QCOMPARE(f.view->timeCard(), card);
    QVERIFY(!f.store->items().at(0).remind);

    const QDateTime later = QDateTime::currentDateTime().addSecs(180);
    card->picker()->setDateTime(later);
    QVERIFY(card->setButton()->isEnabled());
    QVERIFY(!card->reason()->isVisible());
    QTest::keyClick(card->picker(), Qt::Key_Return);
    QTRY_VERIFY(!f.view->timeCard());
    QVERIFY(f.store->items().at(0).remind.has_value());
}

// A time typed after a click on any part of the card's time, or after Tab,
// is the reminder set, on the date the field shows; what reads as no time is
// refused, said, and sets nothing until a time is typed that reads.
void TestTodoView::aTypedTimeIsTheReminderSet_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("part"); // "hours", "colon", "minutes" or "tab"
    QTest::addColumn<bool>("nextDay"); // the day stepped on by one first
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("keypad"); // digits and Enter on the keypad
    QTest::addColumn<QTime>("set"); // invalid: refused
    QTest::addColumn<QString>("reason"); // said while refused
    const QString notATime = TypedTimeEdit::notATimeText(QStringLiteral("1075"));
    for (const char* locale : {"en_US", "de_DE"}) {
        for (const char* part : {"hours", "colon", "minutes", "tab"})
            QTest::addRow("%s, 1015 %s", locale,
                          part == QLatin1String("tab") ? "after Tab" : qPrintable(QStringLiteral("on the ") + part))
                << locale << part << false << "1015" << false << QTime(10, 15) << QString();
        QTest::addRow("%s, 1130 and keypad Enter on the minutes", locale)
            << locale << "minutes" << false << "1130" << true << QTime(11, 30) << QString();
        QTest::addRow("%s, 45 on the minutes", locale)
            << locale << "minutes" << false << "45" << false << QTime(3, 45) << QString();
        QTest::addRow("%s, 9:05 with its colon", locale)
            << locale << "hours" << false << "9:05" << false << QTime(9, 5) << QString();
        QTest::addRow("%s, an early time on the next day", locale)
            << locale << "hours" << true << "0130" << false << QTime(1, 30) << QString();
        QTest::addRow("%s, minutes past 59", locale)
            << locale << "hours" << false << "1075" << false << QTime() << notATime;
        QTest::addRow("%s, a time already past today", locale)
            << locale << "minutes" << false << "0130" << false << QTime() << TimeCard::passedText();
    }
    QTest::newRow("en_US, the afternoon by its letter")
        << "en_US" << "hours" << false << "930p" << false << QTime(21, 30) << QString();
}

void TestTodoView::aTypedTimeIsTheReminderSet()
{
    QFETCH(QString, locale);
    QFETCH(QString, part);
    QFETCH(bool, nextDay);
    QFETCH(QString, typed);
    QFETCH(bool, keypad);
    QFETCH(QTime, set);
    QFETCH(QString, reason);
    CardFixture c(locale);
    if (QTest::currentTestFailed())
        return;
    ViewFixture& f = c.f;
    TimeCard* card = c.card;
    TypedTimeEdit* picker = c.picker;
    QLineEdit* line = c.line;
    if (nextDay) {
        picker->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(picker, Qt::Key_Up);
    }
    const QDate day = CardFixture::today().addDays(nextDay ? 1 : 0);
    QCOMPARE(picker->date(), day);
    const std::optional<TimeParts> parts = TimeParts::of(line);
    QVERIFY2(parts, qPrintable(line->text()));
    if (part == u"tab") {
        // From the date's first part, one Tab a part of the date.
        picker->setCurrentSection(picker->sectionAt(0));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(picker, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), picker);
        QVERIFY(picker->currentSection() & QDateTimeEdit::TimeSections_Mask);
    } else {
        const double x = part == u"hours" ? parts->hours : part == u"colon" ? parts->colon : parts->minutes;
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(int(x), line->height() / 2));
        QTRY_VERIFY(picker->hasFocus());
    }
    const Qt::KeyboardModifiers modifiers = keypad ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClicks(picker, typed, modifiers);
    QTest::keyClick(picker, keypad ? Qt::Key_Enter : Qt::Key_Return, modifiers);
    if (set.isValid()) {
        QTRY_VERIFY(!f.view->timeCard());
        QCOMPARE(f.store->items().at(0).remind.value_or(QDateTime()), QDateTime(day, set));
        return;
    }
    // Refused: said, nothing set, and the card stays with "Set" disabled.
    QCOMPARE(f.view->timeCard(), card);
    QVERIFY(!f.store->items().at(0).remind);
    QVERIFY(card->reason()->isVisible());
    QCOMPARE(card->reason()->text(), reason);
    QVERIFY(!card->setButton()->isEnabled());
    QTest::mouseClick(card->setButton(), Qt::LeftButton);
    QVERIFY(!f.store->items().at(0).remind);
    // A time that reads, and lies ahead, is set.
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(int(parts->hours), line->height() / 2));
    QTRY_VERIFY(picker->hasFocus());
    QTest::keyClicks(picker, QStringLiteral("1015"));
    QVERIFY(!card->reason()->isVisible());
    QVERIFY(card->setButton()->isEnabled());
    QTest::keyClick(picker, Qt::Key_Return);
    QTRY_VERIFY(!f.view->timeCard());
    QCOMPARE(f.store->items().at(0).remind.value_or(QDateTime()), QDateTime(day, QTime(10, 15)));
}

// A day, a month or a year typed after a click on that part of the card's
// date (or as the card opens, on its first part) is the reminder's, the
// time kept; a day the month lacks, a date gone by or what names no part of
// a date is refused, said, and sets nothing until a date is typed that reads.
void TestTodoView::aTypedDateIsTheReminderSet_data()
{
    QTest::addColumn<QString>("locale");
    // One step a click on a part ("day", "month", "year", "hours"; "open":
    // no click, where the keyboard is) and what is typed there.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QDate>("set"); // invalid: refused
    QTest::addColumn<QString>("reason"); // said while refused
    // Today is 15 March 2030, 02:20; the card opens on 03:20.
    const QDate march20(2030, 3, 20);
    const QDate nextYear(2031, 3, 15);
    for (const char* locale : {"en_US", "de_DE", "C"}) {
        QTest::addRow("%s, 20 on the day", locale) << locale << QStringList {"day 20"} << march20 << QString();
        QTest::addRow("%s, 11 on the month", locale)
            << locale << QStringList {"month 11"} << QDate(2030, 11, 15) << QString();
        QTest::addRow("%s, 31 on the year", locale) << locale << QStringList {"year 31"} << nextYear << QString();
        QTest::addRow("%s, 2031 on the year", locale) << locale << QStringList {"year 2031"} << nextYear << QString();
        QTest::addRow("%s, a typo mended with Backspace", locale)
            << locale << QStringList {"day 21\b0"} << march20 << QString();
        QTest::addRow("%s, 32 on the day", locale)
            << locale << QStringList {"day 32"} << QDate() << QStringLiteral("“32” isn't a day");
        QTest::addRow("%s, 13 on the month", locale)
            << locale << QStringList {"month 13"} << QDate() << QStringLiteral("“13” isn't a month");
        QTest::addRow("%s, three digits on the year", locale)
            << locale << QStringList {"year 203"} << QDate() << QStringLiteral("“203” isn't a year");
        QTest::addRow("%s, the 30th of February", locale)
            << locale << QStringList {"year 31", "month 2", "day 30"} << QDate()
            << (locale == QLatin1String("de_DE") ? QStringLiteral("Februar 2031 has no day 30")
                                                  : QStringLiteral("February 2031 has no day 30"));
        QTest::addRow("%s, a month without the day shown", locale)
            << locale << QStringList {"day 31", "month 4"} << QDate() << QStringLiteral("April 2030 has no day 31");
    }
    QTest::newRow("en_US, 4 as the card opens is the month")
        << "en_US" << QStringList {"open 4"} << QDate(2030, 4, 15) << QString();
    QTest::newRow("en_US, a whole date with its separators as the card opens")
        << "en_US" << QStringList {"open 4/20/31"} << QDate(2031, 4, 20) << QString();
    QTest::newRow("en_US, a day gone by")
        << "en_US" << QStringList {"day 10"} << QDate() << QStringLiteral("3/10/30 has passed");
    QTest::newRow("en_US, one digit of a day gone by")
        << "en_US" << QStringList {"day 1"} << QDate() << QStringLiteral("3/1/30 has passed");
    QTest::newRow("de_DE, 20 as the card opens is the day")
        << "de_DE" << QStringList {"open 20"} << march20 << QString();
    QTest::newRow("de_DE, a whole date with its separators as the card opens")
        << "de_DE" << QStringList {"open 20.4.31"} << QDate(2031, 4, 20) << QString();
    QTest::newRow("de_DE, a date early in the year with the next year")
        << "de_DE" << QStringList {"open 20.1.31"} << QDate(2031, 1, 20) << QString();
    QTest::newRow("de_DE, the parts by Tab")
        << "de_DE" << QStringList {"open 20\t1\t31"} << QDate(2031, 1, 20) << QString();
    QTest::newRow("en_US, a date early in the year with the next year")
        << "en_US" << QStringList {"open 1/20/31"} << QDate(2031, 1, 20) << QString();
    QTest::newRow("de_DE, a whole date gone by")
        << "de_DE" << QStringList {"open 20.1.30"} << QDate() << QStringLiteral("20.01.30 has passed");
    QTest::newRow("de_DE, a date gone by left for the time")
        << "de_DE" << QStringList {"open 20.1.30 "} << QDate() << QStringLiteral("20.01.30 has passed");
    QTest::newRow("de_DE, the month typed again after it was refused")
        << "de_DE" << QStringList {"month 13", "open 4"} << QDate(2030, 4, 15) << QString();
    QTest::newRow("de_DE, a year gone by")
        << "de_DE" << QStringList {"year 29"} << QDate() << QStringLiteral("15.03.29 has passed");
    QTest::newRow("C, nov on the month") << "C" << QStringList {"month nov"} << QDate(2030, 11, 15) << QString();
    QTest::newRow("C, D on the month") << "C" << QStringList {"month D"} << QDate(2030, 12, 15) << QString();
    QTest::newRow("C, ju on the month is June") << "C" << QStringList {"month ju"} << QDate(2030, 6, 15) << QString();
    QTest::newRow("C, jul on the month") << "C" << QStringList {"month jul"} << QDate(2030, 7, 15) << QString();
    QTest::newRow("C, september in full")
        << "C" << QStringList {"month september"} << QDate(2030, 9, 15) << QString();
    QTest::newRow("C, a name no month has")
        << "C" << QStringList {"month x"} << QDate() << QStringLiteral("“x” isn't a month");
    QTest::newRow("C, a year no picker shows")
        << "C" << QStringList {"year 0100"} << QDate() << QStringLiteral("“0100” isn't a year");
    QTest::newRow("C, a month gone by")
        << "C" << QStringList {"month jan"} << QDate() << QStringLiteral("15 Jan 2030 has passed");
    QTest::newRow("C, today at a time gone by")
        << "C" << QStringList {"day 16", "hours 0100", "day 15"} << QDate()
        << QStringLiteral("15 Mar 2030 01:00 has passed");
}

void TestTodoView::aTypedDateIsTheReminderSet()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, steps);
    QFETCH(QDate, set);
    QFETCH(QString, reason);
    CardFixture c(locale);
    if (QTest::currentTestFailed())
        return;
    ViewFixture& f = c.f;
    TimeCard* card = c.card;
    TypedTimeEdit* picker = c.picker;
    QLineEdit* line = c.line;
    const auto clickOn = [&](const QString& part) {
        const double x = part == u"hours"   ? TimeParts::of(line).value_or(TimeParts()).hours
                         : part == u"day"   ? TimeParts::middleOf(picker, line, QDateTimeEdit::DaySection)
                         : part == u"month" ? TimeParts::middleOf(picker, line, QDateTimeEdit::MonthSection)
                                            : TimeParts::middleOf(picker, line, QDateTimeEdit::YearSection);
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(int(x), line->height() / 2));
    };
    QDateTime before;
    for (const QString& step : steps) {
        const QString part = step.section(u' ', 0, 0);
        const QString typed = step.section(u' ', 1);
        before = picker->dateTime();
        if (part != u"open")
            clickOn(part);
        QVERIFY(picker->hasFocus());
        QTest::keyClicks(picker, typed);
    }
    QTest::keyClick(picker, Qt::Key_Return);
    if (set.isValid()) {
        QTRY_VERIFY(!f.view->timeCard());
        QCOMPARE(f.store->items().at(0).remind.value_or(QDateTime()), QDateTime(set, QTime(3, 20)));
        return;
    }
    // Refused: the field back to what it showed, said, nothing set, and the
    // card stays with "Set" disabled.
    QCOMPARE(f.view->timeCard(), card);
    QCOMPARE(picker->dateTime(), before);
    QVERIFY(!f.store->items().at(0).remind);
    QVERIFY(card->reason()->isVisible());
    QCOMPARE(card->reason()->text(), reason);
    QVERIFY(!card->setButton()->isEnabled());
    QTest::mouseClick(card->setButton(), Qt::LeftButton);
    QVERIFY(!f.store->items().at(0).remind);
    QCOMPARE(card->reason()->text(), reason);
    // A day that reads, and lies ahead, is set.
    clickOn(QStringLiteral("day"));
    QTest::keyClicks(picker, QStringLiteral("20"));
    QVERIFY(!card->reason()->isVisible());
    QVERIFY(card->setButton()->isEnabled());
    QTest::keyClick(picker, Qt::Key_Return);
    QTRY_VERIFY(!f.view->timeCard());
    QCOMPARE(f.store->items().at(0).remind.value_or(QDateTime()),
             QDateTime(QDate(before.date().year(), before.date().month(), 20), before.time()));
}

void TestTodoView::keyboardReturnsFromTheCardToItsRow()
{
    ViewFixture f({QStringLiteral("Call the bank")});
    const QUuid id = f.store->items().at(1).id;
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        f.view->list()->focusItem(id);
        QTRY_VERIFY(f.view->list()->rowFor(id)->hasFocus());
        f.view->pickTime(f.store->items().at(1));
        TimeCard* card = f.view->timeCard();
        QTRY_VERIFY(card->picker()->hasFocus());
        QTest::keyClick(card->picker(), key);
        QTRY_VERIFY(!f.view->timeCard());
        QTRY_VERIFY(f.view->list()->rowFor(id) && f.view->list()->rowFor(id)->hasFocus());
        f.view->addField()->setFocus();
        QTRY_VERIFY(f.view->addField()->hasFocus());
    }
}

// Another program removes the item being edited: the editor and what is
// typed stay, no key meant for it reaches another row, and the item comes
// back with the typed text when the editing ends.
void TestTodoView::itemRemovedElsewhereWhileEditedComesBack()
{
    ViewFixture f({QStringLiteral("alpha"), QStringLiteral("beta")});
    TodoRow* row = f.row(1);
    QCOMPARE(row->item().text, QStringLiteral("alpha"));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->textRect().center());
    QTRY_VERIFY(row->editor() && row->editor()->hasFocus());
    QTest::keyClicks(row->editor(), QStringLiteral(" and"));

    QList<TodoItem> elsewhere = f.store->items();
    elsewhere.removeAt(1);
    QVERIFY(OutsideWriter::write(OutsideWriter::Kind::renameOver, f.store->file(), writeTodoFile(elsewhere)));
    QTRY_COMPARE(f.texts(), QStringLiteral("Add your first to do | beta | Open Tindelle"));
    QCOMPARE(f.view->list()->rowFor(row->item().id), row);
    QVERIFY(row->isEditing());
    QVERIFY(row->editor()->hasFocus());
    QTest::keyClicks(row->editor(), QStringLiteral(" MORE"));
    QCOMPARE(row->editor()->toPlainText(), QStringLiteral("alpha and MORE"));
    QVERIFY(!f.store->items().at(1).done);

    QTest::keyClick(row->editor(), Qt::Key_Return);
    QCOMPARE(f.texts(), QStringLiteral("Add your first to do | alpha and MORE | beta | Open Tindelle"));
    QCOMPARE(f.fileTexts(), QStringList({"Add your first to do", "alpha and MORE", "beta", "Open Tindelle"}));
    QVERIFY(!f.store->items().at(2).done);
}

void TestTodoView::addFieldTextIsKeptWhenLeft_data()
{
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("added");
    QTest::newRow("a few words stay in the field") << qsizetype(12) << false;
    QTest::newRow("the most the preferences keep") << Prefs::kMaxTodoDraft << false;
    QTest::newRow("longer goes to the list") << Prefs::kMaxTodoDraft + 1 << true;
}

// Typed in the add field and not added, then the tool (or the run) is left:
// the text is in the field the next time the tool shows, until it is added
// or cleared. One too long for the preferences is added instead of lost.
void TestTodoView::addFieldTextIsKeptWhenLeft()
{
    QFETCH(qsizetype, length);
    QFETCH(bool, added);
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("prefs.json")));
    Prefs prefs(defaults);
    TodoStore store(dir.path(), TodoStore::TrashFunction(), nullptr);
    const qsizetype before = store.items().size();
    QString text = QStringLiteral("buy oat milk").leftJustified(length, u'k');
    {
        TodoView view(store, nullptr, &prefs);
        view.show();
        view.addField()->setFocus();
        QTest::keyClicks(view.addField(), text.left(12));
        if (length > 12)
            view.addField()->setItemText(text);
        TypedText::settle(&view);
    }
    QCOMPARE(store.items().size(), before + (added ? 1 : 0));
    if (added)
        QVERIFY(std::any_of(store.items().cbegin(), store.items().cend(),
                            [&](const TodoItem& i) { return i.text == text; }));
    QCOMPARE(prefs.todoDraft(), added ? QString() : text);
    QCOMPARE(Defaults(defaults.filePath()).stringValue(QStringLiteral("todoDraft")), prefs.todoDraft());

    TodoView again(store, nullptr, &prefs);
    again.show();
    QCOMPARE(again.addField()->itemText(), added ? QString() : text);
    if (added)
        return;
    QTest::keyClick(again.addField(), Qt::Key_Return);
    QCOMPARE(store.items().size(), before + 1);
    QVERIFY(
        std::any_of(store.items().cbegin(), store.items().cend(), [&](const TodoItem& i) { return i.text == text; }));
    QVERIFY(!defaults.contains(QStringLiteral("todoDraft")));
}

void TestTodoView::unreadableOutsideVersionIsToldOnce_data()
{
    QTest::addColumn<bool>("toolShown");
    QTest::newRow("tool shown") << true;
    QTest::newRow("tool not shown, opened later") << false;
}

// Another program leaves a list that can't be read: it is kept aside, and
// the user is told where once, also when the tool was not shown then.
void TestTodoView::unreadableOutsideVersionIsToldOnce()
{
    QFETCH(bool, toolShown);
    const QuickSettling quick;
    ViewFixture f({QStringLiteral("call Anna")});
    QList<Alert> alerts;
    const auto record = [&alerts](const Alert& a) { alerts << a; };
    f.view->setAlertSink(record);
    QSignalSpy kept(f.store.get(), &TodoStore::outsideVersionKeptAside);
    if (!toolShown)
        f.view.reset();
    QVERIFY(OutsideWriter::write(OutsideWriter::Kind::renameOver, f.store->file(), "[{\"id\": broken"));
    QTRY_COMPARE_WITH_TIMEOUT(kept.count(), 1, 5000);
    if (!toolShown) {
        QTest::qWait(100);
        QVERIFY(alerts.isEmpty());
        f.view = std::make_unique<TodoView>(*f.store);
        f.view->setAlertSink(record);
    }
    QTRY_COMPARE(alerts.size(), 1);
    QCOMPARE(alerts.constFirst(), TodoView::keptAsideAlert(kept.constFirst().constFirst().toString()));
    QTest::qWait(300);
    QCOMPARE(alerts.size(), 1);
}

QTEST_MAIN(TestTodoView)
#include "tst_todoview.moc"
