// What is typed and not yet entered is the user's: a cell's draft, a name
// being typed and a to-do row being edited are on disk once their place is
// left, however it is left: another tool, the panel closed, Quit or a signal
// while another program's window is active, another document made or
// dropped on the tool. A field that adds something new (the to-do add field,
// the calendar's new event, the browser's address) keeps its text for the
// next time it shows instead.
#include "support/ModelFixture.h"

#include "app/PanelView.h"
#include "app/PanelWindow.h"
#include "app/QuitFlow.h"
#include "app/ToolViews.h"
#include "app/TrayPanelController.h"
#include "browser/BrowserModel.h"
#include "browser/FakeWebView.h"
#include "browser/view/BrowserView.h"
#include "calendar/view/CalendarView.h"
#include "calendar/view/NewEventForm.h"
#include "core/Prefs.h"
#include "core/Storage.h"
#include "notes/NotesStore.h"
#include "panel/PanelHeader.h"
#include "panel/SteadyTextField.h"
#include "panel/TitleMenu.h"
#include "panel/TypedTimeEdit.h"
#include "platform/Defaults.h"
#include "sheet/view/CellEditor.h"
#include "sheet/view/FormulaBar.h"
#include "sheet/view/SheetView.h"
#include "sheet/view/SheetViewModel.h"
#include "todo/TodoItem.h"
#include "todo/TodoStore.h"
#include "todo/view/TimeCard.h"
#include "todo/view/TodoList.h"
#include "todo/view/TodoRow.h"
#include "todo/view/TodoView.h"

#include <QDateTimeEdit>
#include <QDirIterator>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Whether any file under the data folder holds the text.
bool onDisk(const QString& folder, const QString& text)
{
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            return true;
    }
    return false;
}

Tool toolFor(const QString& typed)
{
    if (typed == QLatin1String("note name"))
        return Tool::notes;
    if (typed == QLatin1String("canvas name"))
        return Tool::canvas;
    if (typed == QLatin1String("add field") || typed == QLatin1String("row editor")
        || typed == QLatin1String("reminder time"))
        return Tool::todo;
    if (typed == QLatin1String("event title"))
        return Tool::calendar;
    if (typed == QLatin1String("address"))
        return Tool::browser;
    return Tool::sheet;
}

// A field that adds something new keeps its text for next time; the others
// hand theirs to the document.
bool keptInField(const QString& typed)
{
    return typed == QLatin1String("add field") || typed == QLatin1String("event title")
           || typed == QLatin1String("address");
}

// What a fresh view of the tool shows in the field.
QString shownInField(QWidget* view, const QString& typed)
{
    if (auto* todo = qobject_cast<TodoView*>(view))
        return todo->addField()->itemText();
    if (auto* calendar = qobject_cast<CalendarView*>(view))
        return calendar->model().adding() ? calendar->form()->titleField()->text() : QString();
    if (auto* browser = qobject_cast<BrowserView*>(view))
        return browser->addressField()->text();
    return QStringLiteral("no field for ") + typed;
}

// A file of the tool's kind dropped on the view, as the desktop drops it.
void dropFile(QWidget* view, const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = view->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(view, &drop);
    QVERIFY(drop.isAccepted());
}

void typeInto(QWidget* field, const QString& text)
{
    QVERIFY(field);
    QTest::keyClicks(field, text);
}

} // namespace

