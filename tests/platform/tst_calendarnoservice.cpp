#include "platform/CalendarBackend.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>

// A session bus without the calendar service: the consent is kept, but the
// backend reports the service unreachable and answers every call empty.
class TestCalendarNoService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        backend->connectService();
        QCOMPARE(backend->status(), CalendarBackend::Status::connecting);
        QTRY_COMPARE_WITH_TIMEOUT(backend->status(), CalendarBackend::Status::unreachable, 60'000);
    }
};

QTEST_GUILESS_MAIN(TestCalendarNoService)
#include "tst_calendarnoservice.moc"
