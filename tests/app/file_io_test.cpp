// Saving as a user expects of any editor: through links, never over what
// the user may not write, nothing left behind, and reading that never
// blocks on a special file.

#include "file_io.h"
#include "result_file.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelvora;

namespace {

constexpr uid_t kNobody = 65534;

std::string ReadText(const std::string& path)
{
    const std::vector<char> b = test::ReadBytes(path);
    return std::string(b.begin(), b.end());
}

void WriteText(const std::string& path, const std::string& text)
{
    test::WriteBytes(path, std::vector<char>(text.begin(), text.end()));
}

FileStatus Save(const std::string& path, const std::string& text)
{
    return WriteFileAtomically(path, text.data(), text.size());
}

bool IsLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Names in a folder, hidden ones included.
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `save` in a child process as the user nobody (when the tests run as
// root) and returns the reason it failed, "" on success, or nullopt when no
// other user can be had.
std::optional<std::string> SaveAsAnotherUser(const std::function<FileStatus()>& save)
{
    if (::geteuid() != 0)
        return std::nullopt;
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(3);
        const FileStatus st = save();
        const std::string reason = st.ok ? "" : st.reason;
        (void)!::write(fds[1], reason.data(), reason.size());
        ::_exit(st.ok ? 0 : 1);
    }
    ::close(fds[1]);
    std::string reason;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        reason.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 3)
        return std::nullopt;
    return WEXITSTATUS(status) == 0 ? std::string() : reason.empty() ? std::string("?") : reason;
}

}  // namespace

TEST(AtomicSave, FollowsLinksToTheirFinalTarget)
{
    test::TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("data").c_str(), 0755), 0);
    WriteText(dir.File("data/member.XSY"), "old");
    // A relative link in one folder to a relative link in another.
    ASSERT_EQ(::symlink("data/member.XSY", dir.File("inner.XSY").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.File("desk").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("../inner.XSY", dir.File("desk/member.XSY").c_str()), 0);

    const FileStatus st = Save(dir.File("desk/member.XSY"), "new");
    ASSERT_TRUE(st.ok) << st.reason;
    EXPECT_TRUE(IsLink(dir.File("desk/member.XSY")));
    EXPECT_TRUE(IsLink(dir.File("inner.XSY")));
    EXPECT_EQ(ReadText(dir.File("data/member.XSY")), "new");
    EXPECT_EQ(ReadText(dir.File("desk/member.XSY")), "new");
    // The new file was made in the target's folder, and nothing is left.
    EXPECT_EQ(Listing(dir.File("data")), std::vector<std::string>{"member.XSY"});
    EXPECT_EQ(Listing(dir.File("desk")), std::vector<std::string>{"member.XSY"});
}

TEST(AtomicSave, DanglingLinksAndLinksToFolders)
{
    test::TempDir dir;
    // A dangling link whose target's folder exists creates the target.
    ASSERT_EQ(::symlink("made.XSY", dir.File("dangling.XSY").c_str()), 0);
    FileStatus st = Save(dir.File("dangling.XSY"), "new");
    ASSERT_TRUE(st.ok) << st.reason;
    EXPECT_TRUE(IsLink(dir.File("dangling.XSY")));
    EXPECT_EQ(ReadText(dir.File("made.XSY")), "new");

    // One into a folder that does not exist is refused and stays a link.
    ASSERT_EQ(::symlink("missing/made.XSY", dir.File("nowhere.XSY").c_str()), 0);
    st = Save(dir.File("nowhere.XSY"), "new");
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.reason.find("No such file or directory"), std::string::npos) << st.reason;
    EXPECT_TRUE(IsLink(dir.File("nowhere.XSY")));

    // A link to a folder, and a folder itself, need a file name.
    ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("folder", dir.File("tofolder").c_str()), 0);
    for (const std::string& path : {dir.File("tofolder"), dir.File("folder"), dir.File("folder/")}) {
        st = Save(path, "new");
        EXPECT_FALSE(st.ok) << path;
        EXPECT_EQ(st.cause, FileCause::IsFolder) << path;
        EXPECT_NE(st.reason.find("a file name is needed"), std::string::npos) << st.reason;
    }
    EXPECT_TRUE(IsLink(dir.File("tofolder")));
    EXPECT_TRUE(Listing(dir.File("folder")).empty());

    // A loop of links is refused.
    ASSERT_EQ(::symlink("loop2", dir.File("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", dir.File("loop2").c_str()), 0);
    st = Save(dir.File("loop1"), "new");
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.reason.find("Too many levels of symbolic links"), std::string::npos) << st.reason;
}

