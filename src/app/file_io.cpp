#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora {
namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FileStatus ReadWholeFile(const std::string& path, std::vector<char>& out, std::size_t maxBytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FileStatus::Failure("cannot open " + path + ": " + ErrnoText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileStatus::Failure(path + " is not a regular file");
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size > maxBytes) {
        ::close(fd);
        return FileStatus::Failure(path + " is too large");
    }
    std::vector<char> data(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return FileStatus::Failure("cannot read " + path + ": " + ErrnoText(err));
        }
        if (n == 0)
            break;  // the file shrank while we read it
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(done);
    out.swap(data);
    return FileStatus::Success();
}

namespace {

// Buffers small writes; large ones go straight to the file.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) { buffer_.reserve(kBuffer); }
    bool Write(const void* data, std::size_t n) override
    {
        if (failed_)
            return false;
        const auto* p = static_cast<const char*>(data);
        if (buffer_.size() + n > kBuffer && !Flush())
            return false;
        if (n >= kBuffer)
            return WriteAll(p, n);
        buffer_.insert(buffer_.end(), p, p + n);
        return true;
    }
    bool Flush()
    {
        if (failed_)
            return false;
        const bool ok = WriteAll(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }
    int Error() const { return error_; }

private:
    static constexpr std::size_t kBuffer = 1 << 20;
    bool WriteAll(const char* p, std::size_t n)
    {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(fd_, p + done, n - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                error_ = w < 0 ? errno : EIO;
                failed_ = true;
                return false;
            }
            done += static_cast<std::size_t>(w);
        }
        return true;
    }
    int fd_;
    std::vector<char> buffer_;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace

FileStatus WriteFileAtomically(const std::string& path, const char* data, std::size_t size)
{
    return WriteFileAtomically(path, [&](ByteSink& sink) { return sink.Write(data, size); });
}

FileStatus WriteFileAtomically(const std::string& path, const std::function<bool(ByteSink&)>& produce)
{
    std::string tmp = FolderOf(path) + "/.kelvora-XXXXXX";
    std::vector<char> tmpName(tmp.begin(), tmp.end());
    tmpName.push_back('\0');
    const int fd = ::mkstemp(tmpName.data());
    if (fd < 0)
        return FileStatus::Failure("cannot create " + path + ": " + ErrnoText(errno));

    auto fail = [&](const std::string& what, int err) {
        ::close(fd);
        ::unlink(tmpName.data());
        return FileStatus::Failure(what + " " + path + ": " + ErrnoText(err));
    };

    // Keep the permissions of the file being replaced; a new file gets the
    // usual 0666 less the umask instead of mkstemp's 0600.
    struct stat st {};
    mode_t mode;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);

    FdSink sink(fd);
    if (!produce(sink) || !sink.Flush())
        return fail("cannot write", sink.Error() ? sink.Error() : EIO);
    if (::fsync(fd) != 0)
        return fail("cannot write", errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpName.data());
        return FileStatus::Failure("cannot write " + path + ": " + ErrnoText(err));
    }
    if (::rename(tmpName.data(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmpName.data());
        return FileStatus::Failure("cannot replace " + path + ": " + ErrnoText(err));
    }
    return FileStatus::Success();
}

}  // namespace kelvora
