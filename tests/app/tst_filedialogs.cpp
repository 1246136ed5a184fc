/*
 * Checks how the open and save dialogs answer, both from settings keys that stand in for a user
 * and from real dialogs driven by simulated input. The plain data tests feed a temporary settings
 * file to the key-reading functions; the others go through a controller built afresh on emptied
 * settings. A modal call blocks until its dialog closes, so a test first queues a callback through
 * a timer and then makes the call, whose nested event loop runs the callback. The save tests then
 * follow one rule from several sides: the chosen format settles the file's extension before the
 * name is returned or a replace question is asked.
 */
#include "root/AppModel.h"
#include "app/FileDialogs.h"
#include "app/PanelWindow.h"
#include "app/TrayPanelController.h"
#include "core/Storage.h"
#include "platform/Defaults.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// Lets QFETCH and addColumn carry the type through QVariant.
Q_DECLARE_METATYPE(std::optional<QString>)
using SaveAnswer = std::optional<std::pair<QString, int>>;
// The alias is needed here: the comma inside the pair would split the type into two macro
// arguments.
Q_DECLARE_METATYPE(SaveAnswer)

namespace {

// The order matters: tests expect index 0 at first and reach index 1 with one press of Down.
const QList<SaveFormat> kTwoFormats = {
    {QStringLiteral("Markdown (.md)"), QStringLiteral("md")},
    {QStringLiteral("Plain Text (.txt)"), QStringLiteral("txt")},
};

// Runs `act` on the modal dialog once it is up.
void whenDialogShows(std::function<void(QFileDialog*)> act)
{
    // The function has to queue itself again, so it reaches itself through a shared pointer, which
    // also outlives this call.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll] {
        // Another kind of modal window, or none, fails the cast and the poll goes on. Once a file
        // dialog is found, `act` runs a single time, as the return skips the next timer.
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            act(dialog);
            return;
        }
        QTimer::singleShot(20, *poll);
    };
    // Returns at once. Call it before the call that opens the dialog, since nothing after that
    // call runs until the dialog is closed. For the same reason callbacks may capture the test's
    // locals by reference.
    QTimer::singleShot(20, *poll);
}

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void openAnswer_data();
    void openAnswer();
    void saveAnswer_data();
    void saveAnswer();
    void servicesAnswerFromKeys();
    void emptyFormatListAnswersNothing();
    void openDialogShowsWhenKeyUnset();
    void cancelledDialogGivesTheKeyboardBack_data();
    void cancelledDialogGivesTheKeyboardBack();
    void saveDialogOffersFormats();
    void choosingAFormatChangesExtension();
    void saveDialogAnswersChosenFormat();
    void extensionComesBeforeTheReplaceQuestion_data();
    void extensionComesBeforeTheReplaceQuestion();

private:
    std::unique_ptr<AppModel> m_model;
    // Declared after the model it is built on, so it is also destroyed first if cleanup() has not
    // run.
    std::unique_ptr<TrayPanelController> m_controller;
};

void TestFileDialogs::initTestCase()
{
    // init() empties Storage::defaults(), so a run not marked as testing has to stop here: Qt Test
    // runs no test function once initTestCase() has failed.
    QVERIFY(Storage::isTesting());
}

void TestFileDialogs::init()
{
    // Runs before each data row too. A key left by an earlier test would answer a later one in
    // place of its dialog.
    Storage::defaults().clear();
    m_model = std::make_unique<AppModel>(Storage::defaults(), &Storage::dataDirectory, true);
    // Bare widgets take the place of the tools, which these tests don't need.
    m_controller = std::make_unique<TrayPanelController>(
        *m_model, [](Tool, AppModel&, QWidget* parent) { return new QWidget(parent); });
}

void TestFileDialogs::cleanup()
{
    // The controller was given a reference to the model, so it goes first.
    m_controller.reset();
    m_model.reset();
}

