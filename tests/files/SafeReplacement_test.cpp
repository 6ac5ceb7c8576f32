#include "files/FileError.h"
#include "files/SafeReplacement.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits>
#include <linux/fs.h>
#include <linux/magic.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace kolvex {
namespace {

using test::allBytes;
using test::readFile;
using test::writeFile;
using Check = SafeReplacement::Check;
using Names = std::set<std::string>;
namespace fs = std::filesystem;

using test::kNobody;

// Writes the content in lines of 72 bytes, as the sealed-file writer does, and commits.
bool replaceWith(SafeReplacement& out, const std::string& content) {
    for (std::size_t at = 0; at < content.size(); at += 72) {
        out.write(std::string_view(content).substr(at, 72));
    }
    return out.commit() == SafeReplacement::Committed::Durable;
}

class SafeReplacementTest : public test::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        file_ = (dir_ / "file").string();
        writeFile(file_, "the former content, longer than some of the new ones\n");
    }

    std::string file_;
};

TEST_F(SafeReplacementTest, ReplacesTheContentByteForByte) {
    const std::vector<std::string> contents = {"", "x", allBytes(256), allBytes(3 * 1048576 + 5)};
    for (const std::string& content : contents) {
        SafeReplacement out(file_);
        EXPECT_TRUE(replaceWith(out, content));
        EXPECT_EQ(readFile(file_), content) << content.size() << " bytes";
        EXPECT_EQ(entries(), Names{"file"}) << content.size() << " bytes";
    }
}

TEST_F(SafeReplacementTest, KeepsPermissionBitsOwnerAndGroup) {
    const bool root = ::geteuid() == 0;
    // As root the file goes to another owner, so a change of owner after the bits would show.
    const uid_t owner = root ? kNobody : ::geteuid();
    const gid_t group = root ? kNobody : ::getegid();
    for (const mode_t mode : {0600u, 0640u, 0604u, 0755u, 04755u, 02750u}) {
        ASSERT_EQ(::chown(file_.c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(file_.c_str(), mode), 0);
        SafeReplacement out(file_);
        ASSERT_TRUE(replaceWith(out, "new"));
        struct stat st {};
        ASSERT_EQ(::stat(file_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
    }
}

// A user entry for nobody beside the owner, group, mask and others: the binary form the kernel
// takes and gives back for an access control list.
std::string accessControlList() {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    constexpr std::uint32_t kNoId = std::numeric_limits<std::uint32_t>::max();
    const Entry list[] = {
        {0x01, 6, kNoId}, {0x02, 4, kNobody}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId},
    };
    const std::uint32_t version = 2;
    std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char*>(list), sizeof list);
    return bytes;
}

TEST_F(SafeReplacementTest, KeepsExtendedAttributesAndAccessControlLists) {
    const std::pair<std::string, std::string> attributes[] = {
        {"user.kolvex.note", "kept"},
        {"system.posix_acl_access", accessControlList()},
    };
    for (const auto& [name, value] : attributes) {
        if (::setxattr(file_.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
            GTEST_SKIP() << "cannot set " << name << " here: " << std::strerror(errno);
        }
    }
    SafeReplacement out(file_);
    ASSERT_TRUE(replaceWith(out, "new"));
    for (const auto& [name, value] : attributes) {
        std::string got(256, '\0');
        const ssize_t size = ::getxattr(file_.c_str(), name.c_str(), got.data(), got.size());
        ASSERT_GE(size, 0) << name << ": " << std::strerror(errno);
        got.resize(static_cast<std::size_t>(size));
        EXPECT_EQ(got, value) << name;
    }
}

TEST_F(SafeReplacementTest, ReplacesASymbolicLinksTargetAndKeepsTheLink) {
    fs::create_directory(dir_ / "real");
    fs::create_directory(dir_ / "links");
    writeFile(dir_ / "real" / "file", "former");
    fs::create_symlink("../real/file", dir_ / "links" / "link");

    SafeReplacement out((dir_ / "links" / "link").string());
    ASSERT_TRUE(replaceWith(out, "new content"));

    EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "link"));
    EXPECT_EQ(fs::read_symlink(dir_ / "links" / "link"), "../real/file");
    EXPECT_EQ(readFile(dir_ / "real" / "file"), "new content");
    EXPECT_EQ(test::entries(dir_ / "real"), Names{"file"});
    EXPECT_EQ(test::entries(dir_ / "links"), Names{"link"});
}

