#pragma once
// A pseudo-terminal pair standing in for a serial cable: the link opens the
// slave's path, the test plays the instrument on the master side.

#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace kelvora::test {

class PtyPair {
public:
    PtyPair()
    {
        termios raw{};
        cfmakeraw(&raw);
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, &raw, nullptr) == 0) {
            path_ = name;
            // Not inherited by a program the test starts: HangUp must be the
            // last close of the instrument's end.
            ::fcntl(master_, F_SETFD, FD_CLOEXEC);
            ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        }
    }
    ~PtyPair()
    {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return !path_.empty(); }
    const std::string& SlavePath() const { return path_; }
    // The instrument sends these bytes.
    bool Send(const std::string& bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
        return true;
    }

    // The instrument's end goes away (a cable pulled, socat ended).
    void HangUp()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    // Waits until the other end has set the line to `speed` (what opening
    // the port does), polling every 10 ms; false after `ms`.
    bool WaitForSpeed(speed_t speed, int ms) const
    {
        for (int waited = 0; waited < ms; waited += 10) {
            termios t{};
            if (::tcgetattr(slave_, &t) == 0 && ::cfgetispeed(&t) == speed)
                return true;
            ::usleep(10000);
        }
        return false;
    }

private:
    int master_ = -1;
    int slave_ = -1;  // held open so the pair lives until the link opens it
    std::string path_;
};

}  // namespace kelvora::test