void TestFileDialogs::openAnswer_data()
{
    QTest::addColumn<bool>("testing");
    QTest::addColumn<QJsonValue>("key");
    // An empty answer means the keys decide nothing and the dialog is to be shown.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::newRow("test run answers the path, even a missing one")
        << true << QJsonValue("/no/such/file.csv") << std::optional<QString>(QStringLiteral("/no/such/file.csv"));
    QTest::newRow("test run without the key shows the dialog") << true << QJsonValue() << std::optional<QString>();
    QTest::newRow("ordinary run ignores the key") << false << QJsonValue("/tmp/a.csv") << std::optional<QString>();
    QTest::newRow("a number is not a path") << true << QJsonValue(3) << std::optional<QString>();
}

void TestFileDialogs::openAnswer()
{
    QFETCH(bool, testing);
    QFETCH(QJsonValue, key);
    QFETCH(std::optional<QString>, answer);
    QTemporaryDir dir;
    // The settings file is the test's own, and `testing` is passed in, so an ordinary run can be
    // tried inside a test run.
    Defaults defaults(dir.filePath(QStringLiteral("suite.json")));
    defaults.setValue(QStringLiteral("testOpenFile"), key);
    QCOMPARE(FileDialogs::testOpenAnswer(testing, defaults), answer);
}

void TestFileDialogs::saveAnswer_data()
{
    QTest::addColumn<bool>("testing");
    QTest::addColumn<QJsonValue>("file");
    QTest::addColumn<QJsonValue>("format");
    QTest::addColumn<SaveAnswer>("answer");
    const QString path = QStringLiteral("/tmp/out.md");
    QTest::newRow("path and index") << true << QJsonValue(path) << QJsonValue(1) << SaveAnswer({path, 1});
    QTest::newRow("missing format is 0") << true << QJsonValue(path) << QJsonValue() << SaveAnswer({path, 0});
    // testSaveAnswer() isn't given the formats and so can't check the index: 5 and -1 come back
    // unchanged, and the range is the caller's to check.
    QTest::newRow("index outside the list is handed on") << true << QJsonValue(path) << QJsonValue(5)
                                                         << SaveAnswer({path, 5});
    QTest::newRow("negative index is handed on") << true << QJsonValue(path) << QJsonValue(-1)
                                                 << SaveAnswer({path, -1});
    // The string "1" is not converted to the number 1; it counts as no format, which is 0.
    QTest::newRow("a format that is not a number is 0") << true << QJsonValue(path) << QJsonValue("1")
                                                        << SaveAnswer({path, 0});
    // 1e300 is far beyond an int, and a plain cast would be undefined, so the largest int is
    // expected.
    QTest::newRow("a huge number stays an int") << true << QJsonValue(path) << QJsonValue(1e300)
                                                << SaveAnswer({path, std::numeric_limits<int>::max()});
    QTest::newRow("without the file the dialog shows") << true << QJsonValue() << QJsonValue(1) << SaveAnswer();
    QTest::newRow("ordinary run ignores the keys") << false << QJsonValue(path) << QJsonValue(1) << SaveAnswer();
}

void TestFileDialogs::saveAnswer()
{
    QFETCH(bool, testing);
    QFETCH(QJsonValue, file);
    QFETCH(QJsonValue, format);
    QFETCH(SaveAnswer, answer);
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("suite.json")));
    defaults.setValue(QStringLiteral("testSaveFile"), file);
    defaults.setValue(QStringLiteral("testSaveFormat"), format);
    QCOMPARE(FileDialogs::testSaveAnswer(testing, defaults), answer);
}

void TestFileDialogs::servicesAnswerFromKeys()
{
    Storage::defaults().setValue(QStringLiteral("testOpenFile"), QStringLiteral("/no/such.tsv"));
    Storage::defaults().setValue(QStringLiteral("testSaveFile"), QStringLiteral("/tmp/x.txt"));
    Storage::defaults().setValue(QStringLiteral("testSaveFormat"), 5);
    // The answer is not held against what was asked for: a .tsv path comes back though csv was
    // requested, and below, index 5 though there are two formats.
    QCOMPARE(m_controller->openFile({QStringLiteral("csv")}, QStringLiteral("Open")),
             std::optional<QString>(QStringLiteral("/no/such.tsv")));
    QCOMPARE(m_controller->saveFile(QStringLiteral("Note"), kTwoFormats),
             SaveAnswer({QStringLiteral("/tmp/x.txt"), 5}));
}