std::string ReadAvailable(int fd)
{
    char buf[64] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST(AtomicSave, StreamsAreWrittenInPlace)
{
    test::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("pipe.XSY").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("pipe.XSY", dir.File("topipe.XSY").c_str()), 0);
    // Nobody reads the FIFO: refused at once instead of waiting, and left alone.
    for (const std::string& path : {dir.File("pipe.XSY"), dir.File("topipe.XSY")}) {
        const FileStatus st = Save(path, "new");
        EXPECT_FALSE(st.ok) << path;
        EXPECT_EQ(st.cause, FileCause::NotRegularFile);
        EXPECT_NE(st.reason.find("no process reads from it"), std::string::npos) << st.reason;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(dir.File("pipe.XSY").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(IsLink(dir.File("topipe.XSY")));

    // With a reader, the bytes go down the FIFO, through the link too.
    const int reader = ::open(dir.File("pipe.XSY").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const std::string& path : {dir.File("pipe.XSY"), dir.File("topipe.XSY")}) {
        const FileStatus saved = Save(path, "new");
        EXPECT_TRUE(saved.ok) << saved.reason;
        EXPECT_EQ(ReadAvailable(reader), "new") << path;
    }
    ::close(reader);
    EXPECT_TRUE(Save("/dev/null", "new").ok);

    // A descriptor's name writes through the descriptor: into a pipe, and
    // onto the end of a file opened for appending (the shell's >>), never
    // by replacing the file behind it.
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
    WriteText(dir.File("log.txt"), "old ");
    const int appending = ::open(dir.File("log.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appending, 0);
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const FileStatus toPipe = Save(prefix + std::to_string(ends[1]), "new");
        EXPECT_TRUE(toPipe.ok) << prefix << ": " << toPipe.reason;
        EXPECT_EQ(ReadAvailable(ends[0]), "new") << prefix;
        EXPECT_TRUE(Save(prefix + std::to_string(appending), "new ").ok) << prefix;
    }
    EXPECT_EQ(ReadText(dir.File("log.txt")), "old new new ");
    EXPECT_EQ(::write(appending, "end", 3), 3) << "the caller's descriptor stays open";
    ::close(appending);
    ::close(ends[0]);
    ::close(ends[1]);
    const FileStatus closed = Save("/dev/fd/" + std::to_string(ends[1]), "new");
    EXPECT_FALSE(closed.ok);
    EXPECT_NE(closed.reason.find("Bad file descriptor"), std::string::npos) << closed.reason;
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"log.txt", "pipe.XSY", "topipe.XSY"}));
}

TEST(Reading, ADescriptorsNameIsReadToTheEndOfItsStream)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "a,b\n1,2", 7), 7);
    ::close(ends[1]);
    std::vector<char> bytes;
    const FileStatus st = ReadWholeFile("/dev/fd/" + std::to_string(ends[0]), bytes, 6);
    EXPECT_FALSE(st.ok) << "a stream longer than the limit fails";
    EXPECT_NE(st.reason.find("too large"), std::string::npos) << st.reason;
    ::close(ends[0]);

    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "a,b\n1,2", 7), 7);
    ::close(ends[1]);
    ASSERT_TRUE(ReadWholeFile("/proc/self/fd/" + std::to_string(ends[0]), bytes, 7).ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a,b\n1,2");
    ::close(ends[0]);
}

TEST(AtomicSave, RefusesWhatTheUserCouldNotWriteInPlace)
{
    test::TempDir dir;
    // A folder anyone may write, so only the files' own permissions count.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const std::string open = dir.File("open");
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string readOnly = open + "/readonly.XSY";
    const std::string others = open + "/others.XSY";
    WriteText(readOnly, "old");
    WriteText(others, "old");
    ASSERT_EQ(::chmod(others.c_str(), 0644), 0);  // root's file

    if (!SaveAsAnotherUser([] { return FileStatus::Success(); }))
        GTEST_SKIP() << "needs root to act as the user nobody";
    ASSERT_EQ(::chown(readOnly.c_str(), kNobody, kNobody), 0);  // nobody's own read-only file
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);

    for (const std::string& path : {readOnly, others}) {
        const auto reason = SaveAsAnotherUser([&] { return Save(path, "new"); });
        ASSERT_TRUE(reason.has_value());
        EXPECT_NE(reason->find("Permission denied"), std::string::npos) << path << ": " << *reason;
        EXPECT_NE(reason->find(path), std::string::npos) << *reason;
        EXPECT_EQ(ReadText(path), "old") << path;
    }
    // The folder holds nothing new.
    EXPECT_EQ(Listing(open).size(), 2u);

    // A file the user may write is replaced and keeps its mode and owner.
    const std::string shared = open + "/shared.XSY";
    WriteText(shared, "old");
    ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
    const auto ok = SaveAsAnotherUser([&] { return Save(shared, "new"); });
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, "");
    EXPECT_EQ(ReadText(shared), "new");
    struct stat st {};
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}

