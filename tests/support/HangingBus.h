#pragma once
// A stand-in for a session bus whose daemon hangs, for tests of programs that must
// not wait on their bus. It listens on a local socket and serves every client from
// a thread of its own, until it is destroyed. Where it hangs:
//   - Auth: it says OK to the AUTH line and then nothing, not even Hello's answer;
//   - Hello: it answers each client's Hello (the first message after BEGIN) with
//     the client's name, and then nothing;
//   - NotificationOwner: it answers every call at once, as a daemon at work does
//     (Hello with the client's name, every other call with an empty reply), but
//     never the question for the owner of the desktop's notification service
//     (NameHasOwner or GetNameOwner of org.freedesktop.Notifications), nor anything
//     after it on that connection.
// Messages are read and written in the wire format's little-endian form, which
// every client on this machine sends.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class HangingBus {
public:
    enum class HangsAt { Auth, Hello, NotificationOwner };

    HangingBus(const std::string& path, HangsAt at) : mAt(at)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        mListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (mListener >= 0 &&
            (::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(mListener, 64) != 0)) {
            ::close(mListener);
            mListener = -1;
        }
        if (mListener >= 0)
            mServer = std::thread([this] { serve(); });
    }
    ~HangingBus()
    {
        mStop = true;
        if (mServer.joinable())
            mServer.join();
        for (const Client& c : mClients)
            if (c.fd >= 0)
                ::close(c.fd);
        if (mListener >= 0)
            ::close(mListener);
    }
    HangingBus(const HangingBus&) = delete;
    HangingBus& operator=(const HangingBus&) = delete;

    bool listening() const { return mListener >= 0; }
    // How many clients asked for the notification service's owner (and hang on it).
    int ownerQuestions() const { return mOwnerQuestions; }
    // How many clients were told OK to their AUTH line.
    int authAnswers() const { return mAuthAnswers; }

    // The bus's answer to a call of serial: a method return, or with errorName an
    // error; signature names the body's types and body holds them, encoded.
    static std::string Reply(std::uint32_t serial, const std::string& signature = {}, const std::string& body = {},
                             const std::string& errorName = {})
    {
        std::string m;
        const auto pad = [&m](std::size_t to) {
            while (m.size() % to != 0)
                m.push_back('\0');
        };
        const auto u32 = [&](std::uint32_t v) {
            pad(4);
            m += Word(v);
        };
        const auto put = [&](std::size_t at, std::uint32_t v) { m.replace(at, 4, Word(v)); };
        const auto signatureOf = [&](const std::string& t) {
            m.push_back(char(t.size()));
            m += t;
            m.push_back('\0');
        };
        const auto field = [&](char code, const char* type) {
            pad(8);
            m.push_back(code);
            signatureOf(type);
        };
        // Little endian, a method return or an error, no reply expected, version 1.
        m = std::string(errorName.empty() ? "l\x02\x01\x01" : "l\x03\x01\x01", 4);
        u32(0);      // the body's length, put in below
        u32(serial); // a serial of the bus's own; any will do
        u32(0);      // the header fields' length, put in below
        const std::size_t fieldsStart = m.size();
        field(5, "u"); // the serial of the call answered
        u32(serial);
        if (!errorName.empty()) {
            field(4, "s");
            m += String(errorName);
        }
        field(7, "s"); // the sender
        m += String("org.freedesktop.DBus");
        if (!signature.empty()) {
            field(8, "g");
            signatureOf(signature);
        }
        put(12, std::uint32_t(m.size() - fieldsStart));
        pad(8);
        m += body;
        put(4, std::uint32_t(body.size()));
        return m;
    }
    // A word and a string as a body that starts at a multiple of 8 holds them.
    static std::string Word(std::uint32_t v)
    {
        std::string w;
        for (int i = 0; i < 4; ++i)
            w.push_back(char((v >> (8 * i)) & 0xff));
        return w;
    }
    static std::string String(const std::string& text) { return Word(std::uint32_t(text.size())) + text + '\0'; }

