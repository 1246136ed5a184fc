// The one main of the benchmark programs. Programs that show widgets get an
// offscreen application with the rounded font, and every program runs on a
// private data folder and preferences, so no run touches the user's own.

#include <QTemporaryDir>

#ifdef TINDELLE_BENCH_GUI
#include "platform/Fonts.h"

#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    const QTemporaryDir home;
    qputenv("TINDELLE_DATA_DIR", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
#ifdef TINDELLE_BENCH_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Fonts::registerRounded();
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