// Links in a shared sticky folder such as /tmp are followed as the kernel
// follows them: only the user's own, or those of the folder's owner. A
// link planted there by another user never makes a save replace its target.
TEST(AtomicSave, AnotherUsersLinkInASharedStickyFolderIsNotFollowed)
{
    if (!SaveAsAnotherUser([] { return FileStatus::Success(); }))
        GTEST_SKIP() << "needs root to plant a link as the user nobody";
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        bool linkByNobody;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a sticky shared folder", 01777, 0, true, false},
        {"the user's own link there", 01777, 0, false, true},
        {"a link of the sticky folder's owner", 01777, kNobody, true, true},
        {"another user's link in a shared folder without the sticky bit", 0777, 0, true, true},
    };
    for (const Case& c : cases) {
        const std::string shared = dir.File("shared");
        const std::string victim = dir.File("thesis.docx");
        WriteText(victim, "thesis");
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const std::string link = shared + "/report.docx";
        if (c.linkByNobody) {
            const auto planted = SaveAsAnotherUser([&] {
                return ::symlink(victim.c_str(), link.c_str()) == 0 ? FileStatus::Success()
                                                                    : FileStatus::Failure("symlink failed");
            });
            ASSERT_TRUE(planted.has_value() && planted->empty()) << c.name;
        } else {
            ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
        }
        const FileStatus st = Save(link, "report");
        EXPECT_EQ(st.ok, c.followed) << c.name << ": " << st.reason;
        EXPECT_EQ(ReadText(victim), c.followed ? "report" : "thesis") << c.name;
        EXPECT_TRUE(IsLink(link)) << c.name;
        if (!c.followed) {
            EXPECT_NE(st.reason.find("a link of another user's"), std::string::npos) << st.reason;
            EXPECT_EQ(st.systemError, EACCES);
        }
        ::unlink(link.c_str());
        ::rmdir(shared.c_str());
    }
}

TEST(AtomicSave, KeepsModeAndOwnerAndGivesNewFilesTheUmask)
{
    test::TempDir dir;
    const std::string kept = dir.File("kept.XSY");
    WriteText(kept, "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(kept.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_TRUE(Save(kept, "new").ok);
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (::geteuid() == 0) {
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, kNobody);
    }

    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(Save(dir.File("fresh.XSY"), "new").ok);
    ASSERT_EQ(::stat(dir.File("fresh.XSY").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

TEST(AtomicSave, HardLinksKeepTheOldContentsUnderTheirOtherNames)
{
    test::TempDir dir;
    WriteText(dir.File("a.XSY"), "old");
    ASSERT_EQ(::link(dir.File("a.XSY").c_str(), dir.File("b.XSY").c_str()), 0);
    ASSERT_TRUE(Save(dir.File("a.XSY"), "new").ok);
    EXPECT_EQ(ReadText(dir.File("a.XSY")), "new");
    EXPECT_EQ(ReadText(dir.File("b.XSY")), "old");
}

TEST(AtomicSave, TheFileBeingWrittenIsCloseOnExecAndUnnamed)
{
    test::TempDir dir;
    int checked = 0;
    const FileStatus st = WriteFileAtomically(dir.File("m.XSY"), [&](ByteSink& sink) {
        // Find our descriptor of the file being written.
        for (const std::string& name : Listing("/proc/self/fd")) {
            char target[4096];
            const ssize_t n = ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            const std::string link(target, static_cast<std::size_t>(n));
            if (link.rfind(dir.Path() + "/", 0) != 0)
                continue;
            const int flags = ::fcntl(std::stoi(name), F_GETFD);
            EXPECT_TRUE(flags & FD_CLOEXEC) << link;
            ++checked;
        }
        // Unnamed while it is written, where the file system allows it.
        EXPECT_TRUE(Listing(dir.Path()).empty());
        return sink.Write("x", 1);
    });
    ASSERT_TRUE(st.ok) << st.reason;
    EXPECT_EQ(checked, 1);
}

TEST(AtomicSave, AKilledSaveLeavesTheOldFileAndNothingElse)
{
    test::TempDir dir;
    const std::string target = dir.File("member.XSY");
    WriteText(target, "old");
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char> chunk(4 << 20, 'n');
        int written = 0;
        WriteFileAtomically(target, [&](ByteSink& sink) {
            for (;; ++written) {
                if (written == 8)
                    ::raise(SIGKILL);  // 32 MB into the save
                if (!sink.Write(chunk.data(), chunk.size()))
                    return false;
            }
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"member.XSY"});
}

// A save killed between naming its new file and the rename leaves a hidden
// ".kelvora-<pid>-..." file; the next save into that folder removes it once
// that process is gone, and nothing of a live save or of another user.
TEST(AtomicSave, WhatKilledSavesLeftIsRemovedByTheNextSave)
{
    test::TempDir dir;
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = ".kelvora-" + std::to_string(gone) + "-Ab3dE6gH";
    const std::string live = ".kelvora-" + std::to_string(::getpid()) + "-Ab3dE6gH";
    const std::string others = ".kelvora-" + std::to_string(gone) + "-Zz9yX8wV";
    for (const std::string& name : {dead, live, others, std::string(".kelvora-notes"), std::string("kelvora-1-x")})
        WriteText(dir.File(name), "left");
    ASSERT_EQ(::mkdir(dir.File(".kelvora-1-folder").c_str(), 0755), 0);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(dir.File(others).c_str(), kNobody, kNobody), 0);
    }
    ASSERT_TRUE(Save(dir.File("member.XSY"), "new").ok);
    std::vector<std::string> expected = {".kelvora-1-folder", ".kelvora-notes", live, "kelvora-1-x", "member.XSY"};
    if (asRoot)
        expected.push_back(others);  // another user's
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(dir.Path()), expected);
}

