/*
 * Checks the panel's header row, its buttons, the title with its rename field and document menu,
 * and the pill and menu button styles. Widgets are laid out in a small window, driven by mouse and
 * keyboard, and then judged by geometry, signals, accessible properties or the pixels they draw.
 * Renaming is the most involved path: a click, a key or beginRename() swaps the title for a field,
 * and Return, leaving the field or opening the menu hands the text on through `renamed`. The shown
 * title changes only when the owner sets it. Layout, eliding and focus can settle after the call
 * that causes them, so those checks often retry.
 */
#include "core/Tone.h"
#include "panel/DocumentMenu.h"
#include "panel/KitSupport.h"
#include "panel/PanelHeader.h"
#include "panel/PanelPalette.h"
#include "panel/PillButtonStyle.h"
#include "panel/TitleMenu.h"
#include "panel/ToolButton.h"
#include "panel/ToolMenuStyle.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tests take their expected colours from the same accent() and onAccent() calls, so they follow
// the tones and hold no colour values of their own.
QPalette panelPalette(Tone tone, ColorScheme scheme)
{
    return PanelPalette::forScheme(scheme, accent(tone, scheme), onAccent(tone, scheme));
}

// A shown, active window holding the widgets under test.
struct Window {
    // Building and showing are separate steps, so a test can fill the layout first and have
    // everything appear with the window.
    Window()
    {
        widget.setPalette(panelPalette(Tone::blush, ColorScheme::light));
        widget.resize(300, 120);
        layout = new QVBoxLayout(&widget);
        // Without margins, a widget's coordinates in the tests are measured from the window's own
        // edges.
        layout->setContentsMargins(0, 0, 0, 0);
        // A child of the window from the start but not in its layout, unless a test adds it. Being
        // made first, it also comes before the tested widgets in the Tab order.
        other = new QLineEdit(&widget);
        other->setObjectName(QStringLiteral("elsewhere"));
    }
    void show()
    {
        widget.show();
        widget.activateWindow();
        [[maybe_unused]] bool active = QTest::qWaitForWindowActive(&widget);
    }
    QWidget widget;
    QVBoxLayout* layout;
    QLineEdit* other;
};

} // namespace

class TestHeader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void headerRowGeometry();
    void longTitleIsCutNotWrapped();
    void headerButtonsShowTheirLabel();
    void pillButtonLook_data();
    void pillButtonLook();
    void pillButtonShowsTextVerbatim();
    void titleMenuRename_data();
    void titleMenuRename();
    void titleMenuClickingElsewhereCommits();
    void titleMenuWithoutRenaming();
    void titleMenuOfHundredsOfDocumentsScrolls();
    void titleMenuOpeningTheMenuSettlesTheRename();
    void titleMenuFieldWidth_data();
    void titleMenuFieldWidth();
    void titleMenuChevronAndAccessibility();
    void toolMenuLooksLikeAToolbarButton();
    void controlsByKeyboard();
};

void TestHeader::headerRowGeometry()
{
    Window w;
    auto* header = new PanelHeader;
    auto* title = new HeaderTitle(QStringLiteral("Calendar"));
    auto* button = new HeaderButton(QStringLiteral("chevron.left"), QStringLiteral("Previous month"));
    header->addLeading(title);
    header->addTrailing(button);
    w.layout->addWidget(header);
    // The stretch takes the spare height, so the header keeps the height it asks for.
    w.layout->addStretch();
    w.show();
    QCOMPARE(header->height(), 35);
    QCOMPARE(title->x(), 10);
    // From the right edge: 300 less 10 of margin less 22 of button puts x at 268. From the top, 8
    // and 22 leave 5 of the 35 below it.
    QCOMPARE(button->geometry(), QRect(300 - 10 - 22, 8, 22, 22));
    // A font set in points reports a pixel size of -1; in that case the resolved size is asked for
    // instead.
    QCOMPARE(title->font().pixelSize() > 0 ? title->font().pixelSize() : QFontInfo(title->font()).pixelSize(), 13);
    QVERIFY(title->font().bold());
    // Plain text keeps a name that contains markup showing just as it was typed.
    QCOMPARE(title->textFormat(), Qt::PlainText);
}

