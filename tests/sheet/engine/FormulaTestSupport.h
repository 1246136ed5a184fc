/*
 * Lets tests state expected cell values briefly: N, T, E and Empty build them, the metatype
 * declarations carry values and whole sheets through QTest data columns, and describe supplies the
 * wording QCOMPARE prints on a mismatch.
 */
#pragma once

#include "sheet/engine/Evaluator.h"
#include "sheet/engine/Value.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QTest>

using CellTexts = QHash<QString, QString>;

Q_DECLARE_METATYPE(CellValue)
Q_DECLARE_METATYPE(V)
Q_DECLARE_METATYPE(CellTexts)

// Shown values written the way a table of expectations reads best.
inline CellValue N(double x) { return CellValue::ofNumber(x); }
inline CellValue T(const QString& s) { return CellValue::ofText(s); }
inline CellValue E(const char* code) { return CellValue::ofError(QString::fromLatin1(code)); }
inline CellValue Empty() { return CellValue::empty(); }

inline QString describe(const CellValue& v)
{
    switch (v.kind) {
    case CellValue::Kind::Number:
        return QStringLiteral("number %1").arg(numberText(v.number));
    case CellValue::Kind::Text:
        return QStringLiteral("text \"%1\"").arg(v.text);
    case CellValue::Kind::Error:
        return QStringLiteral("error %1").arg(v.text);
    case CellValue::Kind::Empty:
        break;
    }
    return QStringLiteral("empty");
}

namespace QTest {
template <>
inline char* toString(const CellValue& v)
{
    // QTest releases the returned string with delete[], so it has to be a qstrdup copy; the UTF-8
    // bytes are a temporary that dies here.
    return qstrdup(describe(v).toUtf8().constData());
}
} // namespace QTest
