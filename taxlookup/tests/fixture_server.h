#pragma once
// A small HTTP server on 127.0.0.1 that stands in for the query servers: it serves a page with the
// right forms at each query path, records every request, and answers a submitted form with a result
// page that holds the same forms again.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class FixtureServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QString path;
        QString query;
        QList<QPair<QString, QString>> form;  // the decoded body of a POST
    };

    FixtureServer();

    QString Address() const;  // "http://127.0.0.1:PORT"
    QList<Request> Requests() const { return requests_; }
    QList<Request> Submissions() const;

    static constexpr const char* kQueryTitle = "Lekérdezés";
    static constexpr const char* kResultTitle = "Eredmény";

private:
    void readRequest(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& status, const QByteArray& body);

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QList<Request> requests_;
};