TEST_F(SafeReplacementTest, RefusesAPathThatNamesNoRegularFile) {
    fs::create_directory(dir_ / "folder");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink("missing", dir_ / "dangling");
    const std::pair<std::string, int> cases[] = {
        {"missing", ENOENT},  {"folder", EISDIR},      {"fifo", EINVAL},
        {"dangling", ENOENT}, {"file/below", ENOTDIR}, {"", ENOENT},
    };
    for (const auto& [name, error] : cases) {
        const std::string path = name.empty() ? std::string() : (dir_ / name).string();
        try {
            SafeReplacement out(path);
            ADD_FAILURE() << "accepted " << path;
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.error(), error) << path;
            EXPECT_EQ(failure.path(), path);
        }
    }
    EXPECT_EQ(readFile(file_), "the former content, longer than some of the new ones\n");
}

TEST_F(SafeReplacementTest, CheckAcceptsAnOrdinaryFileAndRefusesAHardLinkedOne) {
    EXPECT_EQ(SafeReplacement(file_).check(1000), Check::Ok);
    ASSERT_EQ(::link(file_.c_str(), (dir_ / "other name").c_str()), 0);
    EXPECT_EQ(SafeReplacement(file_).check(1000), Check::HardLinked);
}

TEST_F(SafeReplacementTest, CheckRefusesContentBeyondAnyDisk) {
    EXPECT_EQ(SafeReplacement(file_).check(std::numeric_limits<std::uint64_t>::max()),
              Check::NoSpace);
}

// check() as the unprivileged user: in a child that drops to nobody when run as root, in this
// process otherwise. Nothing when privileges could not be dropped.
std::optional<Check> checkUnprivileged(const std::string& path) {
    if (::geteuid() != 0) {
        return SafeReplacement(path).check(100);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(100);
        }
        try {
            ::_exit(static_cast<int>(SafeReplacement(path).check(100)));
        } catch (...) {
            ::_exit(101);
        }
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 100) {
        return std::nullopt;
    }
    EXPECT_NE(WEXITSTATUS(status), 101) << "check() threw in the child";
    return static_cast<Check>(WEXITSTATUS(status));
}

TEST_F(SafeReplacementTest, CheckRefusesAReadOnlyFileOrFolderToTheUnprivileged) {
    struct Case {
        const char* what;
        mode_t fileMode;
        mode_t folderMode;
        Check expected;
    };
    const Case cases[] = {
        {"writable file and folder", 0644, 0777, Check::Ok},
        {"read-only file", 0444, 0777, Check::NotWritable},
        // Unwritable also to its owner, so that it binds an ordinary user as well as nobody.
        {"read-only folder", 0644, 0555, Check::NotWritable},
    };
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    for (const Case& c : cases) {
        const fs::path folder = dir_ / c.what;
        fs::create_directory(folder);
        const std::string file = (folder / "file").string();
        writeFile(file, "former");
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const std::optional<Check> result = checkUnprivileged(file);
        if (!result) {
            GTEST_SKIP() << "cannot drop privileges to uid " << kNobody;
        }
        EXPECT_EQ(*result, c.expected) << c.what;
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
}

// Sets an inode flag for the guard's lifetime, so the folder can be removed afterwards.
class InodeFlag {
public:
    InodeFlag(const std::string& path, int flag) : path_(path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags_ = flags;
            flags |= flag;
            set_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        error_ = errno;
        ::close(fd);
    }
    ~InodeFlag() {
        if (set_) {
            const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags_);
            ::close(fd);
        }
    }
    InodeFlag(const InodeFlag&) = delete;
    InodeFlag& operator=(const InodeFlag&) = delete;

    bool set() const { return set_; }
    int error() const { return error_; }

private:
    std::string path_;
    int flags_ = 0;
    bool set_ = false;
    int error_ = 0;
};

