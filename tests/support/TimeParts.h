#pragma once

#include <QDateTimeEdit>
#include <QLineEdit>

#include <optional>

// Where the parts of the time a picker shows lie across its line: the
// middles of the hours, the colon and the minutes, from the insertion point
// put before each character. The time begins after the last space before its
// colon (a date may stand before it). Nothing when no time shows.
struct TimeParts
{
    double hours = 0;
    double colon = 0;
    double minutes = 0;

    static std::optional<TimeParts> of(QLineEdit* line)
    {
        const QString shown = line->text();
        const qsizetype colon = shown.lastIndexOf(u':');
        if (colon <= 0)
            return std::nullopt;
        const qsizetype hoursStart = shown.lastIndexOf(u' ', colon) + 1;
        const auto xBefore = [line](qsizetype index) {
            line->setCursorPosition(int(index));
            return line->inputMethodQuery(Qt::ImCursorRectangle).toRectF().center().x();
        };
        return TimeParts {(xBefore(hoursStart) + xBefore(colon)) / 2, (xBefore(colon) + xBefore(colon + 1)) / 2,
                          (xBefore(colon + 1) + xBefore(colon + 3)) / 2};
    }

    // The middle of one part of a picker's date (its day, month or year)
    // across the picker's line.
    static double middleOf(QDateTimeEdit* picker, QLineEdit* line, QDateTimeEdit::Section section)
    {
        picker->setSelectedSection(section);
        const int start = line->selectionStart();
        const int end = start + int(line->selectedText().size());
        const auto xBefore = [line](int index) {
            line->setCursorPosition(index);
            return line->inputMethodQuery(Qt::ImCursorRectangle).toRectF().center().x();
        };
        return (xBefore(start) + xBefore(end)) / 2;
    }
};
