#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A tiny web site on the loopback interface for navigation tests:
//   /a, /b, anything else   a small page titled by its path
//   /404                    "Not Found" with a page body
//   /redirect               302 to /a
//   /slow                   never answers (the socket is kept open)
//   /new-window             one link to /b for a new window, filling the page,
//                           and a script opening /c in a new window unasked
//   /editor, /textarea      a rich-text box or a text area filling the page
//   /framed                 /editor in a frame filling the page
//   /other-site-framed      the same from another site (localhost for 127.0.0.1)
//   /ask                    a page that asks before it is left
//   /links/N                N links, titled "Links N"
//   /hang                   a script that never ends, a second after loading
//   /files                  links to /file.pdf (a PDF) and /attachment (a
//                           text file sent as an attachment)
class LoopbackSite : public QObject
{
public:
    LoopbackSite()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    int requests(const QString& path) const { return m_requests.value(path); }
    QStringList paths() const { return m_requests.keys(); }

    // An address on which nothing listens: the connection is refused.
    static QString refusedUrl()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1/").arg(port);
    }

private:
    void answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        if (path.isEmpty())
            return;
        m_requests[path] += 1;
        if (path == QLatin1String("/slow")) {
            m_held.append(socket);
            return;
        }
        if (path == QLatin1String("/redirect")) {
            reply(socket, "302 Found", "Location: /a\r\n", {});
            return;
        }
        if (path.startsWith(QLatin1String("/links/"))) {
            const int count = path.mid(7).section(u'?', 0, 0).toInt();
            QByteArray links;
            for (int i = 0; i < count; ++i)
                links += "<p><a href=\"/links/" + QByteArray::number(count) + "\">link " + QByteArray::number(i) + "</a></p>";
            reply(socket, "200 OK", "Content-Type: text/html\r\n",
                  "<!doctype html><title>Links " + QByteArray::number(count) + "</title><body>" + links + "</body>");
            return;
        }
        if (path == QLatin1String("/hang")) {
            reply(socket, "200 OK", "Content-Type: text/html\r\n",
                  "<!doctype html><title>Hang</title><p>busy</p>"
                  "<script>setTimeout(() => { for (;;) {} }, 1000)</script>");
            return;
        }
        if (path == QLatin1String("/files")) {
            reply(socket, "200 OK", "Content-Type: text/html\r\n",
                  "<!doctype html><title>Files</title><p><a href=\"/file.pdf\">pdf</a></p>"
                  "<p><a href=\"/attachment\">attachment</a></p>");
            return;
        }
        if (path == QLatin1String("/file.pdf")) {
            reply(socket, "200 OK", "Content-Type: application/pdf\r\n", "%PDF-1.4\n%%EOF\n");
            return;
        }
        if (path == QLatin1String("/attachment")) {
            reply(socket, "200 OK", "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"notes.txt\"\r\n",
                  "notes");
            return;
        }
        if (path == QLatin1String("/new-window")) {
            reply(socket, "200 OK", "Content-Type: text/html\r\n",
                  "<!doctype html><title>new window</title><body style=\"margin:0\">"
                  "<a target=\"_blank\" href=\"/b\" style=\"display:block;height:100vh\">open</a>"
                  "<script>setTimeout(() => window.open('/c'), 50)</script></body>");
            return;
        }
        const QByteArray fill = "<body style=\"margin:0\">";
        const QByteArray frame = "<iframe style=\"border:0;width:100vw;height:100vh;display:block\" src=\"";
        const QHash<QString, QByteArray> pages {
            {QStringLiteral("/editor"),
             fill + "<div id=\"box\" contenteditable=\"true\" style=\"height:100vh\"></div>"},
            {QStringLiteral("/textarea"),
             fill + "<textarea id=\"box\" style=\"width:100vw;height:100vh;border:0\"></textarea>"},
            {QStringLiteral("/framed"), fill + frame + "/editor\"></iframe>"},
            {QStringLiteral("/other-site-framed"),
             fill + frame + "http://localhost:" + QByteArray::number(m_server.serverPort()) + "/editor\"></iframe>"},
            {QStringLiteral("/ask"),
             fill
                 + "<p>unsaved</p><script>addEventListener('beforeunload', (e) => { e.preventDefault(); "
                   "e.returnValue = 'unsaved'; })</script>"},
        };
        if (pages.contains(path)) {
            reply(socket, "200 OK", "Content-Type: text/html\r\n", "<!doctype html><title>page</title>" + pages[path]);
            return;
        }
        const QByteArray body = "<!doctype html><html><head><title>" + path.toUtf8() + "</title></head><body><p>"
                                + path.toUtf8() + "</p></body></html>";
        reply(socket, path == QLatin1String("/404") ? "404 Not Found" : "200 OK",
              "Content-Type: text/html\r\n", body);
    }

    static void reply(QTcpSocket* socket, const QByteArray& status, const QByteArray& headers, const QByteArray& body)
    {
        socket->write("HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, int> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
};