void TestHeader::longTitleIsCutNotWrapped()
{
    Window w;
    auto* header = new PanelHeader;
    auto* title = new HeaderTitle(QStringLiteral("A very long document name that cannot fit in the header at all"));
    auto* button = new NewButton(QStringLiteral("New note"));
    header->addLeading(title);
    header->addTrailing(button);
    w.layout->addWidget(header);
    w.layout->addStretch();
    w.widget.resize(230, 120);
    w.show();
    // The cut depends on the width the layout hands out, so this waits for it.
    QTRY_VERIFY(title->shownText().endsWith(QStringLiteral("…")));
    QVERIFY(title->height() < 2 * QFontMetrics(title->font()).height()); // one line
    // The title has to give way to the button, with at least 4 pixels left between them.
    QVERIFY(button->x() - (title->x() + title->width()) >= 4);
    // QRect::right() is x plus width minus 1, so a button ending 10 short of 230 reports 219.
    QCOMPARE(button->geometry().right(), 230 - 10 - 1);

    // A title of a megabyte (a note's first line) is cut the same way, from
    // its start, and sized as one line.
    const QString huge = QStringLiteral("Flags \U0001F1EB\U0001F1F7 ").repeated(100'000);
    // Each copy is 11 UTF-16 units, 6 for "Flags ", 4 for the flag and 1 for the space, so the
    // text has 1,100,000. The flag is one drawn character made of four units, which makes cutting
    // harder than with plain letters.
    title->setText(huge);
    QTRY_VERIFY(title->shownText().endsWith(QStringLiteral("…")));
    // Dropping the last unit takes off the ellipsis; what remains must be an exact start of the
    // text.
    QVERIFY(huge.startsWith(title->shownText().chopped(1)));
    QVERIFY(title->sizeHint().height() < 2 * QFontMetrics(title->font()).height());
    QVERIFY(button->x() - (title->x() + title->width()) >= 4);
    QCOMPARE(button->geometry().right(), 230 - 10 - 1);
}

void TestHeader::headerButtonsShowTheirLabel()
{
    NewButton button(QStringLiteral("New note"));
    QCOMPARE(button.symbol(), QStringLiteral("plus.circle"));
    QCOMPARE(button.toolTip(), QStringLiteral("New note"));
    QCOMPARE(button.accessibleName(), QStringLiteral("New note"));
    QCOMPARE(button.size(), QSize(22, 22));
    QCOMPARE(QAccessible::queryAccessibleInterface(&button)->text(QAccessible::Name), QStringLiteral("New note"));
    int runs = 0;
    connect(&button, &QAbstractButton::clicked, [&] { ++runs; });
    // A click in the very corner must count, so the whole 22 by 22 square is live and not only the
    // drawn symbol.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(runs, 1);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    // The count stays at 1, as the disabled button ignored the second click.
    QCOMPARE(runs, 1);
}

void TestHeader::pillButtonLook_data()
{
    QTest::addColumn<Tone>("tone");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("prominent");
    QTest::newRow("prominent citrus light") << Tone::citrus << false << true;
    QTest::newRow("prominent indigo dark") << Tone::indigo << true << true;
    QTest::newRow("plain light") << Tone::mint << false << false;
    QTest::newRow("plain dark") << Tone::mint << true << false;
}

void TestHeader::pillButtonLook()
{
    QFETCH(Tone, tone);
    QFETCH(bool, dark);
    QFETCH(bool, prominent);
    const ColorScheme scheme = dark ? ColorScheme::dark : ColorScheme::light;
    QWidget host;
    // The palette is set on the parent only, so the button has to pick its colours up from there.
    host.setPalette(panelPalette(tone, scheme));
    QPushButton* button = PillButtonStyle::button(QStringLiteral("Today"), prominent, &host);
    button->adjustSize();
    const QFontMetrics fm(button->font());
    const QSize text = fm.size(Qt::TextShowMnemonic, QStringLiteral("Today"));
    QCOMPARE(button->width(), text.width() + 20);
    QCOMPARE(button->height(), text.height() + 7);
    QCOMPARE(QFontInfo(button->font()).pixelSize(), 11); // 10.5 points
    QVERIFY(button->font().bold());

    auto render = [&] {
        QImage img(button->size(), QImage::Format_ARGB32_Premultiplied);
        // Starting from transparent means any alpha read later comes from the button's own
        // painting.
        img.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out the window background, which would otherwise fill
        // in behind the capsule.
        button->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    };
    // The capsule's fill, sampled at its left end's middle, clear of the label.
    const QPoint capsule(button->height() / 2, button->height() / 2);
    const QColor fill = render().pixelColor(capsule);
    const QColor expected = prominent ? accent(tone, scheme)
                                      : PanelPalette::withOpacity(PanelPalette::primary(host.palette()), 0.09);
    QCOMPARE(fill.alpha(), expected.alpha());
    // The plain capsule is so faint that a premultiplied pixel keeps only a few levels per
    // channel, so its colour can't be compared exactly. Its alpha, checked above, still can.
    if (prominent)
        QCOMPARE(fill.rgb(), expected.rgb());
    // The label is drawn in onAccent or primary: some pixel takes its hue.
    const QColor label = prominent ? onAccent(tone, scheme) : PanelPalette::primary(host.palette());
    // The label's colour laid over the capsule, as its glyphs' cores show it.
    auto over = [](QColor top, QColor under) {
        // Ordinary source-over blending. The lower colour shows through what the upper leaves
        // free, and dividing by `out` undoes the weighting by alpha. With 0.5 over 0.09, b is
        // 0.045 and out is 0.545; an opaque top gives b = 0 and comes out unchanged.
        const double a = top.alphaF(), b = under.alphaF() * (1 - a), out = a + b;
        return QColor::fromRgbF(float((top.redF() * a + under.redF() * b) / out),
                                float((top.greenF() * a + under.greenF() * b) / out),
                                float((top.blueF() * a + under.blueF() * b) / out), float(out));
    };
    const QColor core = over(label, fill);
    const QImage img = render();
    bool found = false;
    for (int x = 0; x < img.width() && !found; ++x)
        for (int y = 0; y < img.height() && !found; ++y) {
            const QColor c = img.pixelColor(x, y);
            // The four channel differences are added up, and a total under 24 passes, which leaves
            // room for rounding and for smoothed glyph edges. One such pixel is enough.
            found = std::abs(c.red() - core.red()) + std::abs(c.green() - core.green())
                        + std::abs(c.blue() - core.blue()) + std::abs(c.alpha() - core.alpha()) < 24;
        }
    QVERIFY(found);

    // Held down: the whole button at 0.7.
    button->setDown(true);
    // For an opaque fill the target is 0.7 × 255 = 178.5, so 178 and 179 both pass.
    QVERIFY(std::abs(render().pixelColor(capsule).alpha() - expected.alphaF() * 0.7 * 255) <= 1);
}

void TestHeader::pillButtonShowsTextVerbatim()
{
    QPushButton* b = PillButtonStyle::button(QStringLiteral("Tom & Jerry"), false);
    // A button reads a single ampersand as a shortcut mark, so the label doubles it. The
    // accessible name isn't drawn that way and keeps the text as given.
    QCOMPARE(b->text(), QStringLiteral("Tom && Jerry"));
    QCOMPARE(b->accessibleName(), QStringLiteral("Tom & Jerry"));
    // Reached with Tab, but a click leaves the keyboard where it was.
    QCOMPARE(b->focusPolicy(), Qt::TabFocus);
    // It was made without a parent, so nothing else deletes it.
    delete b;
}

void TestHeader::titleMenuRename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("finish"); // Qt::Key
    QTest::addColumn<QStringList>("renames");
    QTest::newRow("spaces reach the store untrimmed") << "  Budget 2025  " << int(Qt::Key_Return)
                                                      << QStringList {"  Budget 2025  "};
    QTest::newRow("escape cancels") << "Something else" << int(Qt::Key_Escape) << QStringList {};
    // A list holding one empty string means one signal with an empty name, unlike the empty list
    // above, which means no signal at all.
    QTest::newRow("empty name is handed on") << "" << int(Qt::Key_Return) << QStringList {""};
}