void TestFileDialogs::emptyFormatListAnswersNothing()
{
    // The key is set so that an answer would be at hand; the empty list must still win.
    Storage::defaults().setValue(QStringLiteral("testSaveFile"), QStringLiteral("/tmp/x.txt"));
    QCOMPARE(m_controller->saveFile(QStringLiteral("Note"), {}), SaveAnswer());
    // No callback is queued to close a dialog, so this call must return without showing one.
    QCOMPARE(FileDialogs::runSaveDialog(nullptr, QStringLiteral("Note"), {}), SaveAnswer());
}

void TestFileDialogs::openDialogShowsWhenKeyUnset()
{
    QString shownTitle;
    QString shownFilter;
    whenDialogShows([&](QFileDialog* dialog) {
        shownTitle = dialog->windowTitle();
        shownFilter = dialog->nameFilters().value(0);
        dialog->reject();
    });
    QCOMPARE(m_controller->openFile({QStringLiteral("csv"), QStringLiteral("tsv")}, QStringLiteral("Open a table")),
             std::optional<QString>());
    QCOMPARE(shownTitle, QStringLiteral("Open a table"));
    // Both extensions share one filter entry, so csv and tsv files are listed together.
    QCOMPARE(shownFilter, QStringLiteral("*.csv *.tsv"));
}

void TestFileDialogs::cancelledDialogGivesTheKeyboardBack_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("open") << false;
    QTest::newRow("save") << true;
}

// The keyboard is back in the field that had it, in the active panel, so the
// user types on where they were.
void TestFileDialogs::cancelledDialogGivesTheKeyboardBack()
{
    QFETCH(bool, save);
    Storage::defaults().setValue(QStringLiteral("testNoSlide"), true);
    m_controller->show();
    TindellePanel* panel = m_controller->panel();
    // Focus goes to a widget of the active window, so the field can't have it before the panel is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(panel));
    auto* field = new QLineEdit(panel->content());
    field->show();
    field->setFocus();
    QCOMPARE(QApplication::focusWidget(), field);
    bool shown = false;
    whenDialogShows([&](QFileDialog* dialog) {
        shown = true;
        dialog->reject();
    });
    if (save)
        QCOMPARE(m_controller->saveFile(QStringLiteral("Note"), kTwoFormats), (std::optional<std::pair<QString, int>>()));
    else
        QCOMPARE(m_controller->openFile({QStringLiteral("csv")}, QStringLiteral("Open a table")), std::optional<QString>());
    // An empty answer could also come from a call that opened nothing; this proves there was a
    // dialog to cancel.
    QVERIFY(shown);
    // The window system hands activation back in its own time, so this waits for it before the
    // focus is compared.
    QTRY_COMPARE(QApplication::activeWindow(), panel);
    QCOMPARE(QApplication::focusWidget(), field);
}

void TestFileDialogs::saveDialogOffersFormats()
{
    SaveDialog dialog(nullptr, QStringLiteral("Note.md"), kTwoFormats);
    // These object names are the ones Qt gives the parts of its own file dialog; a platform's
    // native dialog has no such widgets to find.
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Format:"));
    auto* chooser = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(chooser);
    QCOMPARE(chooser->count(), 2);
    QCOMPARE(chooser->itemText(0), QStringLiteral("Markdown (.md)"));
    QCOMPARE(chooser->itemText(1), QStringLiteral("Plain Text (.txt)"));
    QCOMPARE(chooser->currentIndex(), 0);
    QCOMPARE(dialog.formatIndex(), 0);
    QCOMPARE(dialog.defaultSuffix(), QStringLiteral("md"));
}

void TestFileDialogs::choosingAFormatChangesExtension()
{
    QTemporaryDir dir;
    SaveDialog dialog(nullptr, QStringLiteral("Note.md"), kTwoFormats);
    dialog.setDirectory(dir.path());
    dialog.selectFile(QStringLiteral("Note.md"));
    dialog.show();
    auto* chooser = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(chooser);
    chooser->setFocus();
    // A key press acts as a user's choice and emits `activated`, which setCurrentIndex() would
    // not.
    QTest::keyClick(chooser, Qt::Key_Down);
    QCOMPARE(chooser->currentIndex(), 1);
    QCOMPARE(dialog.formatIndex(), 1);
    QCOMPARE(dialog.defaultSuffix(), QStringLiteral("txt"));
    // The old extension is replaced, not added to: Note.md becomes Note.txt, not Note.md.txt.
    QCOMPARE(QFileInfo(dialog.selectedFiles().value(0)).fileName(), QStringLiteral("Note.txt"));
}

