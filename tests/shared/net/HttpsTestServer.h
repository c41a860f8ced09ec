#pragma once
// A loopback HTTPS server for tests of the HTTPS client and its users: a test
// certificate authority and a server certificate for localhost and 127.0.0.1 are
// made with openssl in a temporary folder, and a small Python server answers
// every request with a fixed status and body, recording what it received. The
// folder and the server go when the object does.

#include "tests/support/BuildPaths.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nettest {

class HttpsTestServer {
public:
    // status: an HTTP status ("200", "500", ...) or "silent".
    HttpsTestServer(const QString& status, const QByteArray& body)
    {
        const QString dir = mFolder.path();
        writeFile(dir + "/body", body);
        writeFile(dir + "/ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        const QString script = QStringLiteral(
            "set -e; cd %1;"
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem"
            " -days 2 -subj '/CN=Quello Test CA' 2>/dev/null;"
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout other.key"
            " -out other.pem -days 2 -subj '/CN=Untrusted Test CA' 2>/dev/null;"
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr"
            " -subj '/CN=localhost' 2>/dev/null;"
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
            " -extfile ext 2>/dev/null")
                                   .arg(dir);
        if (std::system(script.toStdString().c_str()) != 0) {
            ADD_FAILURE() << "openssl could not make the test certificates";
            return;
        }
        const std::string scriptPath = std::string(QUELLO_SOURCE_DIR) + "/tests/shared/net/https_test_server.py";
        const std::string args[] = {(dir + "/server.pem").toStdString(), (dir + "/server.key").toStdString(),
                                    (dir + "/record").toStdString(), status.toStdString(),
                                    (dir + "/body").toStdString()};
        int out[2];
        if (::pipe(out) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        mPid = ::fork();
        if (mPid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            // The system's interpreter when there is one: a version-manager shim on
            // the PATH can take seconds to start.
            const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
            ::execlp(python, "python3", scriptPath.c_str(), args[0].c_str(), args[1].c_str(), args[2].c_str(),
                     args[3].c_str(), args[4].c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        mOutput = out[0];
        std::string line;
        if (!readLine(line, 20000)) {
            ADD_FAILURE() << "the test server did not start";
            return;
        }
        mPort = std::atoi(line.c_str());
    }

    ~HttpsTestServer()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        if (mOutput >= 0)
            ::close(mOutput);
    }

    int port() const { return mPort; }
    // "localhost:<port>", as the host setting holds it.
    std::string host() const { return "localhost:" + std::to_string(mPort); }
    std::string url(const std::string& path) const { return "https://" + host() + path; }
    // The test authority that signed the server's certificate.
    std::string trustedCertificate() const { return (mFolder.path() + "/ca.pem").toStdString(); }
    // Another authority, which did not.
    std::string untrustedCertificate() const { return (mFolder.path() + "/other.pem").toStdString(); }

    // Waits (on the server's own report, not by polling) until the n-th request has
    // arrived; false after timeoutMs.
    bool waitForRequest(int n, int timeoutMs = 20000)
    {
        std::string line;
        while (requests() < n)
            if (!readLine(line, timeoutMs))
                return false;
        return true;
    }

    int connections() const { return readFile(mFolder.path() + "/record.connections").toInt(); }
    // The n-th request received (from 1), head and body; empty when none came.
    QByteArray request(int n = 1) const { return readFile(mFolder.path() + "/record.request-" + QString::number(n)); }
    int requests() const
    {
        int n = 0;
        while (QFile::exists(mFolder.path() + "/record.request-" + QString::number(n + 1)))
            ++n;
        return n;
    }

private:
    // One line of the server's output; false when none came within timeoutMs.
    bool readLine(std::string& line, int timeoutMs)
    {
        line.clear();
        for (;;) {
            pollfd p{mOutput, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
            char c;
            if (::read(mOutput, &c, 1) != 1)
                return false;
            if (c == '\n')
                return true;
            line += c;
        }
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir mFolder;
    pid_t mPid = -1;
    int mOutput = -1;
    int mPort = 0;
};

} // namespace nettest
