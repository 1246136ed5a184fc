// What is typed and not yet entered is the user's: a cell's draft, a name
// being typed, the add field and a to-do row being edited are on disk once
// their place is left, however it is left: another tool, the panel closed,
// Quit or a signal while another program's window is active.
#include "support/ModelFixture.h"

#include "app/PanelView.h"
#include "app/PanelWindow.h"
#include "app/QuitFlow.h"
#include "app/ToolViews.h"
#include "app/TrayPanelController.h"
#include "core/Prefs.h"
#include "core/Storage.h"
#include "notes/NotesStore.h"
#include "panel/TitleMenu.h"
#include "platform/Defaults.h"
#include "sheet/view/CellEditor.h"
#include "sheet/view/FormulaBar.h"
#include "sheet/view/SheetView.h"
#include "sheet/view/SheetViewModel.h"
#include "todo/TodoStore.h"
#include "todo/view/TodoRow.h"
#include "todo/view/TodoView.h"

#include <QDirIterator>
#include <QLineEdit>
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
    if (typed == QLatin1String("add field") || typed == QLatin1String("row editor"))
        return Tool::todo;
    return Tool::sheet;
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
        const QStringList typed = {QStringLiteral("cell"),       QStringLiteral("formula bar"),
                                   QStringLiteral("sheet name"), QStringLiteral("note name"),
                                   QStringLiteral("add field"),  QStringLiteral("row editor")};
        const QStringList leave = {QStringLiteral("another tool"), QStringLiteral("panel closed"),
                                   QStringLiteral("Quit"), QStringLiteral("signal")};
        for (const QString& t : typed) {
            for (const QString& l : leave)
                QTest::addRow("%s, %s", qPrintable(t), qPrintable(l)) << t << l;
        }
    }

    void keptWhenLeft()
    {
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        ModelFixture f;
        f->prefs->setTool(toolFor(typed));
        f->notes->setText(QStringLiteral("Groceries\n"));
        f->todo->add(QStringLiteral("Milk"));
        TrayPanelController controller(*f, &makeToolView);
        f->panel = &controller;
        controller.show();
        QVERIFY(QTest::qWaitForWindowActive(controller.panel()));
        auto* root = qobject_cast<PanelView*>(controller.panel()->content());
        QVERIFY(root);
        QWidget* view = root->currentToolView();

        const QString marker = QStringLiteral("Zq7x4242");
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
            auto* title = view->findChild<TitleMenu*>();
            QVERIFY(title);
            title->beginRename();
            typeInto(title->renameField(), marker);
        } else if (typed == QLatin1String("add field")) {
            auto* todo = qobject_cast<TodoView*>(view);
            QVERIFY(todo);
            todo->addField()->setFocus();
            typeInto(todo->addField(), marker);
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
        if (leave == QLatin1String("another tool")) {
            f->prefs->setTool(Tool::clock);
        } else if (leave == QLatin1String("panel closed")) {
            controller.hide();
            QVERIFY(!controller.panel()->isVisible());
        } else {
            // Another program in front: no field of the panel has the focus.
            other.resize(100, 100);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QuitFlow flow(*f);
            QVERIFY(flow.prepare(leave == QLatin1String("Quit") ? QuitFlow::Asker::user : QuitFlow::Asker::signal));
        }
        QVERIFY2(onDisk(f.data.path(), marker), qPrintable(marker));
        if (typed == QLatin1String("add field")) {
            // Kept for the next time the field shows, not added half-typed.
            QCOMPARE(f->todo->items().size(), items);
            QCOMPARE(f->prefs->todoDraft(), marker);
        }
    }
};

QTEST_MAIN(TestTypedText)
#include "tst_typedtext.moc"
