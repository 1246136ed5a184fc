#pragma once

#include "core/Tone.h"
#include "core/Tool.h"

#include <QJsonValue>
#include <QObject>
#include <QSizeF>

#include <optional>

class Defaults;

// The user's few choices that shape the panel. Every set writes its key at
// once, even when the value is unchanged; observers hear only real changes.
class Prefs : public QObject
{
    Q_OBJECT
public:
    static constexpr double kMinWidth = 230, kMaxWidth = 400;
    static constexpr double kMinHeight = 280, kMaxHeight = 480;
    // The longest to-do draft kept here; a longer one is the list's to keep.
    static constexpr qsizetype kMaxTodoDraft = 100'000;

    explicit Prefs(Defaults& defaults, QObject* parent = nullptr);

    Tone tone() const { return m_tone; }
    std::optional<bool> darkMode() const { return m_darkMode; }
    Tool tool() const { return m_tool; }
    QSizeF panelSize() const { return m_panelSize; }
    // What was typed in the to-do tool's add field and not yet added, kept
    // for the next time the tool shows, in this run or the next.
    QString todoDraft() const;
    // The same for any field that adds something new (the calendar's new
    // event, the browser's address), under the field's key ("eventDraft",
    // "addressDraft"): undefined when nothing is kept.
    QJsonValue draft(const QString& key) const;

    void setTone(Tone tone);
    void setDarkMode(std::optional<bool> dark);
    void setTool(Tool tool);
    void setPanelSize(QSizeF size);
    // Empty removes the key.
    void setTodoDraft(const QString& text);
    // An empty or undefined value removes the key; an unchanged one writes
    // nothing.
    void setDraft(const QString& key, const QJsonValue& value);

    // The stored size brought inside the limits, as read at start.
    static QSizeF clampedStoredSize(double width, double height);

Q_SIGNALS:
    void toneChanged();
    void darkModeChanged();
    void toolChanged();
    void panelSizeChanged();

private:
    void read();
    void readAgain();

    Defaults& m_d;
    Tone m_tone = Tone::blush;
    std::optional<bool> m_darkMode;
    Tool m_tool = Tool::calendar;
    QSizeF m_panelSize {kMinWidth, kMinHeight};
};
