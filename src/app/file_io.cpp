#include "file_io.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora {
namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

FileStatus SystemFailure(const std::string& what, int err)
{
    return FileStatus::Failure(what + ": " + ErrnoText(err), FileCause::System, err);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The process's file-creation mask, read once when the program starts:
// setting it, even for a moment, would race with files other threads make.
const mode_t kProcessUmask = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

// The descriptor a name of the process's own streams stands for
// (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1.
int DescriptorNamed(const std::string& path)
{
    if (path == "/dev/stdin")
        return 0;
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.size() > prefix.size() && path.size() - prefix.size() < 9 &&
            path.compare(0, prefix.size(), prefix) == 0 &&
            path.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
            return std::stoi(path.substr(prefix.size()));
    }
    return -1;
}

// Reads a stream to its end, at most `maxBytes`.
FileStatus ReadWholeStream(int fd, const std::string& path, std::vector<char>& out, std::size_t maxBytes)
{
    std::vector<char> data;
    std::vector<char> chunk(std::size_t{1} << 16);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SystemFailure("cannot read " + path, errno);
        if (n == 0)
            break;
        if (data.size() + static_cast<std::size_t>(n) > maxBytes)
            return FileStatus::Failure(path + " is too large (more than " + std::to_string(maxBytes) + " bytes)");
        data.insert(data.end(), chunk.data(), chunk.data() + n);
    }
    out.swap(data);
    return FileStatus::Success();
}

}  // namespace

int OpenRegularFileForReading(const std::string& path, uint64_t& size, FileStatus& status)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        status = SystemFailure("cannot open " + path, errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        status = SystemFailure("cannot open " + path, errno);
        ::close(fd);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        status = FileStatus::Failure(path + " is a folder, not a file", FileCause::IsFolder);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        status = FileStatus::Failure(path + " is not a regular file", FileCause::NotRegularFile);
        ::close(fd);
        return -1;
    }
    // A regular file never blocks; clear the flag so reads behave normally
    // on every file system.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size = static_cast<uint64_t>(st.st_size);
    status = FileStatus::Success();
    return fd;
}

