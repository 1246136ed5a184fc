// The deferred OpenGL context under a real X server, with the web engine
// linked in as in the application: nothing OpenGL is loaded at start-up, and
// a web view made once the context is ensured still shows its page.
#include "platform/GlShare.h"

#include <QApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QTest>
#include <QWebEngineView>

namespace {

bool mapped(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

class TestGlShare : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingIsLoadedUntilAsked()
    {
        QVERIFY(GlShare::deferred());
        QVERIFY(!QOpenGLContext::globalShareContext()->isValid());
        QVERIFY(!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        QWidget window;
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(!mapped("libGLX_") && !mapped("swrast_dri") && !mapped("libLLVM"),
                 "an OpenGL driver was loaded before the web engine was asked for");
    }

    void aWebViewMadeLaterShowsItsPage()
    {
        QVERIFY(GlShare::ensure());
        QVERIFY(!GlShare::deferred());
        QVERIFY(QOpenGLContext::globalShareContext()->isValid());
        QVERIFY(mapped("libGLX_")); // the driver behind the context
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        QVERIFY(GlShare::ensure()); // a second call changes nothing

        QWebEngineView view;
        view.resize(200, 200);
        bool loaded = false;
        connect(&view, &QWebEngineView::loadFinished, this, [&](bool ok) { loaded = ok; });
        view.setHtml(QStringLiteral("<html><body style='margin:0;background:#ff0000'></body></html>"));
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 30'000);
        // The page is composed through the shared context: its colour reaches the screen.
        QTRY_COMPARE_WITH_TIMEOUT(view.grab().toImage().pixelColor(100, 100), QColor(Qt::red), 10'000);
    }
};

int main(int argc, char** argv)
{
    // The application's own set-up: the scene graph on OpenGL (the test
    // runner's software stand-in would take the web engine off OpenGL and
    // leave the shared context untried).
    qunsetenv("QT_QUICK_BACKEND");
    GlShare::defer();
    QApplication app(argc, argv);
    TestGlShare test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_glshare.moc"
