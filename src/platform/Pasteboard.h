#pragma once

#include <QString>

#include <optional>

// A place to put plain text for pasting: the desktop's general clipboard, or
// a named board that lives inside this process (X11 and Wayland have no named
// clipboards; test runs use one so they never touch the user's clipboard).
class Pasteboard
{
public:
    // The desktop clipboard. Needs a QGuiApplication; without one it holds
    // nothing and ignores writes.
    static Pasteboard& general();
    // The board of that name, made on first use and kept for the run.
    static Pasteboard& named(const QString& name);

    const QString& name() const { return m_name; }
    bool isGeneral() const { return m_general; }

    void clearContents();
    void setString(const QString& text);
    // Plain text on the board, or nothing when it holds none.
    std::optional<QString> string() const;

private:
    Pasteboard(QString name, bool general);

    QString m_name;
    bool m_general;
    std::optional<QString> m_text;
};
