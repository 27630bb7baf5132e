/*
 * Runs a loopback HTTP server in which each connection's bytes collect in a per-socket buffer
 * until readRequest sees a whole request. readRequest parses the request line, headers and body,
 * records the request in requests_, and hands a status and page to answer, which writes them and
 * closes the connection. formsAt decides which paths have pages, and page builds their HTML.
 * Submissions filters the recorded requests down to the POSTs.
 */
#include "taxlookup/tests/fixture_server.h"

#include <QStringList>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

// The forms of each query page: one list of text fields per form.
QList<QStringList> formsAt(const QString& path)
{
    // Paths are compared without their query string, which readRequest has already split off, so
    // the EU path matches with or without its parameters.
    if (path == "/cgi-bin/egyebszerv/egyeb_lekerdez.php" || path == "/cgi-bin/afaalany/afaalany_lekerdez.php" ||
        path == "/cgi-bin/evaalany/evaalany_lekerdez.php")
        return {{"adoszam"}};
    // Two forms on one page let a test see that only the form holding the filled field is
    // submitted.
    if (path == "/cgi-bin/csoportos/csoportos_adoszam_lekerdez.php")
        return {{"adoszam"}, {"csopaz"}};
    if (path == "/taxation_customs/vies/lang.do")
        return {{"ms", "iso", "vat"}};
    return {};
}

// Each form also has a submit button named "submit", as query pages often do.
QByteArray page(const QString& title, const QList<QStringList>& forms)
{
    // Title and field names are pasted in unescaped; here they come only from formsAt and the two
    // title constants.
    QString html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>";
    for (const QStringList& fields : forms) {
        html += "<form method=\"post\">";
        for (const QString& field : fields)
            html += "<input type=\"text\" name=\"" + field + "\" value=\"\">";
        html += "<input type=\"submit\" name=\"submit\" value=\"Lekérdezés\"></form>";
    }
    html += "</body></html>";
    return html.toUtf8();
}

}  // namespace

FixtureServer::FixtureServer()
{
    // A single request may arrive over several readyRead signals. The disconnected handler drops
    // any partial buffer and defers deleting the socket until after the signal has returned.
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                pending_.remove(socket);
                socket->deleteLater();
            });
        }
    });
    // Port 0 lets the system pick a free port, which Address reads back.
    server_.listen(QHostAddress::LocalHost, 0);
}

QString FixtureServer::Address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

QList<FixtureServer::Request> FixtureServer::Submissions() const
{
    QList<Request> posts;
    for (const Request& r : requests_)
        if (r.method == "POST")
            posts.append(r);
    return posts;
}

void FixtureServer::readRequest(QTcpSocket* socket)
{
    // operator[] creates an empty buffer on a socket's first read; the reference lets the appended
    // bytes persist between signals.
    QByteArray& buffer = pending_[socket];
    buffer += socket->readAll();
    int headEnd = buffer.indexOf("\r\n\r\n");
    // Headers are not complete yet; the bytes stay buffered until more data arrives.
    if (headEnd < 0)
        return;
    // Lines end in CRLF, so splitting at '\n' leaves a trailing '\r', which trimmed() removes
    // below.
    QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    qsizetype length = 0;
    // The request line is skipped; a request without Content-Length is taken to have no body.
    for (const QByteArray& line : lines.mid(1)) {
        int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    // The body is still incomplete. For example, headers ending at offset 100 with Content-Length
    // 20 need 124 buffered bytes before parsing continues.
    if (buffer.size() < headEnd + 4 + length)
        return;
    QByteArray body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);

    QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    Request request;
    // value() returns an empty array for a missing part, so a malformed request line yields an
    // empty method and path rather than an out-of-range access.
    request.method = requestLine.value(0);
    QByteArray target = requestLine.value(1);
    int question = target.indexOf('?');
    request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
    request.query = question < 0 ? QString() : QString::fromUtf8(target.mid(question + 1));

    // This is answered but not recorded, so the browser's icon fetch never appears in Requests.
    if (request.path == "/favicon.ico") {
        answer(socket, "404 Not Found", {});
        return;
    }
    if (request.method == "POST") {
        // Form encoding writes a space as "+", which QUrlQuery leaves alone.
        QUrlQuery form(QString::fromUtf8(body.replace('+', "%20")));
        request.form = form.queryItems(QUrl::FullyDecoded);
    }
    // The request is recorded before its path is checked, so requests to unknown paths also appear
    // in Requests.
    requests_.append(request);
    QList<QStringList> forms = formsAt(request.path);
    if (forms.isEmpty()) {
        answer(socket, "404 Not Found", {});
        return;
    }
    // A POST gets the result title over the same forms, so a test can tell from the title that the
    // submit arrived and still inspect the page's fields.
    answer(socket, "200 OK", page(request.method == "POST" ? kResultTitle : kQueryTitle, forms));
}

void FixtureServer::answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& body)
{
    // Content-Length and "Connection: close" tell the browser where the page ends; closing the
    // socket then fires the disconnected cleanup.
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}
