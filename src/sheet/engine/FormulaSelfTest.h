#pragma once

#include <QLocale>
#include <QTextStream>

// A fixed check of the formula language for "--formula-test": 48 formulas
// over a small sheet, one reference rewrite and one CSV read, one line each,
// then "ALL OK" or how many failed.

// Prints every line to `out`, numbers in `locale`; answers how many of the
// 48 formulas failed.
int printFormulaSelfTest(QTextStream& out, const QLocale& locale);

// What the launch option runs: the lines in the number format the fixture is
// written in, whatever the user's locale. The answer is the process exit
// status: 0 when every line passed, 1 when one failed.
int runFormulaSelfTest(QTextStream& out);
