/*
 * Drives the settings tool inside a real panel over a temporary folder: controls are found by
 * object name, then clicked, tabbed to or measured. A test checks the control and also what it
 * stands for, such as the stored value, the palette, the autostart entry, a pasteboard or an
 * opened address. What the view should start from, such as a login entry, a blocked folder or
 * another updater, is arranged before show(), which builds the view. Layout tests map widgets into
 * the view's coordinates and compare them with the panel's width.
 */
#include "settings/SettingsFixture.h"

#include "panel/KitSupport.h"
#include "panel/PanelHeader.h"
#include "panel/PanelPalette.h"
#include "platform/Appearance.h"
#include "platform/LoopbackFeed.h"
#include "platform/Pasteboard.h"
#include "root/Support.h"
#include "root/Updater.h"
#include "settings/MiniSwitch.h"
#include "settings/ShrinkingPill.h"
#include "settings/ToneSwatch.h"
#include "settings/UpdateDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtGui/private/qguiapplication_p.h>
#include <QtTest>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

// Catches the addresses the view asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in order with repeats, so the size also tells whether one click opened more than one
    // address.
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this by the name given as a string to setUrlHandler, so it has to
    // stay a slot taking one QUrl. The compiler will not notice if the name and the string part
    // ways.
    void open(const QUrl& url) { urls.append(url); }
};

class TestSettingsView : public QObject
{
    Q_OBJECT

private:
    // Sends a real press and release instead of calling click(), so the button's own mouse
    // handling is tested too. The point is given relative to the button.
    static void click(QAbstractButton* button)
    {
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    static void blockAutostart(const SettingsFixture& f)
    {
        // A file where the autostart folder's parent should be: no entry can
        // be written there, even by root.
        QFile blocker(QFileInfo(f.autostartFolder()).absolutePath());
        // For a folder ".../config/autostart" this creates an empty file ".../config". No folder
        // can be made under a file, and a test lifts the block by removing that file.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

private Q_SLOTS:
    // Qt Test calls this before each test and each data row. The appearance object is shared by
    // the whole program, so a dark desktop set by one test would otherwise last into the next.
    void init() { Appearance::instance().setSystemDark(false); }

    // Controls with a visible label use it as their accessible name and have no tooltip. The dark
    // switch and the swatches show no text, so the tooltip and the accessible name have to say
    // what they are.
    void textsAndTooltips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("quit") << "settings.quit" << "Quit" << "" << "Quit";
        QTest::newRow("login switch") << "settings.openAtLogin" << "Open Tindelle at login" << ""
                                      << "Open Tindelle at login";
        QTest::newRow("contact") << "settings.contact" << "Contact Support\u2026" << "" << "Contact Support\u2026";
        QTest::newRow("copy") << "settings.copy" << "Copy Support Info" << "" << "Copy Support Info";
        QTest::newRow("automatic updates") << "settings.autoUpdates" << "Check for updates automatically" << ""
                                           << "Check for updates automatically";
        QTest::newRow("check now") << "settings.checkUpdates" << "Check for Updates\u2026" << ""
                                   << "Check for Updates\u2026";
        // The tooltip is the one for a light desktop, which init() has set.
        QTest::newRow("dark switch: unlabelled, named for assistive technology")
            << "settings.darkMode" << "" << "Switch to dark mode" << "Dark mode";
        QTest::newRow("first swatch") << "settings.tone.blush" << "" << "Blush" << "Blush";
        QTest::newRow("last swatch") << "settings.tone.graphite" << "" << "Graphite" << "Graphite";
    }
    void textsAndTooltips()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        QFETCH(QString, accessible);
        SettingsFixture f;
        f.show();
        auto* button = f.find<QAbstractButton>(name);
        QVERIFY(button);
        QCOMPARE(button->text(), text);
        QCOMPARE(button->toolTip(), tip);
        QCOMPARE(button->accessibleName(), accessible);
    }

