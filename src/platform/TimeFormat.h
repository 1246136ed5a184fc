#pragma once

#include <QLocale>
#include <QString>

// The locale's short time without seconds ("2:05 PM", "14:05", "14.05"):
// some locales' short style carries them (the C locale's "HH:mm:ss"), and
// everything that shows or takes a time of day here works in minutes.
QString shortTimeFormat(const QLocale& locale);
