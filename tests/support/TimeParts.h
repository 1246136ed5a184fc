#pragma once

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
};
