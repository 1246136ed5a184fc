/*
 * Checks the panel's text field and its clear button by typing, clicking and moving the focus in a
 * real window. Each test builds a fresh window with the field, the button tied to it and a plain
 * line edit that gives the focus somewhere else to go. The field reports edits, submission and
 * editing state through signals, which spies record, and text from outside reaches it through
 * setBoundText(). The button shows when it has been set active and its field has text, and it also
 * stays while it holds the focus itself.
 */
#include "core/Tone.h"
#include "panel/ClearButton.h"
#include "panel/PanelPalette.h"
#include "panel/SteadyTextField.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

namespace {

// `widget` is the only member held by value; adding the others to its layout makes them its
// children, so they go when it does.
struct Window {
    Window()
    {
        widget.setPalette(PanelPalette::forScheme(ColorScheme::light, accent(Tone::mint, ColorScheme::light), Qt::white));
        widget.resize(300, 40);
        auto* row = new QHBoxLayout(&widget);
        field = new SteadyTextField(QStringLiteral("Search or enter address"), 12, QStringLiteral("Address"), false);
        clear = new ClearButton(field);
        other = new QLineEdit;
        row->addWidget(field);
        row->addWidget(clear);
        row->addWidget(other);
        widget.show();
        widget.activateWindow();
        // The result is dropped on purpose. Tests that depend on the focus check for it
        // themselves.
        [[maybe_unused]] bool active = QTest::qWaitForWindowActive(&widget);
    }
    QWidget widget;
    SteadyTextField* field;
    ClearButton* clear;
    QLineEdit* other;
};

} // namespace

class TestFields : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typingReportsEveryKeystroke();
    void outsideTextIsWrittenOnlyWhenItDiffers();
    void returnSubmits_data();
    void returnSubmits();
    void leavingTheFieldDoesNotSubmit();
    void labelIsSetOnlyWhenGiven();
    void caretIsDrawnInTheAccent();
    void clearButtonVisibility_data();
    void clearButtonVisibility();
    void clearButtonEmptiesTheField();
    void clearButtonByKeyboard();
};

void TestFields::typingReportsEveryKeystroke()
{
    Window w;
    QSignalSpy edited(w.field, &QLineEdit::textEdited);
    w.field->setFocus();
    QTest::keyClicks(w.field, QStringLiteral("abc"));
    QCOMPARE(edited.count(), 3);
    QCOMPARE(edited.at(0).at(0).toString(), QStringLiteral("a"));
    // Every signal carries the whole text so far, not just the new character.
    QCOMPARE(edited.at(1).at(0).toString(), QStringLiteral("ab"));
    QCOMPARE(edited.at(2).at(0).toString(), QStringLiteral("abc"));
}

void TestFields::outsideTextIsWrittenOnlyWhenItDiffers()
{
    Window w;
    w.field->setFocus();
    QTest::keyClicks(w.field, QStringLiteral("hello"));
    // Writing the text again would send the caret to the end, so a caret parked at 2 shows whether
    // the equal text was really left alone.
    w.field->setCursorPosition(2);
    QSignalSpy changed(w.field, &QLineEdit::textChanged);
    w.field->setBoundText(QStringLiteral("hello")); // the caller echoes what it was told
    QCOMPARE(changed.count(), 0);
    QCOMPARE(w.field->cursorPosition(), 2);
    w.field->setBoundText(QStringLiteral("example.org"));
    QCOMPARE(w.field->text(), QStringLiteral("example.org"));
    QCOMPARE(changed.count(), 1);
}

void TestFields::returnSubmits_data()
{
    QTest::addColumn<bool>("keepsFocus");
    QTest::newRow("gives up the focus") << false;
    QTest::newRow("keeps the focus when asked") << true;
}

void TestFields::returnSubmits()
{
    QFETCH(bool, keepsFocus);
    Window w;
    // Starting with the focus elsewhere makes the field's later gain of it a real change, so
    // exactly one editingChanged(true) is expected.
    w.other->setFocus();
    QTRY_VERIFY(w.other->hasFocus());
    w.field->setKeepsFocus(keepsFocus);
    QSignalSpy submitted(w.field, &SteadyTextField::submitted);
    QSignalSpy editing(w.field, &SteadyTextField::editingChanged);
    QString atSubmit;
    // The text is read while the signal is being sent, which proves the field still holds it when
    // the receiver looks.
    connect(w.field, &SteadyTextField::submitted, [&] { atSubmit = w.field->text(); });
    w.field->setFocus();
    QTRY_VERIFY(w.field->hasFocus());
    QCOMPARE(editing.count(), 1);
    QCOMPARE(editing.at(0).at(0).toBool(), true);
    QTest::keyClicks(w.field, QStringLiteral("milk"));
    QTest::keyClick(w.field, Qt::Key_Return);
    QCOMPARE(submitted.count(), 1);
    QCOMPARE(atSubmit, QStringLiteral("milk"));
    QCOMPARE(w.field->hasFocus(), keepsFocus);
    if (!keepsFocus) {
        // Giving up the focus leaves no widget with it; it doesn't move on to the next field.
        QCOMPARE(QApplication::focusWidget(), nullptr);
        QCOMPARE(editing.last().at(0).toBool(), false);
    }
}

