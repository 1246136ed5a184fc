#include "app/TrayPanelController.h"
#include "canvas/CanvasStore.h"
#include "canvas/CanvasStyle.h"
#include "canvas/view/CanvasFiles.h"
#include "canvas/view/CanvasView.h"
#include "canvas/view/CanvasViewModel.h"
#include "core/DocumentId.h"
#include "core/Storage.h"
#include "support/QuickSettling.h"
#include "panel/TitleMenu.h"
#include "platform/Defaults.h"
#include "support/ModelFixture.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

QAction* menuAction(CanvasView& view, const QString& text)
{
    QMenu& menu = *view.titleMenu()->menu();
    Q_EMIT menu.aboutToShow();
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// The canvas tool's picture import and export with the panel's real dialog
// services, answered in this test run from "testOpenFile", "testSaveFile" and
// "testSaveFormat"; the exported files are read back with Qt's reader.
class TestCanvasFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(Storage::isTesting());
        Storage::defaults().clear();
        m_model = std::make_unique<ModelFixture>();
        m_controller = std::make_unique<TrayPanelController>(
            **m_model, [](Tool, AppModel&, QWidget* parent) { return new QWidget(parent); });
        (*m_model)->panel = m_controller.get();
        m_view = std::make_unique<CanvasView>(**m_model);
        m_view->files()->setAlertSink([this](const Alert& alert) { m_alerts.append(alert); });
        m_alerts.clear();
    }
    void cleanup()
    {
        m_view.reset();
        m_controller.reset();
        m_model.reset();
        Storage::defaults().clear();
    }

    void importThroughTheOpenDialog()
    {
        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        const QString path = m_model->data.filePath("blue.jpg");
        QVERIFY(picture.save(path));
        Storage::defaults().setValue("testOpenFile", path);
        menuAction(*m_view, "Open Image File…")->trigger();
        // Read on a thread of its own; the panel answers meanwhile.
        QVERIFY(m_view->state().importing());
        m_view->state().finishImport();
        const CanvasDoc& doc = (*m_model)->canvas->current();
        QCOMPARE(doc.items.size(), 1);
        QCOMPARE(doc.items[0].kind, QString("image"));
        QCOMPARE(QSizeF(doc.items[0].w, doc.items[0].h), QSizeF(64, 32));
        QCOMPARE(m_view->state().selected(), doc.items[0].id);
        QVERIFY(m_alerts.isEmpty());
        // Not a picture: the alert, nothing added.
        m_model->data.write("words.png", "just words");
        Storage::defaults().setValue("testOpenFile", m_model->data.filePath("words.png"));
        menuAction(*m_view, "Open Image File…")->trigger();
        m_view->state().finishImport();
        QCOMPARE(m_alerts, QList<Alert>({{"That file isn't a picture Tindelle can open.", {}}}));
        QCOMPARE((*m_model)->canvas->current().items.size(), 1);
        QVERIFY(!m_view->state().problem());
        // A photo cut short, and a picture of more pixels than a canvas takes:
        // each says what is wrong, and nothing is copied.
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QImage photo(400, 300, QImage::Format_RGB32);
            photo.fill(Qt::darkGreen);
            QVERIFY(photo.save(&buffer, "jpeg"));
        }
        m_model->data.write("cut.jpg", jpeg.left(jpeg.size() / 3));
        QImage bomb(8000, 8000, QImage::Format_Mono);
        bomb.fill(0);
        QVERIFY(bomb.save(m_model->data.filePath("huge.png")));
        m_alerts.clear();
        for (const char* name : {"cut.jpg", "huge.png"}) {
            Storage::defaults().setValue("testOpenFile", m_model->data.filePath(name));
            menuAction(*m_view, "Open Image File…")->trigger();
            m_view->state().finishImport();
        }
        QCOMPARE(m_alerts, QList<Alert>({{"“cut.jpg” is damaged: its data ends before the picture does.", {}},
                                         {"“huge.png” is too large: at most 50,000,000 pixels.", {}}}));
        QCOMPARE((*m_model)->canvas->current().items.size(), 1);
        QCOMPARE(QDir(m_model->data.filePath("Canvas")).entryList({"*.png"}).size(), 1);
    }

    void exportThroughTheSaveDialog_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("PNG") << 0 << QByteArray("png");
        QTest::newRow("JPEG") << 1 << QByteArray("jpeg");
    }
    void exportThroughTheSaveDialog()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, type);
        CanvasViewModel& state = m_view->state();
        state.rename("Poster v1.2");
        state.setCanvasSize(1080, 1350);
        state.pickBackground(1); // White
        state.addElement("rect"); // Blue, 324 square in the middle
        const QString file = m_model->data.filePath("Poster v1.2." + QString::fromLatin1(type));
        Storage::defaults().setValue("testSaveFile", file);
        Storage::defaults().setValue("testSaveFormat", format);
        menuAction(*m_view, "Export Canvas…")->trigger();
        state.finishExport();
        QVERIFY(m_alerts.isEmpty());
        QCOMPARE(QImageReader::imageFormat(file), type);
        const QImage image(file);
        QCOMPARE(image.size(), QSize(1080, 1350));
        const QColor middle = image.pixelColor(540, 675);
        const QColor blue = paletteColor(7);
        QVERIFY2(std::abs(middle.red() - blue.red()) < 6 && std::abs(middle.green() - blue.green()) < 6
                     && std::abs(middle.blue() - blue.blue()) < 6,
                 qPrintable(middle.name()));
        QVERIFY(image.pixelColor(20, 20).lightness() > 245);
    }

    // A failed export's progress is gone by the time its alert is up: the
    // alert waits for an answer, and "Exporting… 0%" must not wait under it.
    void failedExportHidesItsProgress_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("folder gone") << "gone/Canvas.png";
        QTest::newRow("a folder where the file goes") << "taken.png";
    }
    void failedExportHidesItsProgress()
    {
        QFETCH(QString, target);
        QVERIFY(QDir(m_model->data.path()).mkpath("taken.png"));
        CanvasViewModel& state = m_view->state();
        state.addElement("rect");
        Storage::defaults().setValue("testSaveFile", m_model->data.filePath(target));
        Storage::defaults().setValue("testSaveFormat", 0);
        auto* progress = m_view->findChild<QLabel*>("canvas.exporting");
        QVERIFY(progress);
        std::optional<bool> progressUnderAlert;
        m_view->files()->setAlertSink([&](const Alert& alert) {
            m_alerts.append(alert);
            progressUnderAlert = !progress->isHidden();
        });
        menuAction(*m_view, "Export Canvas…")->trigger();
        QVERIFY(!progress->isHidden());
        state.finishExport();
        QTRY_COMPARE(m_alerts.size(), 1);
        QVERIFY(progressUnderAlert.has_value());
        QVERIFY2(!*progressUnderAlert, "the progress stays under the alert");
        QVERIFY(progress->isHidden());
        QVERIFY(!state.exportProgress());
    }

    // Quitting stops an export under way at once (the view goes, as at the
    // end of the run): no picture, not even an unfinished one, is left, and
    // the end does not wait for the picture's half a minute.
    void quitStopsAnExport()
    {
        CanvasViewModel& state = m_view->state();
        state.setCanvasSize(kMaxCanvasSide, kMaxCanvasSide);
        state.addElement("rect");
        state.addElement("ellipse");
        QDir folder(m_model->data.filePath("out"));
        QVERIFY(folder.mkpath("."));
        Storage::defaults().setValue("testSaveFile", folder.filePath("Huge.png"));
        Storage::defaults().setValue("testSaveFormat", 0);
        menuAction(*m_view, "Export Canvas…")->trigger();
        // Under way: a band written, so the file has begun.
        QTRY_VERIFY_WITH_TIMEOUT(state.exportProgress().value_or(0) > 0, 30'000);
        QElapsedTimer ending;
        ending.start();
        m_view.reset();
        // The whole picture takes tens of seconds here; a band one or two.
        QVERIFY2(ending.elapsed() < 5000, qPrintable(QString::number(ending.elapsed())));
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Another program's version that is no canvas is kept aside; the tool
    // says once which canvas it was and where that version went, also when
    // it was not open at the time.
    void outsideVersionKeptAsideIsToldOf()
    {
        {
            const QuickSettling quick;
            cleanup();
            init();
        }
        CanvasStore& store = *(*m_model)->canvas;
        store.update(true, [](CanvasDoc& doc) { doc.background = 2; });
        store.finishWrites();
        const QString path = m_model->data.filePath("Canvas/" + DocumentId::text(store.currentID()) + ".json");
        m_model->data.write("theirs.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
        QVERIFY(QFile::rename(m_model->data.filePath("theirs.svg"), path + ".theirs"));
        QVERIFY(QFile::remove(path) && QFile::rename(path + ".theirs", path));
        QTRY_COMPARE(m_alerts.size(), 1);
        QCOMPARE(m_alerts.constFirst().title,
                 QStringLiteral("Another program's version of \u201CCanvas 1\u201D can't be read"));
        const QString message = m_alerts.constFirst().message;
        QVERIFY2(message.startsWith(QStringLiteral("It was kept in the canvas folder as \u201CUnreadable canvas "))
                     && message.endsWith(QStringLiteral(".json\u201D; the canvas stays as it was here.")),
                 qPrintable(message));
        QTest::qWait(400);
        QCOMPARE(m_alerts.size(), 1);

        m_view.reset();
        QSignalSpy kept(&store, &CanvasStore::outsideVersionKeptAside);
        m_model->data.write("theirs.svg", "<svg/>\n");
        QVERIFY(QFile::rename(m_model->data.filePath("theirs.svg"), path + ".theirs"));
        QVERIFY(QFile::remove(path) && QFile::rename(path + ".theirs", path));
        QTRY_COMPARE(kept.count(), 1);
        m_view = std::make_unique<CanvasView>(**m_model);
        m_view->files()->setAlertSink([this](const Alert& alert) { m_alerts.append(alert); });
        QTRY_COMPARE(m_alerts.size(), 2);
        QCOMPARE(m_alerts.constLast().title, m_alerts.constFirst().title);
        QTest::qWait(400);
        QCOMPARE(m_alerts.size(), 2);
    }

private:
    std::unique_ptr<ModelFixture> m_model;
    std::unique_ptr<TrayPanelController> m_controller;
    std::unique_ptr<CanvasView> m_view;
    QList<Alert> m_alerts;
};

QTEST_MAIN(TestCanvasFiles)
#include "tst_canvasfiles.moc"