TEST_F(SafeReplacementTest, CheckRefusesImmutableAndAppendOnlyFilesWhichTheRenameWouldToo) {
    for (const int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
        const InodeFlag guard(file_, flag);
        if (!guard.set()) {
            GTEST_SKIP() << "cannot set inode flags here: " << std::strerror(guard.error());
        }
        SafeReplacement out(file_);
        EXPECT_EQ(out.check(100), Check::NotWritable) << std::hex << flag;
        // Written anyway, the new content is refused at the rename and leaves nothing behind.
        try {
            out.write("new");
            (void)out.commit();
            ADD_FAILURE() << "replaced a file with flag " << std::hex << flag;
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.step(), FileError::Step::Rename);
            EXPECT_EQ(failure.error(), EPERM);
            EXPECT_EQ(failure.path(), file_);
        }
        EXPECT_EQ(readFile(file_), "the former content, longer than some of the new ones\n");
        EXPECT_EQ(entries(), Names{"file"});
    }
}

// Room reserved beyond what is written is not left to the file: it would hold disk space that
// nothing shows. Less room than written, or none, changes nothing either.
TEST_F(SafeReplacementTest, RoomReservedAndNotTakenIsGivenBack) {
    constexpr std::uint64_t kMiB = 1048576;
    const std::string content = allBytes(kMiB + 5);
    for (const std::uint64_t reserved : {std::uint64_t{0}, kMiB, content.size(), 16 * kMiB}) {
        SafeReplacement out(file_);
        out.reserve(reserved);
        EXPECT_TRUE(replaceWith(out, content));
        EXPECT_EQ(readFile(file_), content) << reserved;
        struct stat st {};
        ASSERT_EQ(::stat(file_.c_str(), &st), 0);
        EXPECT_LE(static_cast<std::uint64_t>(st.st_blocks) * 512, content.size() + 65536)
            << reserved << " bytes reserved";
    }
    SafeReplacement empty(file_);
    empty.reserve(kMiB);
    EXPECT_TRUE(replaceWith(empty, ""));
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_blocks, 0);
}

// The room is reserved a step ahead of the writing, not all at once: reserving a large file whole
// can take seconds before the first byte is written. Files kept in memory get none.
TEST_F(SafeReplacementTest, RoomIsReservedAStepAheadOfTheWriting) {
    constexpr std::uint64_t kMiB = 1048576;
    constexpr std::uint64_t kGiB = 1024 * kMiB;
    const auto freeBytes = [this] {
        struct statvfs space {};
        EXPECT_EQ(::statvfs(dir_.c_str(), &space), 0);
        return static_cast<std::uint64_t>(space.f_bfree) * space.f_frsize;
    };
    {
        const std::string probe = (dir_ / "probe").string();
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const bool reserves = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1 << 20) == 0;
        ::close(fd);
        ::unlink(probe.c_str());
        struct statfs system {};
        ASSERT_EQ(::statfs(dir_.c_str(), &system), 0);
        if (!reserves || system.f_type == TMPFS_MAGIC || freeBytes() < 8 * kGiB) {
            GTEST_SKIP() << "the file system keeps files in memory or cannot reserve room, or "
                            "has less than 8 GiB free";
        }
    }
    const std::uint64_t before = freeBytes();
    SafeReplacement out(file_);
    out.reserve(4 * kGiB);
    out.write(allBytes(kMiB)); // written at once, as large pieces are
    const std::uint64_t taken = before - std::min(before, freeBytes());
    EXPECT_GE(taken, 32 * kMiB);
    EXPECT_LT(taken, 512 * kMiB);
}

TEST_F(SafeReplacementTest, ADestroyedReplacementLeavesTheFormerFileAlone) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{100}, 3 * std::size_t{1048576}}) {
        {
            SafeReplacement out(file_);
            out.write(allBytes(size));
        }
        EXPECT_EQ(readFile(file_), "the former content, longer than some of the new ones\n");
        EXPECT_EQ(entries(), Names{"file"}) << size << " bytes written";
    }
}