private:
    struct Client {
        int fd = -1;
        std::string heard;
        std::size_t next = std::string::npos; // where the next message starts, once BEGIN came
        bool authAnswered = false;
        bool fdsAnswered = false;
        bool hung = false;
        int calls = 0;
    };

    static std::uint32_t U32(const std::string& in, std::size_t at)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<unsigned char>(in[at + std::size_t(i)])) << (8 * i);
        return v;
    }

    void answer(Client& c)
    {
        if (!c.authAnswered && c.heard.find("AUTH") != std::string::npos && c.heard.find("\r\n") != std::string::npos) {
            c.authAnswered = true;
            const char ok[] = "OK 0123456789abcdef0123456789abcdef\r\n";
            (void)::send(c.fd, ok, sizeof ok - 1, MSG_NOSIGNAL);
            ++mAuthAnswers;
        }
        // libdbus asks to pass file descriptors before it begins: refused, as a bus
        // that cannot pass them does (only where it got past AUTH).
        if (mAt != HangsAt::Auth && !c.fdsAnswered && c.heard.find("NEGOTIATE_UNIX_FD\r\n") != std::string::npos) {
            c.fdsAnswered = true;
            const char refused[] = "ERROR\r\n";
            (void)::send(c.fd, refused, sizeof refused - 1, MSG_NOSIGNAL);
        }
        if (c.next == std::string::npos) {
            const std::size_t begin = c.heard.find("BEGIN\r\n");
            if (begin == std::string::npos)
                return;
            c.next = begin + 7;
        }
        while (!c.hung && c.next + 16 <= c.heard.size()) {
            const std::size_t fields = (16 + std::size_t(U32(c.heard, c.next + 12)) + 7) / 8 * 8;
            const std::size_t length = fields + std::size_t(U32(c.heard, c.next + 4));
            if (c.next + length > c.heard.size())
                return;
            const std::string message = c.heard.substr(c.next, length);
            c.next += length;
            if (message[1] != 1) // only method calls are answered
                continue;
            const bool first = c.calls++ == 0;
            const std::uint32_t serial = U32(message, 8);
            const bool ownerQuestion = (message.find("NameHasOwner") != std::string::npos ||
                                        message.find("GetNameOwner") != std::string::npos) &&
                                       message.find("org.freedesktop.Notifications") != std::string::npos;
            if (mAt == HangsAt::Auth || (mAt == HangsAt::Hello && !first) ||
                (mAt == HangsAt::NotificationOwner && ownerQuestion)) {
                c.hung = true;
                if (ownerQuestion)
                    ++mOwnerQuestions;
                return;
            }
            if (message[2] & 1) // no reply expected
                continue;
            // As the daemon answers: Hello with the client's name, a name's owner with
            // "none" (the only owner here is the bus), anything else with an empty return.
            std::string reply;
            if (first)
                reply = Reply(serial, "s", String(":1." + std::to_string(mClients.size())));
            else if (message.find("NameHasOwner") != std::string::npos)
                reply = Reply(serial, "b", Word(0));
            else if (message.find("GetNameOwner") != std::string::npos)
                reply = Reply(serial, "s", String("The name is not owned"), "org.freedesktop.DBus.Error.NameHasNoOwner");
            else
                reply = Reply(serial);
            (void)::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }

    void serve()
    {
        while (!mStop) {
            std::vector<pollfd> fds{{mListener, POLLIN, 0}};
            for (const Client& c : mClients)
                fds.push_back({c.fd, POLLIN, 0}); // a client gone has -1, which poll passes over
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                char buffer[4096];
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0) {
                    ::close(mClients[i - 1].fd);
                    mClients[i - 1].fd = -1;
                }
                if (n <= 0)
                    continue;
                mClients[i - 1].heard.append(buffer, std::size_t(n));
                answer(mClients[i - 1]);
            }
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    mClients.emplace_back();
                    mClients.back().fd = client;
                }
            }
        }
    }

    const HangsAt mAt;
    int mListener = -1;
    std::vector<Client> mClients;
    std::atomic<bool> mStop{false};
    std::atomic<int> mOwnerQuestions{0};
    std::atomic<int> mAuthAnswers{0};
    std::thread mServer;
};

} // namespace testsupport
