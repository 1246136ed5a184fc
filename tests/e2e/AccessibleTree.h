#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>

#include <optional>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QList>
#include <QString>

// What a screen reader sees of a running application: its accessibility
// tree on the desktop's accessibility bus (AT-SPI), read over D-Bus, and
// where the keyboard is, followed as a screen reader follows it: by the
// focus events the application sends. The application must run on the same
// session bus with its bridge switched on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
namespace AccessibleTree {

struct Ref {
    QString service;
    QDBusObjectPath path;
};

inline QDBusArgument& operator<<(QDBusArgument& arg, const Ref& ref)
{
    arg.beginStructure();
    arg << ref.service << ref.path;
    arg.endStructure();
    return arg;
}

inline const QDBusArgument& operator>>(const QDBusArgument& arg, Ref& ref)
{
    arg.beginStructure();
    arg >> ref.service >> ref.path;
    arg.endStructure();
    return arg;
}

} // namespace AccessibleTree

Q_DECLARE_METATYPE(AccessibleTree::Ref)

namespace AccessibleTree {

// The states a screen reader is told (AT-SPI's numbering).
enum State { focused = 12, showing = 25 };

// One object of the tree, as read when it was found.
struct Node {
    Ref ref;
    QString name;
    QString role;
};

class Reader : public QObject
{
    Q_OBJECT
public:
    // Connects to the accessibility bus of the session bus; isValid() says
    // whether there is one.
    Reader()
    {
        qDBusRegisterMetaType<Ref>();
        qDBusRegisterMetaType<QList<Ref>>();
        const QDBusReply<QString> address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        if (!address.isValid() || address.value().isEmpty())
            return;
        m_bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("tindelle-a11y-reader"));
        // Applications send only the events someone listens to.
        for (const char* event : {"object:state-changed:focused", "focus:"}) {
            QDBusMessage listen = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
            listen.setArguments({QString::fromLatin1(event), QStringList(), QString()});
            m_bus.call(listen, QDBus::Block, 5000);
        }
        m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                      this, SLOT(stateChanged(QDBusMessage)));
    }

    // The object that last took the keyboard, and how many times it moved.
    std::optional<Ref> focus() const { return m_focus; }
    int focusMoves() const { return m_moves; }
    ~Reader() { QDBusConnection::disconnectFromBus(QStringLiteral("tindelle-a11y-reader")); }

    bool isValid() const { return m_bus.isConnected(); }

    // The application registered under `name` (its accessible name).
    std::optional<Ref> application(const QString& name) const
    {
        const Ref root {QStringLiteral("org.a11y.atspi.Registry"),
                        QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
        for (const Ref& app : children(root)) {
            if (text(app, QStringLiteral("Name")) == name)
                return app;
        }
        return std::nullopt;
    }

    QList<Ref> children(const Ref& ref) const
    {
        const QDBusReply<QList<Ref>> reply = call(ref, QStringLiteral("GetChildren"));
        return reply.isValid() ? reply.value() : QList<Ref>();
    }

    quint64 states(const Ref& ref) const
    {
        const QDBusReply<QList<uint>> reply = call(ref, QStringLiteral("GetState"));
        if (!reply.isValid() || reply.value().size() < 2)
            return 0;
        return quint64(reply.value().at(0)) | (quint64(reply.value().at(1)) << 32);
    }

    Node node(const Ref& ref) const
    {
        const QDBusReply<QString> role = call(ref, QStringLiteral("GetRoleName"));
        return {ref, text(ref, QStringLiteral("Name")), role.isValid() ? role.value() : QString()};
    }

    // The innermost object with the focus state at or below `from`: the
    // page's own object within the page that took the keyboard.
    std::optional<Node> innermostFocused(const Ref& from, int depth = 0) const
    {
        if (depth > 40)
            return std::nullopt;
        for (const Ref& child : children(from)) {
            if (auto inner = innermostFocused(child, depth + 1))
                return inner;
        }
        if (states(from) & (quint64(1) << focused))
            return node(from);
        return std::nullopt;
    }

    // Every object on screen under `from` with `role`, in tree order.
    QList<Node> findAll(const Ref& from, const QString& role, int depth = 0) const
    {
        QList<Node> found;
        if (depth > 40)
            return found;
        if (depth > 0 && !(states(from) & (quint64(1) << showing)))
            return found;
        const Node here = node(from);
        if (here.role == role)
            found << here;
        for (const Ref& child : children(from))
            found << findAll(child, role, depth + 1);
        return found;
    }

private Q_SLOTS:
    void stateChanged(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        if (args.size() < 2 || args.at(0).toString() != u"focused" || args.at(1).toInt() != 1)
            return;
        m_focus = Ref {message.service(), QDBusObjectPath(message.path())};
        ++m_moves;
    }

private:
    QDBusMessage call(const Ref& ref, const QString& method, const QString& interface = QStringLiteral("org.a11y.atspi.Accessible"),
                      const QVariantList& arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(ref.service, ref.path.path(), interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, 5000);
    }

    QString text(const Ref& ref, const QString& property) const
    {
        const QDBusReply<QDBusVariant> reply =
            call(ref, QStringLiteral("Get"), QStringLiteral("org.freedesktop.DBus.Properties"),
                 {QStringLiteral("org.a11y.atspi.Accessible"), property});
        return reply.isValid() ? reply.value().variant().toString() : QString();
    }

    QDBusConnection m_bus {QString()};
    std::optional<Ref> m_focus;
    int m_moves = 0;
};

} // namespace AccessibleTree
