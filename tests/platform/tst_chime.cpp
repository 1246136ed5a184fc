/*
 * Checks the built-in chime in three ways: its bytes against the generator's output and the WAV
 * layout, its loading through QSoundEffect, and the time play takes without a sound server. main
 * sets PULSE_SERVER before it creates the application, so all the tests run under that setting.
 */
#include "platform/Chime.h"
#include "platform/ChimeWave.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSoundEffect>
#include <QTest>
#include <QtEndian>

#include <cstdlib>

class TestChime : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void builtSoundIsTheGeneratedWave();
    void soundSystemAcceptsTheSound();
    void playNeverWaitsWithoutADevice();
};

void TestChime::builtSoundIsTheGeneratedWave()
{
    QFile file(QStringLiteral(":/sounds/chime.wav"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto wave = ChimeWave::wavFile();
    // Once the bytes are equal, the header and level checks below hold for the generator as well
    // as for the resource.
    QCOMPARE(bytes, QByteArray(reinterpret_cast<const char*>(wave.data()), qsizetype(wave.size())));

    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(u16(20), quint16(1));  // PCM
    QCOMPARE(u16(22), quint16(1));  // mono
    QCOMPARE(u32(24), quint32(ChimeWave::kSampleRate));
    QCOMPARE(u16(34), quint16(16));
    QCOMPARE(bytes.mid(36, 4), QByteArray("data"));
    // The samples follow 44 bytes of header, and the RIFF size leaves out the first 8 bytes of the
    // file. A file of 1044 bytes would store 1000 here and 1036 at offset 4.
    QCOMPARE(qsizetype(u32(40)), bytes.size() - 44);
    QCOMPARE(qsizetype(u32(4)), bytes.size() - 8);

    // Audible, never clipped, and silent at both ends so it neither clicks in
    // nor out.
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData() + 44);
    // One channel of 16-bit samples takes two bytes for each.
    const qsizetype count = (bytes.size() - 44) / 2;
    int peak = 0;
    for (qsizetype i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(qFromLittleEndian(samples[i]))));
    QVERIFY(peak > 8000 && peak < 32767);
    QVERIFY(std::abs(samples[0]) < 50);
    QVERIFY(std::abs(samples[count - 1]) < 50);
}

void TestChime::soundSystemAcceptsTheSound()
{
    QSoundEffect effect;
    effect.setSource(Chime::source());
    // The source may load asynchronously, so the status is polled with the event loop running.
    QTRY_COMPARE_WITH_TIMEOUT(effect.status(), QSoundEffect::Ready, 5000);
}

void TestChime::playNeverWaitsWithoutADevice()
{
    // The sound server is out of reach (set before the application started),
    // as on a machine without audio.
    Chime chime;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < 3; ++i)
        chime.play();
    // The limit covers all three calls together. The event loop then runs before one more play, so
    // that call meets whatever state the first ones led to.
    QVERIFY2(elapsed.elapsed() < 250, qPrintable(QString::number(elapsed.elapsed())));
    QTest::qWait(100);
    chime.play();
}

int main(int argc, char** argv)
{
    // No test ever makes a sound: no sound server is reachable from here.
    qputenv("PULSE_SERVER", "unix:/nonexistent/tindelle-test-pulse");
    QCoreApplication app(argc, argv);
    TestChime test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chime.moc"