class TestTypedText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(Storage::isTesting());
        Storage::defaults().setValue(QStringLiteral("testNoSlide"), true);
    }

    void keptWhenLeft_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leave");
        const QStringList typed = {
            QStringLiteral("cell"),       QStringLiteral("formula bar"), QStringLiteral("sheet name"),
            QStringLiteral("note name"),  QStringLiteral("canvas name"), QStringLiteral("add field"),
            QStringLiteral("row editor"), QStringLiteral("reminder time"), QStringLiteral("event title"),
            QStringLiteral("address")};
        const QStringList leave = {QStringLiteral("another tool"), QStringLiteral("panel closed"),
                                   QStringLiteral("Quit"),         QStringLiteral("signal"),
                                   QStringLiteral("new document"), QStringLiteral("dropped file")};
        for (const QString& t : typed) {
            for (const QString& l : leave) {
                // Only the document tools have other documents.
                const Tool tool = toolFor(t);
                const bool documents = tool == Tool::sheet || tool == Tool::notes || tool == Tool::canvas;
                if (!documents && (l == QLatin1String("new document") || l == QLatin1String("dropped file")))
                    continue;
                QTest::addRow("%s, %s", qPrintable(t), qPrintable(l)) << t << l;
            }
        }
    }

    void keptWhenLeft()
    {
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        ModelFixture f;
        const Tool tool = toolFor(typed);
        f->prefs->setTool(tool);
        f->notes->setText(QStringLiteral("Groceries\n"));
        f->todo->add(QStringLiteral("Milk"));
        f->browser->setViewFactory([] { return std::make_unique<FakeWebView>(); });
        TrayPanelController controller(*f, &makeToolView);
        f->panel = &controller;
        controller.show();
        QVERIFY(QTest::qWaitForWindowActive(controller.panel()));
        auto* root = qobject_cast<PanelView*>(controller.panel()->content());
        QVERIFY(root);
        QWidget* view = root->currentToolView();

        QString marker = QStringLiteral("Zq7x4242");
        TitleMenu* title = nullptr;
        if (typed == QLatin1String("cell") || typed == QLatin1String("formula bar")) {
            auto* sheet = qobject_cast<SheetView*>(view);
            QVERIFY(sheet);
            sheet->state().select(QStringLiteral("B3"));
            if (typed == QLatin1String("cell")) {
                sheet->state().beginEditing(QString());
                typeInto(sheet->findChild<CellEditor*>(), marker);
            } else {
                auto* bar = sheet->findChild<FormulaField*>();
                QVERIFY(bar);
                bar->setFocus();
                typeInto(bar, marker);
            }
            QVERIFY(sheet->state().draft().endsWith(marker));
        } else if (typed.endsWith(QLatin1String("name"))) {
            title = view->findChild<TitleMenu*>();
            QVERIFY(title);
            title->beginRename();
            typeInto(title->renameField(), marker);
        } else if (typed == QLatin1String("add field")) {
            auto* todo = qobject_cast<TodoView*>(view);
            QVERIFY(todo);
            todo->addField()->setFocus();
            typeInto(todo->addField(), marker);
        } else if (typed == QLatin1String("event title")) {
            auto* calendar = qobject_cast<CalendarView*>(view);
            QVERIFY(calendar);
            calendar->model().beginAdding();
            QTRY_VERIFY(calendar->form()->titleField()->hasFocus());
            typeInto(calendar->form()->titleField(), marker);
            QCOMPARE(calendar->model().newTitle(), marker);
        } else if (typed == QLatin1String("address")) {
            auto* browser = qobject_cast<BrowserView*>(view);
            QVERIFY(browser);
            browser->addressField()->setFocus();
            browser->addressField()->selectAll();
            typeInto(browser->addressField(), marker);
        } else if (typed == QLatin1String("reminder time")) {
            const QList<TodoItem> items = f->todo->items();
            const auto milk = std::find_if(items.begin(), items.end(),
                                           [](const TodoItem& item) { return item.text == QLatin1String("Milk"); });
            QVERIFY(milk != items.end());
            Q_EMIT view->findChild<TodoList*>()->pickTime(*milk);
            auto* card = view->findChild<TimeCard*>();
            QVERIFY(card);
            QTRY_VERIFY(card->picker()->hasFocus());
            // A year later, by the field's own keys.
            card->picker()->setCurrentSection(QDateTimeEdit::YearSection);
            QTest::keyClick(card->picker(), Qt::Key_Up);
            marker = QString::fromLatin1(
                QByteArray::number(referenceSecondsOf(card->when()), 'g', QLocale::FloatingPointShortest));
        } else {
            auto* row = view->findChild<TodoRow*>();
            QVERIFY(row);
            row->startEditing();
            QTRY_VERIFY(row->editor() && row->editor()->hasFocus());
            QTest::keyClick(row->editor(), Qt::Key_End, Qt::ControlModifier);
            typeInto(row->editor(), QLatin1Char(' ') + marker);
        }
        QVERIFY(!onDisk(f.data.path(), marker));
        const qsizetype items = f->todo->items().size();

        QWidget other;
        QTemporaryDir elsewhere;
        if (leave == QLatin1String("another tool")) {
            f->prefs->setTool(Tool::clock);
        } else if (leave == QLatin1String("panel closed")) {
            controller.hide();
            QVERIFY(!controller.panel()->isVisible());
        } else if (leave == QLatin1String("new document")) {
            // The button takes no focus: the field is still open when it is clicked.
            auto* button = view->findChild<NewButton*>();
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (leave == QLatin1String("dropped file")) {
            const QString suffix = tool == Tool::sheet   ? QStringLiteral("csv")
                                   : tool == Tool::notes ? QStringLiteral("md")
                                                         : QStringLiteral("png");
            const QString path = elsewhere.filePath(QStringLiteral("dropped.") + suffix);
            if (tool == Tool::canvas) {
                QImage picture(8, 8, QImage::Format_ARGB32);
                picture.fill(Qt::red);
                QVERIFY(picture.save(path));
            } else {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("1,2\n");
            }
            dropFile(view, path);
            QTest::qWait(50);
        } else {
            // Another program in front: no field of the panel has the focus.
            other.resize(100, 100);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QuitFlow flow(*f);
            QVERIFY(flow.prepare(leave == QLatin1String("Quit") ? QuitFlow::Asker::user : QuitFlow::Asker::signal));
        }
        // A canvas is written a moment after its change, as every change of it is.
        QTRY_VERIFY2(onDisk(f.data.path(), marker), qPrintable(marker));
        // A name goes to the document it was typed in, not to one made since.
        if (title && leave == QLatin1String("new document"))
            QVERIFY(title->title() != marker);
        if (keptInField(typed)) {
            // Kept for the next time the field shows, not added half-typed.
            QCOMPARE(f->todo->items().size(), items);
            std::unique_ptr<QWidget> again(makeToolView(tool, *f, nullptr));
            QCOMPARE(shownInField(again.get(), typed), marker);
        }
    }
};

QTEST_MAIN(TestTypedText)
#include "tst_typedtext.moc"