void TestHeader::titleMenuRename()
{
    QFETCH(QString, typed);
    QFETCH(int, finish);
    Window w;
    auto* menu = new TitleMenu(QStringLiteral("Notes"));
    menu->setTitle(QStringLiteral("Shopping"));
    w.layout->addWidget(menu);
    w.show();
    QSignalSpy renamed(menu, &TitleMenu::renamed);

    QTest::mouseClick(menu->titleLabel(), Qt::LeftButton);
    QVERIFY(menu->isEditing());
    QLineEdit* field = menu->renameField();
    QCOMPARE(field->text(), QStringLiteral("Shopping"));
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(field->placeholderText(), QStringLiteral("Name"));
    // The field's accessible name is built from the word given to the constructor, not from the
    // current title.
    QCOMPARE(field->accessibleName(), QStringLiteral("Notes name"));

    field->selectAll();
    // Clearing by key first matters for the empty row, where keyClicks() then types nothing and
    // the old name would otherwise stay.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key(finish));
    QVERIFY(!menu->isEditing());
    QVERIFY(!field->isVisible());
    QVERIFY(menu->titleLabel()->isVisible());
    QStringList got;
    for (const auto& args : renamed)
        got << args.at(0).toString();
    // QTEST compares with the `renames` column of the current row, so both the number of signals
    // and their text are checked.
    QTEST(got, "renames");
    // The title shown is whatever the tool passes next.
    QCOMPARE(static_cast<HeaderTitle*>(menu->titleLabel())->text(), QStringLiteral("Shopping"));
}

