#pragma once
// A program started as another account (root's tests run it as "nobody", say):
// its groups, group and user are that account's before it runs, so the kernel and
// every daemon it talks to see that account only. A child that cannot drop to it
// ends with status 121 before it runs anything.

#include <QProcess>

#include <grp.h>
#include <unistd.h>

namespace testsupport {

class AccountProcess : public QProcess {
public:
    explicit AccountProcess(uid_t account) : mAccount(account) {}

protected:
    void setupChildProcess() override
    {
        const gid_t group = gid_t(mAccount);
        if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(mAccount) != 0)
            ::_exit(121);
    }

private:
    uid_t mAccount;
};

} // namespace testsupport