FileStatus ReadWholeFile(const std::string& path, std::vector<char>& out, std::size_t maxBytes)
{
    // Standard input and the like: read as they come, never by a second open.
    if (const int stream = DescriptorNamed(path); stream >= 0)
        return ReadWholeStream(stream, path, out, maxBytes);
    FileStatus status;
    uint64_t fileSize = 0;
    const int fd = OpenRegularFileForReading(path, fileSize, status);
    if (fd < 0)
        return status;
    if (fileSize > maxBytes) {
        ::close(fd);
        return FileStatus::Failure(path + " is too large (" + std::to_string(fileSize) + " bytes)");
    }
    const auto size = static_cast<std::size_t>(fileSize);
    std::vector<char> data(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return SystemFailure("cannot read " + path, err);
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

// Where a save really goes, after following links.
struct SaveTarget {
    std::string path;  // the final target
    bool exists = false;  // an existing regular file
    struct stat st {};  // its status when it exists
};

// "PATH" or, when a link led elsewhere, "PATH (→ TARGET)".
std::string Shown(const std::string& given, const std::string& final)
{
    return given == final ? given : given + " (link to " + final + ")";
}

FileStatus FileNameNeeded(const std::string& shown)
{
    return FileStatus::Failure("a file name is needed: " + shown + " is a folder", FileCause::IsFolder);
}

// Standard output, a pipe, a terminal, a FIFO or a character device: a
// stream with no old contents to keep, which a rename could not replace
// anyway, so it is written in place. A name of a descriptor (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N) is written through the descriptor itself, so
// the shell's `>` and `>>` keep their meaning even when they lead to a file.
// Returns the descriptor to write to, -1 when `path` is saved atomically,
// or -2 with `status` set.
int OpenStreamTarget(const std::string& path, FileStatus& status)
{
    const int given = DescriptorNamed(path);
    struct stat st {};
    if (given >= 0) {
        if (::fstat(given, &st) != 0) {
            status = SystemFailure("cannot write " + path, errno);
            return -2;
        }
        if (S_ISDIR(st.st_mode)) {
            status = FileNameNeeded(path);
            return -2;
        }
        const int fd = ::fcntl(given, F_DUPFD_CLOEXEC, 3);
        if (fd < 0)
            status = SystemFailure("cannot write " + path, errno);
        return fd < 0 ? -2 : fd;
    }
    if (::stat(path.c_str(), &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))
        return -1;
    // Without a reader a FIFO would block the open forever.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        status = err == ENXIO ? FileStatus::Failure(path + " is not a regular file, and no process reads from it",
                                                    FileCause::NotRegularFile, err)
                              : SystemFailure("cannot write " + path, err);
        return -2;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FileStatus WriteStream(int fd, const std::string& path, const std::function<bool(ByteSink&)>& produce)
{
    FdSink sink(fd);
    const bool written = produce(sink) && sink.Flush();
    const int err = written ? 0 : (sink.Error() ? sink.Error() : EIO);
    if (::close(fd) != 0 && written && errno != EINTR)
        return SystemFailure("cannot write " + path, errno);
    return written ? FileStatus::Success() : SystemFailure("cannot write " + path, err);
}

FileStatus ResolveSaveTarget(const std::string& path, SaveTarget& out)
{
    if (path.empty())
        return FileStatus::Failure("a file name is needed", FileCause::IsFolder);
    if (path.back() == '/')
        return FileNameNeeded(path);
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            const int err = errno;
            if (err != ENOENT)
                return SystemFailure("cannot write " + Shown(path, current), err);
            // A new file, or the missing target of a dangling link: it is
            // created as writing it in place would, so its folder must exist.
            struct stat folder {};
            const std::string dir = FolderOf(current);
            if (::stat(dir.c_str(), &folder) != 0)
                return SystemFailure("cannot create " + Shown(path, current), errno);
            if (!S_ISDIR(folder.st_mode))
                return SystemFailure("cannot create " + Shown(path, current), ENOTDIR);
            out.path = current;
            out.exists = false;
            return FileStatus::Success();
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops >= 40)
                return SystemFailure("cannot write " + path, ELOOP);
            // The kernel's rule for links in sticky world-writable folders
            // (/tmp): one is followed only when it is the user's own or the
            // folder's owner's. Replacing its target ourselves would bypass
            // that rule, so it is kept here too.
            struct stat folder {};
            const std::string dir = FolderOf(current);
            if (::stat(dir.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) &&
                st.st_uid != ::geteuid() && st.st_uid != folder.st_uid)
                return FileStatus::Failure("cannot write " + Shown(path, current) +
                                               ": it is a link of another user's in the shared folder " + dir +
                                               ", which is not followed",
                                           FileCause::System, EACCES);
            std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
            if (n < 0)
                return SystemFailure("cannot write " + Shown(path, current), errno);
            if (static_cast<std::size_t>(n) >= link.size())
                return SystemFailure("cannot write " + Shown(path, current), ENAMETOOLONG);
            const std::string target(link.data(), static_cast<std::size_t>(n));
            if (target.empty())
                return SystemFailure("cannot write " + Shown(path, current), ENOENT);
            current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
            if (current.back() == '/')
                current.pop_back();
            continue;
        }
        if (S_ISDIR(st.st_mode))
            return FileNameNeeded(Shown(path, current));
        if (!S_ISREG(st.st_mode))
            return FileStatus::Failure(Shown(path, current) + " is not a regular file", FileCause::NotRegularFile);
        out.path = current;
        out.exists = true;
        out.st = st;
        // Replacing needs only the folder's permission; writing in place
        // needs the file's. Ask for exactly what writing in place would.
        const int probe = ::open(current.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (probe < 0)
            return SystemFailure("cannot write " + Shown(path, current), errno);
        ::close(probe);
        return FileStatus::Success();
    }
}

std::string RandomSuffix()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const auto seed = static_cast<unsigned long>(::getpid()) ^ reinterpret_cast<uintptr_t>(&bytes);
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string s;
    for (unsigned char b : bytes)
        s += kChars[b % (sizeof kChars - 1)];
    return s;
}

// A file being written: unnamed (O_TMPFILE) where the file system allows
// it, else a hidden name beside the target. Removed unless committed.
class TempFile {
public:
    explicit TempFile(std::string folder) : folder_(std::move(folder)) {}
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.empty())
            ::unlink(name_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int Create()
    {
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            return 0;
        const int err = errno;
        if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL)
            return err;
        std::string pattern = folder_ + "/.kelvora-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
        if (fd_ < 0)
            return errno;
        name_ = buf.data();
        return 0;
    }
    int Fd() const { return fd_; }

    // Closes the complete file and gives it a (hidden) name in the folder.
    int Close()
    {
        const int fd = fd_;
        fd_ = -1;
        if (name_.empty()) {
            // Unnamed: link it in through /proc before closing.
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            int err = 0;
            for (int attempt = 0; attempt < 16; ++attempt) {
                const std::string candidate = folder_ + "/.kelvora-" + RandomSuffix();
                // Through /proc; where it is not mounted, by the descriptor
                // itself (which needs CAP_DAC_READ_SEARCH).
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                    (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0)) {
                    name_ = candidate;
                    err = 0;
                    break;
                }
                err = errno;
                if (err != EEXIST)
                    break;
            }
            if (::close(fd) != 0 && err == 0)
                err = errno;
            return err;
        }
        return ::close(fd) != 0 ? errno : 0;
    }

    // Renames the named file over `target`; afterwards nothing is removed.
    int RenameOver(const std::string& target)
    {
        if (::rename(name_.c_str(), target.c_str()) != 0)
            return errno;
        name_.clear();
        return 0;
    }

