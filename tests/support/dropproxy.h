#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// A TCP relay between the program and a database server that can lose the
// line at the worst moment: armed with a marker, it passes the next message
// holding that marker on to the server, and then cuts the connection, so that
// the program cannot know what the server did with it (a COMMIT, say).
// AfterAnswer: the server has answered (it has done what was asked) and the
// answer is not passed back. AfterPassingOn: the line is cut at once, while
// the server may still be at work on the message.
class DropProxy {
public:
    DropProxy(const QString &serverHost, quint16 serverPort);
    ~DropProxy();
    DropProxy(const DropProxy &) = delete;
    DropProxy &operator=(const DropProxy &) = delete;

    bool ok() const { return m_listen >= 0; }
    quint16 port() const { return m_port; }

    enum class Cut { AfterAnswer, AfterPassingOn };
    void dropAfter(const QByteArray &marker, Cut cut = Cut::AfterAnswer);
    // Whether a connection was cut since the proxy was armed.
    bool dropped() const { return m_dropped; }

private:
    void run();

    int m_listen = -1;
    quint16 m_port = 0;
    QByteArray m_serverHost;
    quint16 m_serverPort = 0;
    std::mutex m_mutex;
    QByteArray m_marker; // guarded by m_mutex; empty: not armed
    Cut m_cut = Cut::AfterAnswer; // guarded by m_mutex
    std::atomic<bool> m_dropped{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