void TestHeader::titleMenuClickingElsewhereCommits()
{
    Window w;
    auto* menu = new TitleMenu(QStringLiteral("Sheets"));
    menu->setTitle(QStringLiteral("Sheet 1"));
    w.layout->addWidget(menu);
    w.layout->addWidget(w.other);
    w.show();
    QSignalSpy renamed(menu, &TitleMenu::renamed);
    menu->beginRename();
    QTRY_VERIFY(menu->renameField()->hasFocus());
    // End drops any selection, so the typing adds to "Sheet 1" and doesn't replace it.
    QTest::keyClick(menu->renameField(), Qt::Key_End);
    QTest::keyClicks(menu->renameField(), QStringLiteral(" draft"));
    QTest::mouseClick(w.other, Qt::LeftButton);
    // The rename ends because the field loses the focus, so this waits for that to arrive.
    QTRY_VERIFY(!menu->isEditing());
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0).at(0).toString(), QStringLiteral("Sheet 1 draft"));
}

void TestHeader::titleMenuOpeningTheMenuSettlesTheRename()
{
    Window w;
    auto* menu = new TitleMenu(QStringLiteral("Sheets"));
    menu->setTitle(QStringLiteral("Sheet 1"));
    w.layout->addWidget(menu);
    w.show();
    QSignalSpy renamed(menu, &TitleMenu::renamed);
    menu->beginRename();
    QTRY_VERIFY(menu->renameField()->hasFocus());
    // No End key this time: the name starts out selected, so typing replaces it, and the result is
    // "Budget" alone.
    QTest::keyClicks(menu->renameField(), QStringLiteral("Budget"));
    // Sending the signal directly runs what is tied to the menu opening without putting a real
    // popup on the screen.
    Q_EMIT menu->menu()->aboutToShow();
    QVERIFY(!menu->isEditing());
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0).at(0).toString(), QStringLiteral("Budget"));

    // A switch of document under an open rename gives the new one nothing.
    menu->beginRename();
    QTRY_VERIFY(menu->renameField()->hasFocus());
    QTest::keyClicks(menu->renameField(), QStringLiteral("Typed for the old one"));
    // The text was meant for the old document, so changing documents drops it instead of sending
    // it on.
    menu->setDocument(QStringLiteral("2"), QStringLiteral("Sheet 2"));
    QVERIFY(!menu->isEditing());
    // Leaving the field normally commits a rename. Moving the focus away here shows that none is
    // left waiting, and the count stays at 1.
    w.other->setFocus();
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(menu->title(), QStringLiteral("Sheet 2"));
}

