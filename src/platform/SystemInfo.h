#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the support summary says about the machine: its model name, its
// processor and the running system. Each value is read from the files the
// kernel and the distribution publish; a value that can't be read gives
// nothing and the caller picks the fallback.
namespace SystemInfo {

// Where the values come from; tests point these at their own files.
struct Sources {
    QString productName = QStringLiteral("/sys/class/dmi/id/product_name");
    QString cpuInfo = QStringLiteral("/proc/cpuinfo");
    QString osRelease = QStringLiteral("/etc/os-release");
    QString osReleaseFallback = QStringLiteral("/usr/lib/os-release");
};

// The machine's model as its firmware names it ("ThinkPad X1 Carbon Gen 9").
std::optional<QString> modelName(const Sources& sources = {});
// The first processor's model name ("Intel(R) Core(TM) i7-1165G7 @ 2.80GHz").
std::optional<QString> processorName(const Sources& sources = {});
// The distribution's pretty name and the kernel release
// ("Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64").
QString systemVersion(const Sources& sources = {});

// The pure readers behind the above.
// A firmware value: the bytes before the first zero byte, decoded as UTF-8
// (bad sequences become U+FFFD), trimmed; nothing when that leaves nothing.
std::optional<QString> textValue(const QByteArray& bytes);
std::optional<QString> cpuModelFromCpuInfo(const QByteArray& cpuinfo);
// PRETTY_NAME, else NAME and VERSION_ID, of an os-release file; shell-style
// quoting and backslash escapes are undone.
std::optional<QString> prettyNameFromOsRelease(const QByteArray& osRelease);

} // namespace SystemInfo
