#pragma once

#include <QList>
#include <QString>

#include <optional>

// The formula bar's help about functions: the catalogue of the functions it
// offers, their signatures and value counts, the names that complete what is
// being typed, and which function and argument the caret is in. Help only:
// the evaluator knows its function names by itself.
struct SheetFunction {
    struct Param {
        QString name;
        QString kind; // what may be given, in words
        bool optional = false;

        friend bool operator==(const Param&, const Param&) = default;
    };

    QString name; // in capitals; unique within the catalogue
    QString about;
    QList<Param> params;
    bool repeats = false; // more values of the last parameter's kind may follow

    friend bool operator==(const SheetFunction&, const SheetFunction&) = default;

    // The 32 functions in the order the suggestion list shows them.
    static const QList<SheetFunction>& all();
    static const SheetFunction* find(const QString& name);

    // "SUM(number1, [number2], …)"
    QString signature() const;
    // "1 or more values", "2 to 3 values", "Nothing goes in the brackets"
    QString countHint() const;

    // The functions whose names begin with the letters at the end of a
    // formula being typed ("=A1+co" offers COUNT, COUNTA, COUNTIF, CONCAT).
    static QList<SheetFunction> suggestions(const QString& text);

    // The function whose brackets the end of a formula being typed is in,
    // and which of its arguments is being typed (from 0).
    struct Position {
        const SheetFunction* function = nullptr; // an entry of all()
        int argument = 0;
    };
    static std::optional<Position> current(const QString& text);
};