private:
    std::string folder_;
    std::string name_;
    int fd_ = -1;
};

int SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename itself is done.
    return err == EINVAL || err == EROFS ? 0 : err;
}

}  // namespace

FileStatus WriteFileAtomically(const std::string& path, const char* data, std::size_t size)
{
    return WriteFileAtomically(path, [&](ByteSink& sink) { return sink.Write(data, size); });
}

namespace {

// The save shared by both kinds of producer: `produce` fills the new file,
// given its descriptor; it returns 0 or the error.
FileStatus SaveThrough(const std::string& path, const std::function<int(int fd)>& produce)
{
    SaveTarget target;
    FileStatus st = ResolveSaveTarget(path, target);
    if (!st.ok)
        return st;
    const std::string shown = Shown(path, target.path);
    const std::string folder = FolderOf(target.path);

    TempFile tmp(folder);
    if (const int err = tmp.Create())
        return SystemFailure("cannot create " + shown, err);
    const int fd = tmp.Fd();

    mode_t mode = 0666 & ~kProcessUmask;
    if (target.exists) {
        mode = target.st.st_mode & 07777;
        // Keep the owner and group where the user may (the owner itself may
        // keep a group it belongs to; root keeps both); otherwise the file
        // becomes the user's, as any new file would.
        if (target.st.st_uid != ::geteuid() || target.st.st_gid != ::getegid()) {
            if (::fchown(fd, target.st.st_uid, target.st.st_gid) != 0 &&
                ::fchown(fd, static_cast<uid_t>(-1), target.st.st_gid) != 0) {
                // Neither could be kept: the file is the user's, as a new file is.
            }
        }
    }
    if (::fchmod(fd, mode) != 0)
        return SystemFailure("cannot write " + shown, errno);

    if (const int err = produce(fd))
        return SystemFailure("cannot write " + shown, err);
    if (::fsync(fd) != 0)
        return SystemFailure("cannot write " + shown, errno);
    if (const int err = tmp.Close())
        return SystemFailure("cannot write " + shown, err);
    if (const int err = tmp.RenameOver(target.path))
        return SystemFailure("cannot replace " + shown, err);
    if (const int err = SyncFolder(folder))
        return SystemFailure("cannot write " + shown, err);
    return FileStatus::Success();
}

}  // namespace

FileStatus WriteFileAtomically(const std::string& path, const std::function<bool(ByteSink&)>& produce)
{
    FileStatus streamStatus;
    if (const int stream = OpenStreamTarget(path, streamStatus); stream != -1)
        return stream >= 0 ? WriteStream(stream, path, produce) : streamStatus;
    return SaveThrough(path, [&](int fd) {
        FdSink sink(fd);
        if (!produce(sink) || !sink.Flush())
            return sink.Error() ? sink.Error() : EIO;
        return 0;
    });
}

FileStatus WriteFileAtomicallyByName(const std::string& path, const std::function<bool(const std::string&)>& produce)
{
    FileStatus streamStatus;
    if (const int stream = OpenStreamTarget(path, streamStatus); stream != -1) {
        if (stream < 0)
            return streamStatus;
        // A stream cannot be written by name: the producer fills an unnamed
        // scratch file in the temporary folder, which is then copied out.
        const char* base = std::getenv("TMPDIR");
        const int scratch = ::open(base && *base ? base : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (scratch < 0) {
            const int err = errno;
            ::close(stream);
            return SystemFailure("cannot write " + path, err);
        }
        const bool made = produce("/proc/self/fd/" + std::to_string(scratch)) && ::lseek(scratch, 0, SEEK_SET) == 0;
        const FileStatus st = made ? WriteStream(stream, path,
                                                 [&](ByteSink& sink) {
                                                     char chunk[65536];
                                                     for (;;) {
                                                         const ssize_t n = ::read(scratch, chunk, sizeof chunk);
                                                         if (n < 0 && errno == EINTR)
                                                             continue;
                                                         if (n <= 0)
                                                             return n == 0;
                                                         if (!sink.Write(chunk, static_cast<std::size_t>(n)))
                                                             return false;
                                                     }
                                                 })
                                   : (::close(stream), SystemFailure("cannot write " + path, EIO));
        ::close(scratch);
        return st;
    }
    return SaveThrough(path, [&](int fd) {
        // The new file, unnamed or not, is reached again through its
        // descriptor; opening that name writes the same file.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        struct stat a, b;
        if (::stat(self.c_str(), &a) != 0 || ::fstat(fd, &b) != 0 || a.st_ino != b.st_ino || a.st_dev != b.st_dev)
            return ENOENT;
        return produce(self) ? 0 : EIO;
    });
}

}  // namespace kelvora
