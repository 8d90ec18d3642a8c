#include "byte_source.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// read() until n bytes or the end; returns the count read, or -1.
ssize_t ReadFully(int fd, char* dst, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, dst + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

FileSource::~FileSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileSource::Open(const std::string& path, std::string& error)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + " is not a regular file";
        return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    buffer_.resize(kBufferSize);
    return true;
}

bool FileSource::Fill()
{
    const ssize_t r = ReadFully(fd_, buffer_.data(), buffer_.size());
    if (r <= 0)
        return false;
    bufferPos_ = 0;
    bufferEnd_ = static_cast<std::size_t>(r);
    return true;
}

bool FileSource::Read(void* dst, std::size_t n)
{
    if (n > Remaining())
        return false;
    auto* out = static_cast<char*>(dst);
    const std::size_t buffered = bufferEnd_ - bufferPos_;
    const std::size_t fromBuffer = n < buffered ? n : buffered;
    if (fromBuffer) {
        std::memcpy(out, buffer_.data() + bufferPos_, fromBuffer);
        bufferPos_ += fromBuffer;
    }
    std::size_t left = n - fromBuffer;
    out += fromBuffer;
    if (left >= buffer_.size()) {
        if (ReadFully(fd_, out, left) != static_cast<ssize_t>(left))
            return false;  // the file shrank under us
        left = 0;
    }
    while (left > 0) {
        if (!Fill())
            return false;
        const std::size_t take = left < bufferEnd_ ? left : bufferEnd_;
        std::memcpy(out, buffer_.data(), take);
        bufferPos_ = take;
        out += take;
        left -= take;
    }
    consumed_ += n;
    return true;
}

}  // namespace kelvora
