#include "support/dropproxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

int connectTo(const QByteArray &host, quint16 port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo *a = found; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0)
            continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

bool sendAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t sent = send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

struct Pair {
    int client = -1;
    int server = -1;
    bool swallow = false; // the next answer from the server is dropped with the line
};

} // namespace

DropProxy::DropProxy(const QString &serverHost, quint16 serverPort)
    : m_serverHost(serverHost.toUtf8()), m_serverPort(serverPort)
{
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(m_listen, 16) != 0
        || getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (m_listen >= 0)
            close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

DropProxy::~DropProxy()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        close(m_listen);
}

void DropProxy::dropAfter(const QByteArray &marker, Cut cut)
{
    std::lock_guard lock(m_mutex);
    m_marker = marker;
    m_cut = cut;
    m_dropped = false;
}

void DropProxy::run()
{
    std::vector<Pair> pairs;
    auto cut = [](Pair &p) {
        close(p.client);
        close(p.server);
        p.client = p.server = -1;
    };
    char buffer[65536];
    while (!m_stop) {
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        for (const Pair &p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int client = accept(m_listen, nullptr, nullptr);
            if (client >= 0) {
                const int server = connectTo(m_serverHost, m_serverPort);
                if (server < 0)
                    close(client);
                else
                    pairs.push_back({client, server, false});
            }
        }
        for (size_t i = 0; i < pairs.size() && 1 + 2 * i + 1 < fds.size(); ++i) {
            Pair &p = pairs[i];
            const pollfd &fromClient = fds[1 + 2 * i];
            const pollfd &fromServer = fds[2 + 2 * i];
            if (p.client >= 0 && (fromClient.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = recv(p.client, buffer, sizeof buffer, 0);
                bool armedHit = false;
                Cut how = Cut::AfterAnswer;
                if (n > 0) {
                    std::lock_guard lock(m_mutex);
                    if (!m_marker.isEmpty() && QByteArray::fromRawData(buffer, n).contains(m_marker)) {
                        armedHit = true;
                        how = m_cut;
                        m_marker.clear();
                    }
                }
                if (n <= 0 || !sendAll(p.server, buffer, n)) {
                    cut(p);
                } else if (armedHit && how == Cut::AfterPassingOn) {
                    // Said before the line goes: the program may see the cut
                    // and its test ask about it before this thread goes on.
                    m_dropped = true;
                    cut(p);
                    continue;
                } else if (armedHit) {
                    p.swallow = true;
                }
            }
            if (p.server >= 0 && (fromServer.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = recv(p.server, buffer, sizeof buffer, 0);
                if (p.swallow) {
                    m_dropped = true;
                    cut(p);
                } else if (n <= 0 || !sendAll(p.client, buffer, n)) {
                    cut(p);
                }
            }
        }
        std::erase_if(pairs, [](const Pair &p) { return p.client < 0; });
    }
    for (Pair &p : pairs)
        cut(p);
}
