#include "platform/CalendarBackend.h"

#include <QTemporaryDir>
#include <QTest>

#include <glib.h>

#include <optional>

namespace {

// Every complaint logged on the way, by GLib's libraries or by Qt.
QStringList complaints;

void glibLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_ERROR))
        complaints.append(QString::fromUtf8(domain ? domain : "") + QStringLiteral(": ") + QString::fromUtf8(message));
}

QtMessageHandler qtDefault = nullptr;

void qtLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        complaints.append(message);
    qtDefault(type, context, message);
}

} // namespace

// A session bus without the calendar service: the consent is kept, but the
// backend reports the service unreachable and answers every call empty, and
// asks the library nothing it would complain about.
class TestCalendarNoService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        g_log_set_default_handler(&glibLog, nullptr);
        qtDefault = qInstallMessageHandler(&qtLog);
    }

    void cleanup() { QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n')))); }

    void unreachableServiceAnswersEmpty()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        auto backend = CalendarBackend::createDesktop(dir.filePath(QStringLiteral("consent")));
        backend->giveConsent();
        QVERIFY(backend->consentGiven());
        QTRY_COMPARE_WITH_TIMEOUT(backend->status(), CalendarBackend::Status::unreachable, 60'000);

        std::optional<CalendarFetch> fetched;
        backend->fetchInstances(QDate(2024, 3, 1).startOfDay(), QDate(2024, 4, 1).startOfDay(), this,
                                [&](CalendarFetch got) { fetched = got; });
        QTRY_VERIFY(fetched.has_value());
        QVERIFY(fetched->instances.isEmpty());
        QVERIFY(!fetched->complete);

        std::optional<bool> saved;
        const QDateTime start(QDate(2024, 3, 2), QTime(9, 0));
        backend->addEvent(QStringLiteral("Lost"), start, start.addSecs(3600), this, [&](bool ok) { saved = ok; });
        QTRY_VERIFY(saved.has_value());
        QCOMPARE(*saved, false);

        // Asking again tries again, and still finds nothing.
        for (int attempt = 0; attempt < 2; ++attempt) {
            backend->connectService();
            QCOMPARE(backend->status(), CalendarBackend::Status::connecting);
            QTRY_COMPARE_WITH_TIMEOUT(backend->status(), CalendarBackend::Status::unreachable, 60'000);
        }
        backend.reset();
        QTest::qWait(50); // anything the calendar thread logged on its way out
    }
};

QTEST_GUILESS_MAIN(TestCalendarNoService)
#include "tst_calendarnoservice.moc"