    void headerAndCards()
    {
        SettingsFixture f;
        SettingsView* view = f.show();
        auto* header = view->findChild<PanelHeader*>();
        QVERIFY(header);
        QCOMPARE(header->findChild<HeaderTitle*>()->text(), QStringLiteral("Settings"));
        QStringList labels;
        for (QLabel* label : view->findChildren<QLabel*>())
            labels.append(label->text());
        for (const char* text : {"Color tone", "General", "Support", "About", "Tindelle", "A tiny office in your menu bar."})
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        // The name in the About card stands out by weight alone: family and size must stay those
        // of the view.
        for (QLabel* label : view->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Tindelle")) {
                QCOMPARE(label->font().weight(), QFont::DemiBold);
                QCOMPARE(label->font().family(), view->font().family());
                QCOMPARE(label->font().pointSizeF(), view->font().pointSizeF());
            }
        }
        auto* version = f.find<QLabel>(QStringLiteral("settings.version"));
        QCOMPARE(version->text(), QStringLiteral("Version %1 (%2)").arg(Support::version(), Support::build()));
        // Selectable with the mouse, so that a user can copy the version out of the card.
        QVERIFY(version->textInteractionFlags() & Qt::TextSelectableByMouse);
        // The support note promises what stays private.
        const QString note = f.find<QLabel>(QStringLiteral("settings.supportNote"))->text();
        QVERIFY(note.contains(QStringLiteral("never includes your notes, sheets, events or web pages")));
        // The panel is on screen here, so isVisible() being false comes from the error row itself
        // and not from an unshown window.
        QVERIFY(!f.find<QLabel>(QStringLiteral("settings.loginError"))->isVisible());
    }

    // With the preference absent the switch follows the desktop; from then on
    // it writes only true or false.
    void darkSwitchFollowsTheSchemeAndWritesOnlyBooleans()
    {
        // Comes before show(), so that the view is built under a dark desktop and the switch has
        // to start on without any stored value.
        Appearance::instance().setSystemDark(true);
        SettingsFixture f;
        f.show();
        // darkMode() is an optional, and this checks that it is empty, which is not the same as
        // holding false.
        QVERIFY(!f.model->prefs->darkMode());
        auto* dark = f.find<MiniSwitch>(QStringLiteral("settings.darkMode"));
        QVERIFY(dark->isChecked());
        QCOMPARE(dark->toolTip(), QStringLiteral("Switch to light mode"));
        QVERIFY(PanelPalette::isDark(f.find(QStringLiteral("settings.modeIcon"))->palette()));

        click(dark);
        // The desktop is still dark here. Were the value removed instead of stored as false, the
        // panel would follow the desktop and turn dark again.
        QCOMPARE(f.model->prefs->darkMode(), std::optional<bool>(false));
        QCOMPARE(f.defaults.value(QStringLiteral("darkMode")), QJsonValue(false));
        QVERIFY(!dark->isChecked());
        QCOMPARE(dark->toolTip(), QStringLiteral("Switch to dark mode"));
        QVERIFY(!PanelPalette::isDark(f.view()->palette()));

        click(dark);
        QCOMPARE(f.model->prefs->darkMode(), std::optional<bool>(true));
        QCOMPARE(f.defaults.value(QStringLiteral("darkMode")), QJsonValue(true));
        QVERIFY(dark->isChecked());
        QVERIFY(PanelPalette::isDark(f.view()->palette()));
    }

    void toneSwatches()
    {
        SettingsFixture f;
        f.show();
        QList<ToneSwatch*> swatches;
        for (Tone tone : kAllTones)
            swatches.append(f.find<ToneSwatch>(QStringLiteral("settings.tone.") + rawValue(tone)));
        // Blush comes first and is the tone of a model with nothing stored, so the ring has to be
        // there before any click.
        QVERIFY(swatches.first()->isChecked());

        click(swatches.at(1));
        QCOMPARE(f.model->prefs->tone(), Tone::citrus);
        // Exactly one swatch may be checked, so the loop also makes sure that blush has lost its
        // ring.
        for (ToneSwatch* s : swatches)
            QCOMPARE(s->isChecked(), s->tone() == Tone::citrus);

        // The current tone again: the ring stays and the value is written again.
        f.defaults.remove(QStringLiteral("tone"));
        // The stored value was just removed, so only a new write can bring it back. The check
        // after it shows that a second click does not uncheck the swatch, as it would on a plain
        // checkable button.
        click(swatches.at(1));
        QVERIFY(swatches.at(1)->isChecked());
        QCOMPARE(f.defaults.stringValue(QStringLiteral("tone")), QStringLiteral("citrus"));
        // The choice has to reach the palette the whole view draws with, not just the stored
        // value.
        QCOMPARE(PanelPalette::accent(f.view()->palette()), accent(Tone::citrus, ColorScheme::light));
    }

    // Keyboard alone: Tab reaches every control, the area that scrolls them
    // is no stop of its own, and each stop shows the focus mark.
    void keyboardReachesEveryControl()
    {
        SettingsFixture f;
        f.show(400, 480);
        f.panel->activateWindow();
        // Keyboard focus belongs to the active window; before that, focusWidget() may still be
        // null.
        QVERIFY(QTest::qWaitForWindowActive(f.panel.get()));
        // Opening the panel quietly gives the dock's current tool the keyboard.
        QWidget* at = QApplication::focusWidget();
        QVERIFY(at);
        QCOMPARE(at->objectName(), QStringLiteral("dock.settings"));
        QVERIFY(!Kit::showsFocusMark(at));
        QStringList visited {at->objectName()};
        // Forty steps are a bound, not a count: if the last control can't be reached, the loop
        // ends and the order check below names what is missing.
        for (int i = 0; i < 40; ++i) {
            // The key goes to whichever widget has the focus now, so the walk follows the real tab
            // chain step by step.
            QTest::keyClick(at, Qt::Key_Tab);
            at = QApplication::focusWidget();
            QVERIFY(at);
            visited << at->objectName();
            if (at->objectName() == QLatin1String("settings.checkUpdates"))
                break;
        }
        QVERIFY2(!visited.contains(QStringLiteral("settings.scroll")), qPrintable(visited.join(u'|')));
        // In reading order: the appearance card's switch sits in its title row.
        const QStringList expected {"dock.settings",          "settings.quit",        "settings.darkMode",
                                    "settings.tone.blush",    "settings.tone.graphite", "settings.openAtLogin",
                                    "settings.contact",       "settings.copy",        "settings.autoUpdates",
                                    "settings.checkUpdates"};
        // Each search starts where the last name was found, so the names must come in this order
        // but may have others between them, such as the swatches between blush and graphite.
        qsizetype from = 0;
        for (const QString& name : expected) {
            const qsizetype found = visited.indexOf(name, from);
            QVERIFY2(found >= 0, qPrintable(name + QStringLiteral(" missing or out of order: ") + visited.join(u'|')));
            from = found;
        }

        // The focused pill is marked in the accent; unfocused, it has none.
        auto* quit = f.find<QPushButton>(QStringLiteral("settings.quit"));
        const QColor accent = PanelPalette::accent(quit->palette());
        // Counts the pixels close to the accent: the differences in red, green and blue are added
        // up and must stay under 40. A pixel off by 10 in each channel gives 30 and counts; one
        // off by 15 gives 45 and does not.
        const auto accentPixels = [&] {
            const QImage image = quit->grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    count += std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                                     + std::abs(c.blue() - accent.blue()) < 40;
                }
            return count;
        };
        // The walk above left the focus on the update button, so this pill is drawn unfocused.
        QCOMPARE(accentPixels(), 0);
        // The reason matters: the dock button at the start had the focus but no mark, because it
        // was given quietly. This one gets it as if by Tab.
        quit->setFocus(Qt::TabFocusReason);
        QVERIFY(accentPixels() > 20);
        // A click takes no keyboard from a field.
        QCOMPARE(quit->focusPolicy(), Qt::TabFocus);
    }

    // In the smallest panel the cards scroll: Tab brings each control into view.
    void tabScrollsTheFocusedControlIntoView()
    {
        SettingsFixture f;
        f.show(230, 280);
        f.panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.panel.get()));
        auto* check = f.find<QPushButton>(QStringLiteral("settings.checkUpdates"));
        auto* scroll = f.find<QScrollArea>(QStringLiteral("settings.scroll"));
        // Mapping into the viewport takes the scroll position into account. The whole button must
        // lie inside, so one that is cut off at the edge counts as out of view.
        const auto inView = [&] {
            const QRect shown(check->mapTo(scroll->viewport(), QPoint(0, 0)), check->size());
            return scroll->viewport()->rect().contains(shown);
        };
        // Makes sure that there is something to scroll; otherwise the last check would pass
        // without any scrolling.
        QVERIFY(!inView());
        // Stops after 20 steps, so a broken tab chain fails the next comparison instead of looping
        // for ever.
        for (int i = 0; i < 20 && QApplication::focusWidget() != check; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), check);
        QVERIFY(inView());
    }

    // With a screen reader listening from the start, the current tone still
    // reads as selected (the swatch's own description, not a plain button's).
    void currentToneReadsAsSelected()
    {
        // Qt has no public way to act as a listening screen reader, hence the private and platform
        // headers above.
        QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        // Runs on every way out, including the early return of a failed check, because the
        // platform object is shared with the tests that follow.
        auto restore = qScopeGuard([platform] { platform->setActive(false); });
        SettingsFixture f;
        f.model->prefs->setTone(Tone::indigo);
        f.show();
        for (Tone tone : kAllTones) {
            auto* swatch = f.find<ToneSwatch>(QStringLiteral("settings.tone.") + rawValue(tone));
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(swatch);
            QCOMPARE(iface->text(QAccessible::Name), ToneSwatch::title(tone));
            // The state flags are one-bit integer fields; bool() gives both sides the single type
            // that QCOMPARE asks for.
            QCOMPARE(bool(iface->state().selected), tone == Tone::indigo);
            QCOMPARE(bool(iface->state().selectable), true);
        }
    }

    // The ring lies 1 pt clear of the swatch: between radius 10 and 12.
    void currentToneIsRinged()
    {
        SettingsFixture f;
        f.model->prefs->setTone(Tone::mint);
        f.show();
        // Reads one pixel straight to the right of the centre. The swatch is 24 wide with its
        // centre at 12, so radius 11 is x = 23, its last column.
        auto ringAt = [&](Tone tone, int radius) {
            auto* swatch = f.find<ToneSwatch>(QStringLiteral("settings.tone.") + rawValue(tone));
            QImage image(swatch->size(), QImage::Format_ARGB32_Premultiplied);
            // Starts fully transparent, so that alpha tells painted pixels from untouched ones.
            image.fill(Qt::transparent);
            // Empty flags leave out the window background, so the image holds only what the swatch
            // itself draws.
            swatch->render(&image, {}, {}, QWidget::RenderFlags());
            return image.pixelColor(12 + radius, 12);
        };
        QVERIFY(ringAt(Tone::mint, 11).alpha() > 200);
        QCOMPARE(ringAt(Tone::mint, 11).rgb(), PanelPalette::primary(f.view()->palette()).rgb());
        QVERIFY(ringAt(Tone::mint, 9).alpha() < 60); // the clear gap
        // Radius 7 lies in the filled disc, which carries the tone's own accent, while the ring is
        // in the primary text colour.
        QCOMPARE(ringAt(Tone::mint, 7).rgb(), accent(Tone::mint, ColorScheme::light).rgb());
        // Without the ring nothing at all is drawn at that radius, so the swatches that are not
        // current keep a clear edge.
        QCOMPARE(ringAt(Tone::blush, 11).alpha(), 0);
    }

    // At the narrowest panel the six swatches still share one line.
    void swatchesFitTheNarrowestPanel()
    {
        SettingsFixture f;
        f.show(230);
        QList<QRect> boxes;
        for (Tone tone : kAllTones) {
            auto* s = f.find<ToneSwatch>(QStringLiteral("settings.tone.") + rawValue(tone));
            boxes.append(QRect(s->mapTo(f.view(), QPoint(0, 0)), s->size()));
        }
        for (const QRect& box : boxes) {
            QCOMPARE(box.size(), QSize(24, 24));
            QCOMPARE(box.top(), boxes.first().top());
        }
        // QRect::right() is the last column inside the box, hence the extra 1. Boxes 24 wide
        // starting at 18 and 49 have a right edge of 41 for the first, and 49 - 41 - 1 = 7.
        QCOMPARE(boxes.at(1).left() - boxes.at(0).right() - 1, 7);
        QCOMPARE(boxes.first().left(), 18); // 10 of column and 8 of card padding
        // With 7 between all six, they take 6 x 24 + 5 x 7 = 179 and end at 196, below the limit
        // of 212.
        QVERIFY(boxes.last().right() < 230 - 18);
    }

    // The two support buttons show their whole labels at every panel width:
    // side by side where they fit, the copy button under the contact button
    // where they do not; never past the card's edge.
    void supportButtonsShowWholeLabels_data()
    {
        // Only the two extremes are rows, because the width at which the buttons change from
        // stacked to side by side is not fixed by this test.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("narrowest panel") << 230 << false;
        QTest::newRow("widest panel") << 400 << true;
    }
    void supportButtonsShowWholeLabels()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        SettingsFixture f;
        f.show(width);
        QList<QRect> boxes;
        for (const char* name : {"settings.contact", "settings.copy"}) {
            auto* pill = f.find<ShrinkingPill>(QString::fromLatin1(name));
            const QRect box(pill->mapTo(f.view(), QPoint(0, 0)), pill->size());
            // The padding of 18 on the left holds on the right too: at 230 the last column a
            // button may use is 211.
            QVERIFY2(box.right() < width - 18, qPrintable(QStringLiteral("%1 ends at %2").arg(QLatin1String(name)).arg(box.right())));
            // The accessible name keeps the full label, so the two differ as soon as the pill
            // shows a shortened one.
            QCOMPARE(pill->shownText(), pill->accessibleName());
            boxes << box;
        }
        // The three checks settle the arrangement together: a shared top edge only when side by
        // side, no overlap in either case, and a shared left edge only when stacked.
        QCOMPARE(boxes[1].top() == boxes[0].top(), sideBySide);
        QVERIFY(sideBySide ? boxes[1].left() > boxes[0].right() : boxes[1].top() > boxes[0].bottom());
        QCOMPARE(boxes[1].left() == boxes[0].left(), !sideBySide);
        // The explanation below starts under both buttons.
        auto* note = f.find<QLabel>(QStringLiteral("settings.supportNote"));
        QVERIFY(note->mapTo(f.view(), QPoint(0, 0)).y() > boxes[1].bottom());
    }

    // "Copied" moves nothing: both buttons and the explanation keep their
    // places while it shows and after it goes, at every panel width.
    void supportButtonsKeepTheirPlacesWhileCopied_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrowest panel") << 230;
        QTest::newRow("middle") << 310;
        QTest::newRow("widest panel") << 400;
    }
    void supportButtonsKeepTheirPlacesWhileCopied()
    {
        QFETCH(int, width);
        SettingsFixture f;
        f.show(width);
        auto* contact = f.find<ShrinkingPill>(QStringLiteral("settings.contact"));
        auto* copy = f.find<ShrinkingPill>(QStringLiteral("settings.copy"));
        auto* note = f.find<QLabel>(QStringLiteral("settings.supportNote"));
        // Pending events run first, so that a layout asked for by a change of text is done before
        // the places are read. Without that a shift would go unnoticed.
        const auto places = [&] {
            QApplication::processEvents();
            QList<QRect> boxes;
            for (QWidget* w : std::initializer_list<QWidget*> {contact, copy, note})
                boxes << QRect(w->mapTo(f.view(), QPoint(0, 0)), w->size());
            return boxes;
        };
        const QList<QRect> before = places();
        click(copy);
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        QCOMPARE(places(), before);
        // text() alone would not show that the word fits: the pill keeps its old size here, and
        // "Copied" has to appear in it uncut.
        QCOMPARE(copy->shownText(), QStringLiteral("Copied"));
        // The label comes back about two seconds after the press, and the limit of three leaves
        // room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(copy->text(), QStringLiteral("Copy Support Info"), 3000);
        QCOMPARE(places(), before);
        QCOMPARE(copy->shownText(), QStringLiteral("Copy Support Info"));
    }

    // Every text of the settings shows whole at the narrowest panel and at
    // the widest: switch labels wrap beside their switch, other labels fit
    // or wrap, and nothing reaches past its card.
    void labelsAreWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrowest panel") << 230;
        QTest::newRow("widest panel") << 400;
    }
    void labelsAreWhole()
    {
        QFETCH(int, width);
        SettingsFixture f;
        f.show(width, 900);
        QVERIFY(QTest::qWaitForWindowExposed(f.panel.get()));
        // The login error is a row of its own that shows only after a refusal.
        f.find<QLabel>(QStringLiteral("settings.loginError"))->setVisible(true);
        // The error row was shown by hand, so the layout must run once before anything is
        // measured.
        QCoreApplication::processEvents();
        // Takes the text along only for the failure message, which then says which control sticks
        // out and where it ends.
        const auto checkInside = [&](QWidget* w, const QString& text) {
            const QRect box(w->mapTo(f.view(), QPoint(0, 0)), w->size());
            QVERIFY2(box.right() < width - 18, qPrintable(QStringLiteral("%1 ends at %2").arg(text).arg(box.right())));
        };
        const QList<MiniSwitch*> switches = f.view()->findChildren<MiniSwitch*>();
        int labelled = 0;
        for (MiniSwitch* s : switches) {
            checkInside(s, s->accessibleName());
            // The dark switch has no label and therefore no lines to measure; its place was
            // checked just above.
            if (s->text().isEmpty())
                continue;
            ++labelled;
            const QStringList lines = s->shownLines();
            // Joined with single spaces the lines must give the label back, so wrapping may break
            // between words but not drop or cut any.
            QCOMPARE(lines.join(u' '), s->text());
            // Measured in the switch's own font. Each line has to fit in the width that is left
            // once the track is taken off.
            const QFontMetrics fm(s->font());
            for (const QString& line : lines)
                QVERIFY2(fm.horizontalAdvance(line) <= s->width() - MiniSwitch::kTrackWidth, qPrintable(line));
            QVERIFY(s->height() >= int(lines.size()) * fm.lineSpacing());
            // The track stays inside the switch, right of the label.
            QVERIFY(s->rect().contains(s->trackRect()));
        }
        // The login and the update switch. Without this count the loop would also pass if no
        // switch had a label.
        QCOMPARE(labelled, 2);
        // Makes sure that wrapping really happens at the narrow end: the longer of the two labels
        // needs two lines there.
        if (width == 230)
            QCOMPARE(f.find<MiniSwitch>(QStringLiteral("settings.autoUpdates"))->shownLines().size(), 2);
        for (QLabel* label : f.view()->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            checkInside(label, label->text());
            const QRect room = label->contentsRect();
            // A wrapping label needs enough height for its own width; a label on one line needs
            // enough width for its text.
            if (label->wordWrap())
                QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(label->text()));
            else
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= room.width(), qPrintable(label->text()));
        }
        // Each row starts below the one before: a taller switch pushes the rest down.
        auto* updates = f.find<MiniSwitch>(QStringLiteral("settings.autoUpdates"));
        auto* check = f.find<QWidget>(QStringLiteral("settings.checkUpdates"));
        // Compares with the last row of pixels of the switch, at height - 1, so a switch that grew
        // by wrapping and overlapped the button would fail.
        QVERIFY(check->mapTo(f.view(), QPoint(0, 0)).y() > updates->mapTo(f.view(), QPoint(0, updates->height() - 1)).y());
    }

    // The switch must show what the session will do, and a file being there is not enough: the
    // third entry exists but is marked as disabled inside.
    void loginSwitchReadsTheRealStatus_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("on");
        QTest::newRow("no entry") << QByteArray() << false;
        QTest::newRow("registered") << QByteArray("[Desktop Entry]\nType=Application\nExec=tindelle\n") << true;
        QTest::newRow("switched off in the session settings reads off")
            << QByteArray("[Desktop Entry]\nExec=tindelle\nX-GNOME-Autostart-enabled=false\n") << false;
    }
    void loginSwitchReadsTheRealStatus()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, on);
        SettingsFixture f;
        if (!entry.isEmpty()) {
            QDir().mkpath(f.autostartFolder());
            // Written before show(), so that the new view finds it. The file object goes out of
            // scope with this block, which closes it and puts its content on disk.
            QFile file(f.autostartFolder() + QStringLiteral("/tindelle.desktop"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(entry);
        }
        f.show();
        QCOMPARE(f.find<MiniSwitch>(QStringLiteral("settings.openAtLogin"))->isChecked(), on);
        QCOMPARE(f.view()->openAtLogin(), on);
    }

    void loginSwitchRegistersAndUnregisters()
    {
        SettingsFixture f;
        f.show();
        auto* login = f.find<MiniSwitch>(QStringLiteral("settings.openAtLogin"));
        const QString entry = f.autostartFolder() + QStringLiteral("/tindelle.desktop");
        click(login);
        // Looks for the file itself, because the switch could read on without anything having been
        // registered.
        QVERIFY(QFile::exists(entry));
        QVERIFY(login->isChecked());
        QVERIFY(!f.view()->loginError());
        click(login);
        // Turning off deletes the entry; it is not kept with a disabled mark.
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!login->isChecked());
    }

    // A refused registration: the switch returns to off and the red text
    // stays. Going back to the real state asks the system for nothing, so no
    // unregister runs whose success would wipe the message.
    void refusedRegistrationKeepsItsMessage()
    {
        SettingsFixture f;
        blockAutostart(f);
        f.show();
        auto* login = f.find<MiniSwitch>(QStringLiteral("settings.openAtLogin"));
        auto* error = f.find<QLabel>(QStringLiteral("settings.loginError"));
        click(login);
        QVERIFY(!login->isChecked());
        QVERIFY(!f.view()->openAtLogin());
        QVERIFY(f.view()->loginError());
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(),
                 QStringLiteral("Couldn't change this. Try your desktop's Startup Applications settings."));
        QCOMPARE(error->palette().color(QPalette::WindowText), QColor(0xFF, 0x3B, 0x30));
        // Lets queued work run, since an unregister started by the switch going back would clear
        // the message only now.
        QTest::qWait(50);
        QVERIFY(error->isVisible());

        // Once the folder can be made, the next toggle works and the message goes.
        QVERIFY(QFile::remove(QFileInfo(f.autostartFolder()).absolutePath()));
        click(login);
        QVERIFY(login->isChecked());
        QVERIFY(!error->isVisible());
    }

    // A program whose path holds "%" can't be started from an entry: the
    // switch stays off with the message, and no entry is left behind.
    void programPathWithPercentIsRefused()
    {
        SettingsFixture f;
        // Set before show(), which passes the services to the view as it builds it. In the Exec
        // line of a desktop entry "%" begins a field code, so this path has a meaning of its own
        // there.
        f.services.loginItem = LoginItem(f.autostartFolder(), QStringLiteral("/opt/100%/tindelle"));
        f.show();
        auto* login = f.find<MiniSwitch>(QStringLiteral("settings.openAtLogin"));
        auto* error = f.find<QLabel>(QStringLiteral("settings.loginError"));
        click(login);
        QVERIFY(!login->isChecked());
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(),
                 QStringLiteral("Couldn't change this. Try your desktop's Startup Applications settings."));
        // Checks the path with exists() and not only the switch, since a half-written entry would
        // be picked up at the next login.
        QVERIFY(!QFileInfo::exists(f.autostartFolder() + QStringLiteral("/tindelle.desktop")));
    }

    void refusedUnregistrationShowsTheMessage()
    {
        SettingsFixture f;
        // A folder in the entry's place cannot be removed as an entry.
        QVERIFY(QDir().mkpath(f.autostartFolder() + QStringLiteral("/tindelle.desktop/x")));
        f.show();
        auto* login = f.find<MiniSwitch>(QStringLiteral("settings.openAtLogin"));
        // A folder with the entry's name does not count as a registration, so the switch starts
        // off and the click asks to register.
        QVERIFY(!login->isChecked());
        click(login); // register fails: a folder is in the way
        QVERIFY(f.view()->loginError());
        QVERIFY(!login->isChecked());
    }

    void returningToSettingsStartsAfresh()
    {
        SettingsFixture f;
        blockAutostart(f);
        f.show();
        click(f.find<MiniSwitch>(QStringLiteral("settings.openAtLogin")));
        QVERIFY(f.view()->loginError());
        QVERIFY(QFile::remove(QFileInfo(f.autostartFolder()).absolutePath()));
        // Registered behind the view's back, so the switch can read on at the end only if the
        // status is read again.
        LoginItem(f.autostartFolder(), QStringLiteral("/usr/bin/tindelle")).registerItem();

        // Changing the tool replaces the view. The checks below therefore ask the fixture for the
        // view and its widgets again and keep no pointer from before.
        f.model->prefs->setTool(Tool::calendar);
        f.model->prefs->setTool(Tool::settings);
        QVERIFY(!f.view()->loginError());
        QVERIFY(!f.find<QLabel>(QStringLiteral("settings.loginError"))->isVisible());
        QVERIFY(f.find<MiniSwitch>(QStringLiteral("settings.openAtLogin"))->isChecked());
    }

    void copyGoesToTheTestBoard()
    {
        SettingsFixture f;
        f.show();
        QApplication::clipboard()->setText(QStringLiteral("the user's clipboard"));
        // Emptied first, so that text left by an earlier test can't pass for this copy.
        Pasteboard::named(QStringLiteral("com.quorvel.Tindelle.tests")).clearContents();
        auto* copy = f.find<QPushButton>(QStringLiteral("settings.copy"));
        click(copy);
        // The expected text is made from the model as it is now, so this also shows that copying
        // changed nothing the summary reports.
        QCOMPARE(Pasteboard::named(QStringLiteral("com.quorvel.Tindelle.tests")).string().value_or(QString()),
                 Support::info(Support::summary(*f.model)));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("the user's clipboard"));
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        QVERIFY(f.view()->copied());
    }

    // Two presses a second apart: "Copied" ends two seconds after the first.
    void copiedLastsTwoSecondsFromEachPress()
    {
        SettingsFixture f;
        f.show();
        auto* copy = f.find<QPushButton>(QStringLiteral("settings.copy"));
        QElapsedTimer clock;
        click(copy);
        // Started after the click, so it reads slightly less than the time since the press; the
        // lower bound of 1990 below allows for that.
        clock.start();
        QTest::qWait(1000);
        click(copy);
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        // Waits for what is left up to 1.5 seconds on the clock, not a fixed 500, so that delays
        // in the steps before don't add up.
        QTest::qWait(1500 - int(clock.elapsed()));
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        QTRY_COMPARE_WITH_TIMEOUT(copy->text(), QStringLiteral("Copy Support Info"), 2000);
        const qint64 ended = clock.elapsed();
        // The presses come at 0 and about 1000 and the label should go at 2000. Had the second
        // press started the time anew, it would go at about 3000, beyond the upper bound of 2900.
        QVERIFY2(ended >= 1990 && ended < 2900, QByteArray::number(ended));
        QVERIFY(!f.view()->copied());
        QCOMPARE(copy->accessibleName(), QStringLiteral("Copy Support Info"));
    }

    void contactOpensTheSupportPage()
    {
        SettingsFixture f;
        f.defaults.setValue(QStringLiteral("supportHost"), QStringLiteral("help.example.org"));
        f.show();
        UrlCatcher catcher;
        // Takes https away from the desktop, so no browser opens. The handler holds for the whole
        // program and the catcher is a local, so it is removed before the checks, which may return
        // early.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        click(f.find<QPushButton>(QStringLiteral("settings.contact")));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls.first(), Support::contactURL(Support::summary(*f.model), QStringLiteral("help.example.org")));
        // The line above builds its expected address with the application's own function; this one
        // pins the start as plain text, so an error common to both sides shows.
        QVERIFY(catcher.urls.first().toEncoded().startsWith("https://help.example.org/support#app=Tindelle%20"));
    }

    // Each switch does what it shows, whatever turned it: the mouse, the
    // keyboard, or an assistive tool's toggle action (which never clicks).
    // On and then off, the setting and what it stands for follow: the
    // autostart entry, the panel's appearance, the stored flags.
    void switchesActTheSameWhateverTurnsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("way");
        // Three switches by three ways make nine rows. mid(9) cuts off "settings.", which gives
        // row names like "openAtLogin, mouse".
        for (const char* name : {"settings.openAtLogin", "settings.darkMode", "settings.autoUpdates"})
            for (const char* way : {"mouse", "space", "toggle action"})
                QTest::newRow(QByteArray(QByteArray(name).mid(9) + ", " + way).constData()) << name << way;
    }
    void switchesActTheSameWhateverTurnsThem()
    {
        QFETCH(QString, name);
        QFETCH(QString, way);
        SettingsFixture f;
        // A checker with no feed: the setting is kept, nothing is fetched.
        delete f.model->updater;
        // The updater of a test run can't be switched on, so it is replaced by one with a checker.
        // This comes before show(), so that the view is built on the new one and not on the
        // deleted one.
        f.model->updater = new Updater(new UpdateChecker(f.defaults, QStringLiteral("1.0.0")), f.model.get());
        f.show(400);
        f.panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.panel.get()));
        auto* sw = f.find<MiniSwitch>(name);
        QVERIFY(sw);
        // All three start off, which the loop below relies on: its first turn must switch on and
        // its second off.
        QVERIFY(!sw->isChecked());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(sw);
        QVERIFY(iface && iface->actionInterface());

        const auto turn = [&] {
            if (way == u"mouse") {
                QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
            } else if (way == u"space") {
                // Space acts on the focused widget, and a click would not give the focus to a
                // control that takes it only by Tab.
                sw->setFocus(Qt::TabFocusReason);
                QTest::keyClick(sw, Qt::Key_Space);
            } else {
                const QString action = QAccessibleActionInterface::toggleAction();
                // The action has to be offered by name, as an assistive tool would look it up; a
                // failure lists the names that are.
                QVERIFY2(iface->actionInterface()->actionNames().contains(action),
                         qPrintable(iface->actionInterface()->actionNames().join(u',')));
                iface->actionInterface()->doAction(action);
            }
        };
        // Reads the file on disk, not the object in memory, so a value that was never written
        // fails. An unreadable file gives null and a missing key gives undefined, and neither
        // equals true or false.
        const auto stored = [&](const QString& key) {
            QFile file(f.defaults.filePath());
            if (!file.open(QIODevice::ReadOnly))
                return QJsonValue();
            return QJsonDocument::fromJson(file.readAll()).object().value(key);
        };
        const QString entry = f.autostartFolder() + QStringLiteral("/tindelle.desktop");
        for (const bool on : {true, false}) {
            turn();
            QCOMPARE(sw->isChecked(), on);
            if (name == u"settings.openAtLogin") {
                QCOMPARE(QFileInfo::exists(entry), on);
                QCOMPARE(f.view()->openAtLogin(), on);
                QVERIFY(!f.view()->loginError());
            } else if (name == u"settings.darkMode") {
                QCOMPARE(f.model->prefs->darkMode(), std::optional<bool>(on));
                QCOMPARE(stored(QStringLiteral("darkMode")), QJsonValue(on));
                // Asks the panel and not the switch, because the appearance has to change around
                // the settings tool as well.
                QCOMPARE(PanelPalette::isDark(f.panel->palette()), on);
                QCOMPARE(sw->toolTip(),
                         on ? QStringLiteral("Switch to light mode") : QStringLiteral("Switch to dark mode"));
            } else {
                QCOMPARE(f.model->updater->automaticallyChecksForUpdates(), on);
                QCOMPARE(stored(QStringLiteral("automaticallyChecksForUpdates")), QJsonValue(on));
            }
            // Nothing turns it back a moment later.
            QTest::qWait(150);
            QCOMPARE(sw->isChecked(), on);
        }
    }

    // Test runs start no checker: the switch stays off, and checking says
    // that update checks are off.
    void updateControlsWithoutAChecker()
    {
        SettingsFixture f;
        f.show();
        QVERIFY(!f.model->updater->checker());
        // Made before the click, so that it is already connected when the check reports its
        // result.
        UpdateDialog dialog(*f.model->updater);
        auto* automatic = f.find<MiniSwitch>(QStringLiteral("settings.autoUpdates"));
        QVERIFY(!automatic->isChecked());
        click(automatic);
        // The updater refuses, and the switch must go back to what the updater says instead of
        // keeping the clicked state.
        QVERIFY(!automatic->isChecked());
        QVERIFY(!f.model->updater->automaticallyChecksForUpdates());
        click(f.find<QPushButton>(QStringLiteral("settings.checkUpdates")));
        // The window exists only once there is an answer to show, so it is waited for.
        QTRY_VERIFY(dialog.window());
        QCOMPARE(dialog.window()->text(), QStringLiteral("Update checks are off in test runs"));
        dialog.window()->close();
    }

    void updateControlsWithAChecker()
    {
        LoopbackFeed feed;
        QVERIFY(feed.isListening());
        // Below the 1.0.0 given to the checker, so the answer is that nothing newer exists.
        feed.body = "{\"version\":\"0.1\"}";
        SettingsFixture f;
        f.defaults.setValue(QStringLiteral("updateFeedURL"), feed.url().toString());
        delete f.model->updater;
        f.model->updater = new Updater(new UpdateChecker(f.defaults, QStringLiteral("1.0.0")), f.model.get());
        // Comes after the replacement above, because the dialog is given the updater itself and
        // would otherwise be left with the deleted one.
        UpdateDialog dialog(*f.model->updater);
        f.show();
        auto* automatic = f.find<MiniSwitch>(QStringLiteral("settings.autoUpdates"));
        QVERIFY(!automatic->isChecked());
        click(automatic);
        QVERIFY(automatic->isChecked());
        QVERIFY(f.model->updater->automaticallyChecksForUpdates());
        click(automatic);
        QVERIFY(!f.model->updater->automaticallyChecksForUpdates());

        // A change from elsewhere shows too.
        f.model->updater->setAutomaticallyChecksForUpdates(true);
        QVERIFY(automatic->isChecked());

        click(f.find<QPushButton>(QStringLiteral("settings.checkUpdates")));
        // The check shows at once that it runs; its answer then takes the window.
        QVERIFY(dialog.showsChecking());
        // Both parts are needed: the window showing the progress is there at once, and only its
        // change to the answer ends the wait.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.window() && !dialog.showsChecking(), 10'000);
        // The automatic switch went on, off and on again before this, so a single request also
        // shows that those changes fetched nothing by themselves.
        QCOMPARE(feed.requests, 1);
        QCOMPARE(dialog.window()->text(), QStringLiteral("You\u2019re up to date!"));
        dialog.window()->close();
    }

    void quitEndsTheApplication()
    {
        SettingsFixture f;
        f.show();
        auto* quit = f.find<QPushButton>(QStringLiteral("settings.quit"));
        // Queued so that the click comes once exec() is running; quitting has no effect on an
        // event loop that has not started.
        QTimer::singleShot(0, quit, [quit] { QTest::mouseClick(quit, Qt::LeftButton); });
        // If the button does not end the loop, this does after five seconds with code 1, so the
        // test fails instead of hanging.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

// Widgets need a full QApplication, which this macro creates when the widgets module is in use.
QTEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