// Hundreds of documents: the menu keeps to the screen in one column and
// scrolls, so the oldest document and every command after it can be reached
// by keyboard and then by mouse.
void TestHeader::titleMenuOfHundredsOfDocumentsScrolls()
{
    Window w;
    auto* title = new TitleMenu(QStringLiteral("Notes"));
    w.layout->addWidget(title);
    w.show();
    QMenu* menu = title->menu();
    QList<DocumentMenu::Item> documents;
    QString chosen;
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("Note %1").arg(i);
        // `name` is captured by value because it ends with this turn of the loop, while the action
        // runs much later.
        documents.append({name, [&chosen, name] { chosen = name; }});
    }
    DocumentMenu::fill(*menu, documents,
                       {{QStringLiteral("New Note"), [&chosen] { chosen = QStringLiteral("new"); }},
                        {QStringLiteral("Delete Note\u2026"), [&chosen] { chosen = QStringLiteral("delete"); }, true}});
    // popup() returns at once, where exec() would block the test until the menu closed.
    menu->popup(w.widget.mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QRect screen = menu->screen()->availableGeometry();
    QVERIFY(menu->height() <= screen.height());
    // One column: every entry starts at the same x.
    const QList<QAction*> actions = menu->actions();
    // Index 399 is the last document. The separator follows at 400 and the two commands at 401 and
    // 402. A second column would give this entry a different x.
    QCOMPARE(menu->actionGeometry(actions.first()).x(), menu->actionGeometry(actions.at(399)).x());

    // End reaches the last command, in view.
    QTest::keyClick(menu, Qt::Key_End);
    QCOMPARE(menu->activeAction(), actions.last());
    const auto onScreen = [&](QAction* action) {
        const QRect at = menu->actionGeometry(action);
        // The entry must lie wholly inside the menu, and its middle must also be on the usable
        // part of the screen.
        return menu->rect().contains(at) && screen.contains(menu->mapToGlobal(at.center()));
    };
    QVERIFY(onScreen(actions.last()));
    // Up from it walks back through the commands to the oldest document.
    QTest::keyClick(menu, Qt::Key_Up);
    // Two steps are enough: the first goes from "Delete Note…" to "New Note", and the second skips
    // the separator and lands on the last document.
    QTest::keyClick(menu, Qt::Key_Up);
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("Note 399"));
    QVERIFY(onScreen(menu->activeAction()));
    // The entry's place is asked for now, after scrolling, since its position in the menu has
    // moved.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->activeAction()).center());
    QCOMPARE(chosen, QStringLiteral("Note 399"));
}

void TestHeader::titleMenuWithoutRenaming()
{
    Window w;
    auto* menu = new TitleMenu(QStringLiteral("Canvases"));
    menu->setTitle(QStringLiteral("Poster"));
    menu->setCanRename(false);
    w.layout->addWidget(menu);
    w.show();
    QTest::mouseClick(menu->titleLabel(), Qt::LeftButton);
    QVERIFY(!menu->isEditing());
    // With nothing to click for, the tooltip shows the title itself in place of the rename hint.
    QCOMPARE(menu->titleLabel()->toolTip(), QStringLiteral("Poster"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu->titleLabel());
    QCOMPARE(iface->role(), QAccessible::StaticText);
    // The action is there, and does nothing.
    QVERIFY(iface->actionInterface()->actionNames().contains(QStringLiteral("Rename")));
    iface->actionInterface()->doAction(QStringLiteral("Rename"));
    QVERIFY(!menu->isEditing());

    menu->setCanRename(true);
    QCOMPARE(menu->titleLabel()->toolTip(), QStringLiteral("Click to rename"));
    // The interface was fetched before renaming was allowed again, so the role has to follow the
    // current setting and not be fixed when it is created.
    QCOMPARE(iface->role(), QAccessible::Button);
    iface->actionInterface()->doAction(QStringLiteral("Rename"));
    QVERIFY(menu->isEditing());
}

void TestHeader::titleMenuFieldWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sizedBy");
    QTest::newRow("empty takes the placeholder's width") << "" << "Name";
    QTest::newRow("short name") << "Tax" << "Tax";
    // The empty `sizedBy` marks the row that should hit the upper limit, rather than a text to
    // measure.
    QTest::newRow("long name stops at 150") << QString(60, QLatin1Char('W')) << QString();
}