// A stop asked while the new content is being synced withdraws it: the former file keeps every
// byte and nothing is left beside it; without a stop the same replacement goes ahead.
TEST_F(SafeReplacementTest, AStopAskedBeforeTheRenameWithdrawsTheNewContent) {
    const std::string former = readFile(file_);
    for (const bool stop : {true, false}) {
        const std::atomic<bool> asked{stop};
        SafeReplacement out(file_);
        out.write(allBytes(100000));
        const SafeReplacement::Committed committed = out.commit(&asked);
        EXPECT_EQ(committed, stop ? SafeReplacement::Committed::Withdrawn
                                  : SafeReplacement::Committed::Durable);
        EXPECT_EQ(readFile(file_), stop ? former : allBytes(100000));
        EXPECT_EQ(entries(), Names{"file"});
    }
}

TEST_F(SafeReplacementTest, CheckRefusesImmutableAndAppendOnlyFoldersBeforeAnythingIsWritten) {
    for (const int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
        const InodeFlag guard(dir_.string(), flag);
        if (!guard.set()) {
            GTEST_SKIP() << "cannot set inode flags here: " << std::strerror(guard.error());
        }
        // An append-only folder would take the new file but let it be neither renamed over the
        // file nor removed again.
        EXPECT_EQ(SafeReplacement(file_).check(100), Check::NotWritable) << std::hex << flag;
        EXPECT_EQ(entries(), Names{"file"});
    }
}

// In a folder with the sticky bit only the file's or the folder's owner (or root) may replace a
// file: refused before writing, where the rename would refuse only after it.
TEST_F(SafeReplacementTest, CheckRefusesAnotherUsersFileInAStickyFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: the file must belong to another user than the one who checks";
    }
    const fs::path shared = dir_ / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const std::string file = (shared / "file").string();
    writeFile(file, "former");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    for (const auto& [owner, expected] :
         {std::pair{kNobody - 1, Check::ProtectedFolder}, std::pair{kNobody, Check::Ok}}) {
        ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
        const std::optional<Check> result = checkUnprivileged(file);
        if (!result) {
            GTEST_SKIP() << "cannot drop privileges to uid " << kNobody;
        }
        EXPECT_EQ(*result, expected) << "file of uid " << owner;
    }
    EXPECT_EQ(SafeReplacement(file).check(100), Check::Ok); // root may
}

// Replaces the file as user nobody, a member of the given groups besides its own; false when
// privileges could not be dropped.
bool replaceAsMemberOf(const std::string& path, const std::vector<gid_t>& groups) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(kNobody) != 0 ||
            ::setuid(kNobody) != 0) {
            ::_exit(100);
        }
        try {
            SafeReplacement out(path);
            ::_exit(replaceWith(out, "new") ? 0 : 101);
        } catch (...) {
            ::_exit(102);
        }
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 100) {
        return false;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return true;
}

// Another user's shared file, replaced by someone who may write it but cannot keep its owner: a
// member of its group keeps the group, so the group keeps its access; someone else cannot, and
// then the group (now theirs) gets no more than others had, and the set-ID bits go.
TEST_F(SafeReplacementTest, TheGroupIsKeptByAMemberAndOtherwiseGainsNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: the file must belong to another user and group";
    }
    constexpr uid_t kOwner = kNobody - 1;
    constexpr gid_t kShared = kNobody - 2;
    struct Case {
        mode_t mode;
        bool member;
        gid_t group;
        mode_t expected;
    };
    const Case cases[] = {
        {0660, true, kShared, 0660},  {02670, true, kShared, 02670}, {0666, false, kNobody, 0666},
        {0676, false, kNobody, 0666}, {04676, false, kNobody, 0666}, {0664, false, kNobody, 0644},
    };
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.member ? " member" : " not a member"));
        writeFile(file_, "former");
        ASSERT_EQ(::chown(file_.c_str(), kOwner, kShared), 0);
        ASSERT_EQ(::chmod(file_.c_str(), c.mode), 0);
        if (!replaceAsMemberOf(file_,
                               c.member ? std::vector<gid_t>{kShared} : std::vector<gid_t>{})) {
            GTEST_SKIP() << "cannot drop privileges to uid " << kNobody;
        }
        struct stat st {};
        ASSERT_EQ(::stat(file_.c_str(), &st), 0);
        EXPECT_EQ(readFile(file_), "new");
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << (st.st_mode & 07777);
    }
}

