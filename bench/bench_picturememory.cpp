// Peak memory of decoding one huge picture at the width the notes panel shows
// it: a 7,999 by 7,999 PNG (about 200 KB of file) shown 360 pixels wide. Each
// decode runs in a child process of its own, whose peak resident memory the
// system reports when it ends; `overMB` is that peak above the peak of a
// child that decodes nothing. The shown picture itself is 0.5 MB.

#include "platform/PngSamples.h"

#include "platform/ScaledPicture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kSide = 7'999;
constexpr int kShownWidth = 360;
constexpr int kCapMegabytes = 256;

struct Child {
    double peakMB = 0;
    bool ok = false;
};

// Runs `work` in a child process; its peak resident memory and whether it
// reported success.
template <typename Work>
Child inChild(Work work)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return {};
    return {double(usage.ru_maxrss) / 1024.0, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

double idlePeakMB()
{
    static const double peak = inChild([] { return true; }).peakMB;
    return peak;
}

// The kinds of PNG measured, by the benchmark's argument.
struct PngKind {
    const char* name;
    PngSamples::Kind kind;
};
const PngKind kKinds[] = {
    {"rgb", {PNG_COLOR_TYPE_RGB, 8, false, false, true}},
    {"rgba", {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, true}},
    {"palette", {PNG_COLOR_TYPE_PALETTE, 8, false, false, true}},
    {"grey", {PNG_COLOR_TYPE_GRAY, 8, false, false, true}},
    {"rgb 16-bit", {PNG_COLOR_TYPE_RGB, 16, false, false, true}},
    {"interlaced rgb", {PNG_COLOR_TYPE_RGB, 8, true, false, true}},
};

const QByteArray& hugePng(int kind)
{
    static QByteArray made[std::size(kKinds)];
    if (made[kind].isEmpty())
        made[kind] = PngSamples::write({kSide, kSide}, kKinds[kind].kind);
    return made[kind];
}

// A huge JPEG, made in a child process so this one never holds its pixels.
QByteArray hugeJpeg(bool progressive)
{
    char path[] = "/tmp/bench_picturememory_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    close(fd);
    inChild([&] {
        QImage image(kSide, kSide, QImage::Format_RGB32);
        for (int y = 0; y < kSide; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < kSide; ++x)
                line[x] = qRgb(x * 255 / kSide, y * 255 / kSide, 120);
        }
        QImageWriter writer(QString::fromLocal8Bit(path), "JPEG");
        writer.setProgressiveScanWrite(progressive);
        return writer.write(image);
    });
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.remove();
    return bytes;
}

void report(benchmark::State& state, const QByteArray& bytes, const Child& child, double ms)
{
    if (!child.ok)
        state.SkipWithError("the picture did not decode at its shown size");
    state.counters["fileKB"] = double(bytes.size()) / 1024.0;
    state.counters["peakMB"] = child.peakMB;
    state.counters["overMB"] = child.peakMB - idlePeakMB();
    state.counters["decodeMs"] = ms;
}

void decodeInChild(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const Child child = inChild([&bytes] {
            const ScaledPicture::Decoded d = ScaledPicture::decode(bytes, kShownWidth, kCapMegabytes);
            return d.outcome == ScaledPicture::Outcome::decoded && d.image.width() == kShownWidth;
        });
        report(state, bytes, child, double(clock.nsecsElapsed()) / 1e6);
    }
}

void BM_PngAtPanelWidth(benchmark::State& state)
{
    state.SetLabel(kKinds[state.range(0)].name);
    decodeInChild(state, hugePng(int(state.range(0))));
}
BENCHMARK(BM_PngAtPanelWidth)->DenseRange(0, std::size(kKinds) - 1)->Iterations(1)->Unit(benchmark::kMillisecond);

// What Qt's own reader costs for the same PNGs: with a scaled size it reads
// an 8-bit RGB picture row by row, and decodes the other kinds whole first.
void BM_PngThroughQtReader(benchmark::State& state)
{
    state.SetLabel(kKinds[state.range(0)].name);
    const QByteArray& bytes = hugePng(int(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const Child child = inChild([&bytes] {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            reader.setAllocationLimit(kCapMegabytes);
            reader.setScaledSize(QSize(kShownWidth, kShownWidth));
            return reader.read().width() == kShownWidth;
        });
        report(state, bytes, child, double(clock.nsecsElapsed()) / 1e6);
    }
}
BENCHMARK(BM_PngThroughQtReader)->DenseRange(0, std::size(kKinds) - 1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Qt's JPEG reader scales inside the decoder (by an eighth at most), so a
// baseline JPEG costs about an eighth of its side squared. A progressive
// one needs the decoder's whole table of coefficients first.
void BM_JpegAtPanelWidth(benchmark::State& state)
{
    static const QByteArray bytes = hugeJpeg(false);
    decodeInChild(state, bytes);
}
BENCHMARK(BM_JpegAtPanelWidth)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProgressiveJpegAtPanelWidth(benchmark::State& state)
{
    static const QByteArray bytes = hugeJpeg(true);
    decodeInChild(state, bytes);
}
BENCHMARK(BM_ProgressiveJpegAtPanelWidth)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