void TestFields::leavingTheFieldDoesNotSubmit()
{
    Window w;
    QSignalSpy submitted(w.field, &SteadyTextField::submitted);
    QSignalSpy editing(w.field, &SteadyTextField::editingChanged);
    w.field->setFocus();
    QTest::keyClicks(w.field, QStringLiteral("half typed"));
    // The click moves the focus by itself. That ends editing and keeps the typed text, but must
    // not count as Return.
    QTest::mouseClick(w.other, Qt::LeftButton);
    QTRY_VERIFY(w.other->hasFocus());
    QCOMPARE(submitted.count(), 0);
    QCOMPARE(w.field->text(), QStringLiteral("half typed"));
    QCOMPARE(editing.last().at(0).toBool(), false);
}

void TestFields::labelIsSetOnlyWhenGiven()
{
    SteadyTextField labelled(QStringLiteral("Add a to-do"), 11, QStringLiteral(""), false);
    SteadyTextField plain(QStringLiteral("Add a to-do"), 11, std::nullopt, false);
    QCOMPARE(labelled.accessibleName(), QString());
    QCOMPARE(labelled.placeholderText(), QStringLiteral("Add a to-do"));
    // QFontInfo gives the size of the font actually in use, whichever unit it was asked for in.
    QCOMPARE(QFontInfo(labelled.font()).pixelSize(), 11);
    Window w;
    QCOMPARE(w.field->accessibleName(), QStringLiteral("Address"));
    QVERIFY(!w.field->hasFrame());
}

void TestFields::caretIsDrawnInTheAccent()
{
    Window w;
    w.field->setFocus();
    QTRY_VERIFY(w.field->hasFocus());
    QTest::keyClicks(w.field, QStringLiteral("ab"));
    QCOMPARE(w.field->caretColor(), accent(Tone::mint, ColorScheme::light));
    const QImage img = w.field->grab().toImage();
    const QRect caret = w.field->caretRect();
    // The pixel is taken from the middle of the caret, clear of its edges, and rgb() brings both
    // colours to opaque 8-bit values before comparing.
    QCOMPARE(img.pixelColor(caret.center()).rgb(), accent(Tone::mint, ColorScheme::light).rgb());
}

void TestFields::clearButtonVisibility_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    // The rows show that neither condition is enough alone: "abc" while inactive stays hidden, and
    // so does an empty field while active.
    QTest::newRow("inactive with text") << false << "abc" << false;
    QTest::newRow("active but empty") << true << "" << false;
    QTest::newRow("active with text") << true << "abc" << true;
}

void TestFields::clearButtonVisibility()
{
    QFETCH(bool, active);
    QFETCH(QString, text);
    QFETCH(bool, shown);
    Window w;
    w.field->setBoundText(text);
    w.clear->setActive(active);
    QCOMPARE(w.clear->isShown(), shown);
    // isShown() answers at once, but the opacity may take a while to get there, so it is polled.
    QTRY_COMPARE(w.clear->opacity(), shown ? 1.0 : 0.0);
    // While hidden, the button still takes up its 16 by 16 place, so it has to let mouse events
    // through.
    QCOMPARE(w.clear->testAttribute(Qt::WA_TransparentForMouseEvents), !shown);
    QVERIFY(w.clear->isVisible()); // keeps its place either way
    QCOMPARE(w.clear->size(), QSize(16, 16));
    QCOMPARE(w.clear->toolTip(), QStringLiteral("Clear"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w.clear);
    // Qt still counts the widget as visible, so the accessible state and the empty name are what
    // hide it from a screen reader.
    QCOMPARE(bool(iface->state().invisible), !shown);
    QCOMPARE(iface->text(QAccessible::Name), shown ? QStringLiteral("Clear") : QString());
}

void TestFields::clearButtonEmptiesTheField()
{
    Window w;
    QSignalSpy edited(w.field, &QLineEdit::textEdited);
    w.field->setBoundText(QStringLiteral("example.org"));
    w.clear->setActive(true);
    QTest::mouseClick(w.clear, Qt::LeftButton);
    QCOMPARE(w.field->text(), QString());
    // The count covers setBoundText() as well, so text from outside isn't reported as an edit,
    // while clearing by the button is.
    QCOMPARE(edited.count(), 1);
    // The button is still active here; the empty text alone hides it.
    QVERIFY(!w.clear->isShown());
}

// While it shows, the clear button is the Tab stop after its field; Space
// clears and gives the field the keyboard back. With nothing to clear, Tab
// passes it by.
void TestFields::clearButtonByKeyboard()
{
    Window w;
    w.field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.field, Qt::Key_Tab);
    // The button keeps its place in the row but isn't a Tab stop while hidden, so Tab goes from
    // the field straight to `other`.
    QCOMPARE(QApplication::focusWidget(), w.other);

    w.field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(w.field, QStringLiteral("abc"));
    w.clear->setActive(true);
    QTest::keyClick(w.field, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.clear);
    // The field let go of the keyboard: the button still shows while it has it.
    w.clear->setActive(false);
    QVERIFY(w.clear->isShown());
    QTest::keyClick(w.clear, Qt::Key_Space);
    QCOMPARE(w.field->text(), QString());
    QCOMPARE(QApplication::focusWidget(), w.field);
    // Now it is inactive, its field is empty and the focus has moved away, so nothing keeps it up.
    QVERIFY(!w.clear->isShown());
}

QTEST_MAIN(TestFields)
#include "tst_fields.moc"