void TestHeader::titleMenuFieldWidth()
{
    QFETCH(QString, text);
    QFETCH(QString, sizedBy);
    Window w;
    auto* menu = new TitleMenu(QStringLiteral("Notes"));
    w.layout->addWidget(menu);
    w.show();
    menu->beginRename();
    menu->renameField()->setText(text);
    const QFontMetrics fm(menu->renameField()->font());
    // The width is the text's advance plus 6, held between 50 and 150. An advance of 20 gives 26
    // and is raised to 50; one of 100 gives 106 and stays.
    const int expected = sizedBy.isEmpty() ? 150 : std::clamp(fm.horizontalAdvance(sizedBy) + 6, 50, 150);
    QCOMPARE(menu->renameField()->width(), expected);
    // Padding 5 left and right around the field.
    QTRY_COMPARE(menu->titleLabel()->width(), expected + 10);
}

void TestHeader::titleMenuChevronAndAccessibility()
{
    TitleMenu menu(QStringLiteral("Notes"));
    menu.setTitle(QStringLiteral("Ideas & plans"));
    QToolButton* chevron = menu.menuButton();
    QCOMPARE(chevron->toolTip(), QStringLiteral("Notes"));
    // The tooltip gives only the kind of document, while the accessible name adds the current
    // title, its ampersand left single.
    QCOMPARE(chevron->accessibleName(), QStringLiteral("Notes, Ideas & plans"));
    QCOMPARE(chevron->size(), QSize(24, 22));
    QCOMPARE(chevron->menu(), menu.menu());
    // A menu is a window of its own, and without this attribute it wouldn't take the panel's
    // palette and font from its parent.
    QVERIFY(menu.menu()->testAttribute(Qt::WA_WindowPropagation));
    QCOMPARE(menu.titleLabel()->toolTip(), QStringLiteral("Click to rename"));
    QCOMPARE(static_cast<QLabel*>(menu.titleLabel())->textFormat(), Qt::PlainText);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu.titleLabel());
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Ideas & plans"));
}