// A library that writes by name (and seeks, as a zip writer does) gets a
// name of the new unnamed file; for a pipe, one of a scratch file whose
// contents then go down the pipe.
TEST(AtomicSave, ALibraryWritesByNameIntoTheNewFileOrAPipe)
{
    const auto produce = [](const std::string& name) {
        FILE* f = std::fopen(name.c_str(), "wb");
        if (!f)
            return false;
        std::fputs("xxxxTAIL", f);
        std::fseek(f, 0, SEEK_SET);
        std::fputs("HEAD", f);
        return std::fclose(f) == 0;
    };
    test::TempDir dir;
    const std::string target = dir.File("book.xlsx");
    WriteText(target, "old");
    ASSERT_TRUE(WriteFileAtomicallyByName(target, [&](const std::string& name) {
                    EXPECT_TRUE(Listing(dir.Path()) == std::vector<std::string>{"book.xlsx"}) << name;
                    return produce(name);
                }).ok);
    EXPECT_EQ(ReadText(target), "HEADTAIL");
    EXPECT_FALSE(WriteFileAtomicallyByName(target, [](const std::string&) { return false; }).ok);
    EXPECT_EQ(ReadText(target), "HEADTAIL");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"book.xlsx"});

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const FileStatus st = WriteFileAtomicallyByName("/dev/fd/" + std::to_string(fds[1]), produce);
    ::close(fds[1]);
    ASSERT_TRUE(st.ok) << st.reason;
    char buf[64] = {};
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    ::close(fds[0]);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "HEADTAIL");
}

TEST(AtomicSave, AFullFileSystemLeavesTheOldFile)
{
    // A 64 KB file system of its own, in a private mount namespace.
    test::TempDir dir;
    const std::string mountPoint = dir.File("small");
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(3);
        const std::string target = mountPoint + "/member.XSY";
        WriteText(target, "old");
        const std::vector<char> big(1 << 20, 'n');
        const FileStatus st = WriteFileAtomically(target, big.data(), big.size());
        const bool refused = !st.ok && st.reason.find("No space left on device") != std::string::npos &&
                             st.reason.find(target) != std::string::npos;
        const bool kept = ReadText(target) == "old" && Listing(mountPoint).size() == 1;
        ::_exit(refused && kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN in a mount namespace)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success or damaged the old file";
}

TEST(Reading, SpecialFilesAreRefusedWithoutBlocking)
{
    test::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0644), 0);
    std::vector<char> bytes;
    FileStatus st = ReadWholeFile(dir.File("pipe"), bytes);
    EXPECT_FALSE(st.ok);
    EXPECT_EQ(st.cause, FileCause::NotRegularFile);
    EXPECT_NE(st.reason.find(dir.File("pipe") + " is not a regular file"), std::string::npos) << st.reason;

    for (const char* device : {"/dev/null", "/dev/zero"}) {
        st = ReadWholeFile(device, bytes);
        EXPECT_FALSE(st.ok) << device;
        EXPECT_EQ(st.cause, FileCause::NotRegularFile) << device;
    }
    st = ReadWholeFile(dir.Path(), bytes);
    EXPECT_FALSE(st.ok);
    EXPECT_EQ(st.cause, FileCause::IsFolder);
}