// A folder whose default ACL would give the new file an access list the former file did not
// have: the file has none afterwards, and its permission bits are the former ones.
TEST_F(SafeReplacementTest, AFileWithoutAnAclHasNoneAfterwards) {
    const std::string list = accessControlList();
    if (::setxattr(dir_.c_str(), "system.posix_acl_default", list.data(), list.size(), 0) != 0) {
        GTEST_SKIP() << "cannot set a default ACL here: " << std::strerror(errno);
    }
    ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
    SafeReplacement out(file_);
    ASSERT_TRUE(replaceWith(out, "new"));
    EXPECT_LT(::getxattr(file_.c_str(), "system.posix_acl_access", nullptr, 0), 0);
    EXPECT_EQ(errno, ENODATA);
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A path close to the path limit with a name at the name limit: the hidden name is bounded by
// the name limit, and nothing is ever named by its full path.
TEST_F(SafeReplacementTest, ANameAtTheNameLimitInAPathNearThePathLimit) {
    fs::path folder = dir_;
    const std::string level(200, 'd');
    while (folder.string().size() + 1 + level.size() + 1 + NAME_MAX < PATH_MAX) {
        folder /= level;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
    }
    const std::string name(NAME_MAX, 'n');
    const std::string path = (folder / name).string();
    ASSERT_LT(path.size(), std::size_t{PATH_MAX});
    writeFile(path, "former");
    SafeReplacement out(path);
    EXPECT_EQ(out.check(100), Check::Ok);
    ASSERT_TRUE(replaceWith(out, "new"));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(test::entries(folder), Names{name});
}

// A folder on a small file system of its own, so that a full disk can happen for real.
class SafeReplacementSmallDiskTest : public SafeReplacementTest {
protected:
    void SetUp() override {
        SafeReplacementTest::SetUp();
        disk_ = dir_ / "disk";
        fs::create_directory(disk_);
        smallDisk_.emplace(disk_, "size=1m");
        if (!smallDisk_->unavailable().empty()) {
            GTEST_SKIP() << smallDisk_->unavailable();
        }
        file_ = (disk_ / "file").string();
        writeFile(file_, "former");
    }

    void TearDown() override {
        smallDisk_.reset();
        SafeReplacementTest::TearDown();
    }

    struct statvfs space() const {
        struct statvfs result {};
        EXPECT_EQ(::statvfs(disk_.c_str(), &result), 0);
        return result;
    }

    fs::path disk_;
    std::optional<test::SmallDisk> smallDisk_;
};

TEST_F(SafeReplacementSmallDiskTest, CheckLeavesOneBlockToSpare) {
    const struct statvfs before = space();
    const std::uint64_t block = before.f_frsize;
    const std::uint64_t free = before.f_bfree * block;
    const std::pair<std::uint64_t, Check> cases[] = {
        {0, Check::Ok},
        {free / 2, Check::Ok},
        {free - block, Check::Ok},
        {free - block + 1, Check::NoSpace},
        {free, Check::NoSpace},
        {2 * free, Check::NoSpace},
    };
    SafeReplacement out(file_);
    for (const auto& [size, expected] : cases) {
        EXPECT_EQ(out.check(size), expected) << size << " of " << free << " bytes free";
    }
}

TEST_F(SafeReplacementSmallDiskTest, AFullDiskFailsWithNoSpaceAndKeepsTheFormerFile) {
    const struct statvfs before = space();
    try {
        SafeReplacement out(file_);
        (void)replaceWith(out, allBytes(2 * std::size_t{1048576}));
        ADD_FAILURE() << "wrote 2 MiB to a 1 MiB disk";
    } catch (const FileError& failure) {
        EXPECT_EQ(failure.error(), ENOSPC);
        EXPECT_EQ(failure.step(), FileError::Step::Write);
        EXPECT_EQ(failure.path(), file_);
    }
    EXPECT_EQ(readFile(file_), "former");
    EXPECT_EQ(test::entries(disk_), Names{"file"});
    // An unnamed new file shows in no listing, but it would still hold the disk's blocks.
    EXPECT_EQ(space().f_bfree, before.f_bfree);
}

} // namespace
} // namespace kolvex