void TestHeader::toolMenuLooksLikeAToolbarButton()
{
    QWidget host;
    host.setPalette(panelPalette(Tone::indigo, ColorScheme::light));
    auto* menu = new ToolMenu(QStringLiteral("arrow.up.arrow.down"), QString(), QStringLiteral("Sort by column B"), &host);
    QCOMPARE(menu->size(), QSize(20, 18));
    QCOMPARE(menu->toolTip(), QStringLiteral("Sort by column B"));
    QCOMPARE(menu->accessibleName(), QStringLiteral("Sort by column B"));
    QCOMPARE(menu->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(menu->focusPolicy(), Qt::TabFocus);
    QVERIFY(menu->menu());
    QVERIFY(menu->menu()->testAttribute(Qt::WA_WindowPropagation));
    // The highlight colour was set only on the host, so finding it here proves the palette reached
    // the menu.
    QCOMPARE(menu->menu()->palette().color(QPalette::Highlight), accent(Tone::indigo, ColorScheme::light));
    // Changing the label has to update the tooltip and the accessible name together.
    menu->setLabel(QStringLiteral("Sort by column C"));
    QCOMPARE(menu->toolTip(), QStringLiteral("Sort by column C"));
    QCOMPARE(menu->accessibleName(), QStringLiteral("Sort by column C"));

    // Any menu button can take the look.
    QToolButton plain;
    toolMenuStyle(&plain, QStringLiteral("Column width"));
    QCOMPARE(plain.toolTip(), QStringLiteral("Column width"));
    QCOMPARE(plain.accessibleName(), QStringLiteral("Column width"));
    // The style also supplies a menu, so a bare button can be filled without making one first.
    QVERIFY(plain.menu());
    QCOMPARE(plain.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

// Tab reaches every control in turn, each shows the focus mark (a ring in
// the accent), Space or Return presses it, and a click takes no keyboard.
void TestHeader::controlsByKeyboard()
{
    Window w;
    auto* title = new TitleMenu(QStringLiteral("Notes"));
    title->setTitle(QStringLiteral("Ideas"));
    auto* header = new HeaderButton(QStringLiteral("plus.circle"), QStringLiteral("New note"));
    auto* tool = new ToolButton(QStringLiteral("bold"), QString(), QStringLiteral("Bold"));
    auto* menu = new ToolMenu(QStringLiteral("arrow.up.arrow.down"), QString(), QStringLiteral("Sort"));
    // One entry gives the menu something to show when it is opened at the end of the test.
    menu->menu()->addAction(QStringLiteral("Ascending"));
    QPushButton* pill = PillButtonStyle::button(QStringLiteral("Quit"), true);
    // The layout order is also the Tab order expected further down.
    for (QWidget* c : QList<QWidget*> {title, header, tool, menu, pill})
        w.layout->addWidget(c);
    w.show();
    const QColor accent = PanelPalette::accent(w.widget.palette());
    // Draws the control and looks for one pixel close to the accent, with the red, green and blue
    // differences adding up to less than 30. It finds any accent colour, so it proves a focus ring
    // only on a control that has none of that colour otherwise.
    const auto marked = [&](QWidget* c) {
        const QImage image = c->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                if (std::abs(p.red() - accent.red()) + std::abs(p.green() - accent.green())
                        + std::abs(p.blue() - accent.blue()) < 30)
                    return true;
            }
        return false;
    };

    // A click takes no keyboard from the field.
    w.other->setFocus();
    QTest::mouseClick(header, Qt::LeftButton);
    QTest::mouseClick(tool, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), w.other);
    // A click leaves no ring either, which also shows that the header button has no accent colour
    // of its own to confuse the later checks.
    QVERIFY(!marked(header));

    // `other` was made before the controls, so one Tab from it reaches the first of them, the
    // title.
    QTest::keyClick(w.other, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), title->titleLabel());
    QVERIFY(marked(title->titleLabel()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The title menu is two Tab stops, the name and then the chevron that opens the menu.
    QCOMPARE(QApplication::focusWidget(), title->menuButton());
    const QList<QWidget*> rest {header, tool, menu, pill};
    for (QWidget* c : rest) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), c);
        // The prominent pill is left out of the ring check because its capsule is filled with the
        // accent, so the search would succeed with or without the focus. The class name in the
        // message tells which control failed.
        QVERIFY2(c == pill || marked(c), c->metaObject()->className());
    }

    // Space and Return press; Return opens a menu button's menu.
    QSignalSpy headerClicks(header, &QAbstractButton::clicked);
    // The spies are made after the earlier mouse clicks, so they count only the key presses below.
    QSignalSpy toolClicks(tool, &QAbstractButton::clicked);
    QTest::keyClick(header, Qt::Key_Return);
    QTest::keyClick(tool, Qt::Key_Space);
    QCOMPARE(headerClicks.size(), 1);
    QCOMPARE(toolClicks.size(), 1);

    // Return on the name begins renaming; afterwards the keyboard is back on it.
    title->titleLabel()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(title->titleLabel(), Qt::Key_Return);
    QVERIFY(title->isEditing());
    // The old name is selected when renaming starts, so this one letter replaces it.
    QTest::keyClicks(title->renameField(), "x");
    QTest::keyClick(title->renameField(), Qt::Key_Return);
    QVERIFY(!title->isEditing());
    QCOMPARE(QApplication::focusWidget(), title->titleLabel());

    // Last, as the menu takes the window's activation with it in this test.
    bool opened = false;
    // Opening the menu from a key may not return until it closes, so the timer looks at it from
    // inside and then closes it. Without that the key press below could block for good.
    QTimer::singleShot(0, menu, [&] {
        opened = QApplication::activePopupWidget() == menu->menu();
        menu->menu()->close();
    });
    QTest::keyClick(menu, Qt::Key_Return);
    // `opened` is set by the timer, so this retries in case the key press returned before it
    // fired.
    QTRY_VERIFY(opened);
}

QTEST_MAIN(TestHeader)
#include "tst_header.moc"
