#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Starting Tindelle when the user logs in, through the freedesktop autostart
// folder: an entry "tindelle.desktop" in $XDG_CONFIG_HOME/autostart. Every
// call looks at the folder again, so what it reports is what the session will
// do at the next login.
class LoginItem
{
public:
    enum class Status {
        notRegistered, // no entry (or something there that is not an entry file)
        enabled,
        // An entry the user switched off in the desktop's session settings
        // (Hidden or X-GNOME-Autostart-enabled=false): it will not start.
        disabled,
    };

    // The folder and the program to start; both default to this user and
    // this executable.
    explicit LoginItem(QString autostartFolder = defaultFolder(), QString executable = {});

    static QString defaultFolder();

    QString entryPath() const;
    Status status() const;

    // Writes the entry atomically; false when it can't be written.
    bool registerItem();
    // Removes the entry; true when there is none left.
    bool unregisterItem();

    // The entry's text for a program, or nothing when the path can't be put
    // on an Exec line that the session will run (control characters, "%").
    static std::optional<QByteArray> desktopEntry(const QString& executable);

private:
    QString m_folder;
    QString m_executable;
};
