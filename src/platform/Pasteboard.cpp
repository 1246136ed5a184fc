/*
 * Routes each text operation by one flag set at construction: the general board goes to Qt's
 * clipboard on every call and caches nothing, while named boards keep their text in the object.
 */
#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <map>
#include <memory>

namespace {

QClipboard* desktopClipboard()
{
    // The cast gives null for a missing application and for a plain QCoreApplication alike.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

Pasteboard::Pasteboard(QString name, bool general)
    : m_name(std::move(name))
    , m_general(general)
{
}

Pasteboard& Pasteboard::general()
{
    static Pasteboard board(QStringLiteral("general"), true);
    return board;
}

Pasteboard& Pasteboard::named(const QString& name)
{
    static std::map<QString, std::unique_ptr<Pasteboard>> boards;
    // A board named "general" made here is still private to the process.
    auto& slot = boards[name];
    if (!slot)
        slot.reset(new Pasteboard(name, false));
    return *slot;
}

void Pasteboard::clearContents()
{
    if (!m_general) {
        m_text.reset();
        return;
    }
    if (QClipboard* clipboard = desktopClipboard())
        clipboard->clear();
}

void Pasteboard::setString(const QString& text)
{
    if (!m_general) {
        // Empty text counts as held: string() then returns an empty string, not nullopt.
        m_text = text;
        return;
    }
    if (QClipboard* clipboard = desktopClipboard())
        clipboard->setText(text);
}

std::optional<QString> Pasteboard::string() const
{
    if (!m_general)
        return m_text;
    QClipboard* clipboard = desktopClipboard();
    if (!clipboard)
        return std::nullopt;
    const QMimeData* data = clipboard->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}