void TestFileDialogs::saveDialogAnswersChosenFormat()
{
    QTemporaryDir dir;
    whenDialogShows([&](QFileDialog* dialog) {
        dialog->setDirectory(dir.path());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setText(QStringLiteral("Report.md"));
        auto* chooser = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        chooser->setFocus();
        QTest::keyClick(chooser, Qt::Key_Down);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
        // dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    const SaveAnswer answer = m_controller->saveFile(QStringLiteral("Report"), kTwoFormats);
    QVERIFY(answer);
    QCOMPARE(answer->first, dir.filePath(QStringLiteral("Report.txt")));
    QCOMPARE(answer->second, 1);
}

void TestFileDialogs::extensionComesBeforeTheReplaceQuestion_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("format");
    // Empty when no replace question is expected.
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("saved");
    const QStringList keep {"keep.txt", "keep.txt.png"};
    // With PNG chosen, keep.txt has a foreign extension, so the file written is keep.txt.png. That
    // one exists, and the question must name it rather than keep.txt.
    QTest::newRow("another extension: the question names the file written") << keep << "keep.txt" << 0 << "keep.txt.png"
                                                                            << "keep.txt.png";
    QTest::newRow("nothing there under the full name: no question") << QStringList {"keep.txt"} << "keep.txt" << 0 << ""
                                                                    << "keep.txt.png";
    QTest::newRow("the format's extension typed: asked about it") << keep << "keep.txt.png" << 0 << "keep.txt.png"
                                                                  << "keep.txt.png";
    // The JPEG format also lists jpg, so photo.jpg stays as typed instead of becoming
    // photo.jpg.jpeg.
    QTest::newRow("an alternative extension is the format's")
        << QStringList {"photo.jpg"} << "photo.jpg" << 1 << "photo.jpg"
        << "photo.jpg";
    QTest::newRow("no extension: the default suffix") << QStringList {"photo.jpeg"} << "photo" << 1 << "photo.jpeg"
                                                      << "photo.jpeg";
}

void TestFileDialogs::extensionComesBeforeTheReplaceQuestion()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, typed);
    QFETCH(int, format);
    QFETCH(QString, asked);
    QFETCH(QString, saved);
    const QList<SaveFormat> pictures {
        {QStringLiteral("PNG (.png)"), QStringLiteral("png")},
        {QStringLiteral("JPEG (.jpeg)"), QStringLiteral("jpeg"), {QStringLiteral("jpg")}}};
    QTemporaryDir dir;
    for (const QString& name : existing) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QString question;
    whenDialogShows([&](QFileDialog* dialog) {
        dialog->setDirectory(dir.path());
        // The format is chosen before the name is typed, because choosing one rewrites the
        // extension of the name already in the field.
        if (format == 1) {
            auto* chooser = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            chooser->setFocus();
            QTest::keyClick(chooser, Qt::Key_Down);
        }
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setFocus();
        name->setText(typed);
        // Yes to the replace question, noting what it asked about.
        QTimer::singleShot(50, [&] {
            // Without a question the cast gives null and `question` stays empty, which is what the
            // row without one expects.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(QMessageBox::Yes)->click();
            }
        });
        // If the file exists, the replace question opens inside this key press and blocks it, so
        // the timer that says Yes has to be queued beforehand.
        QTest::keyClick(name, Qt::Key_Return);
    });
    const SaveAnswer answer = m_controller->saveFile(QStringLiteral("Poster"), pictures);
    QVERIFY(answer);
    QCOMPARE(answer->first, dir.filePath(saved));
    QCOMPARE(answer->second, format);
    // The name must be followed directly by " already exists", so a question about keep.txt can't
    // pass for one about keep.txt.png.
    if (asked.isEmpty())
        QVERIFY2(question.isEmpty(), qPrintable(question));
    else
        QVERIFY2(question.startsWith(asked + QStringLiteral(" already exists")), qPrintable(question));
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
