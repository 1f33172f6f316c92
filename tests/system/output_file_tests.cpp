/*
 * Checks how OutputFile puts bytes on disk, using real files in a scratch directory. For a regular
 * file the data gathers in a separate directory entry, and commit() puts it under the requested
 * name; destroying the object without a commit discards it. The inner scopes matter, since they
 * run the destructor before the directory is inspected. Other tests cover symlinks, error messages
 * and devices, which are written directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "system/output_file.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart. Clearing the
        // directory first removes what an interrupted run with the same id left, which would upset
        // the entry counts.
        dir_ = fs::temp_directory_path() / ("output_file_tests_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A file that cannot be opened reads as an empty string.
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts hidden names too, so a leftover working file shows up whatever it is called.
    int entries() const {
        return static_cast<int>(std::distance(fs::directory_iterator(dir_), {}));
    }

    fs::path dir_;
};

// The span does not own its bytes: a temporary string passed here lives only to the end of the
// calling statement, which is long enough for a write.
std::span<const char> bytes_of(const std::string& s) {
    return {s.data(), s.size()};
}

TEST_F(OutputFileTest, AppearsUnderItsNameOnlyWhenComplete) {
    const fs::path path = dir_ / "a.wav";
    std::ofstream(path) << "the old file";
    {
        OutputFile file(path.string());
        ASSERT_TRUE(file.ok()) << file.error();
        EXPECT_TRUE(file.seekable());
        EXPECT_TRUE(file.write(bytes_of("0123456789")));
        // Overwrites offsets 2 and 3 in place, turning 0123456789 into 01ab456789 without changing
        // the length.
        EXPECT_TRUE(file.write_at(2, bytes_of("ab")));
        EXPECT_EQ(read(path), "the old file") << "replaced before it was complete";
        EXPECT_EQ(entries(), 2);  // the old file and the one being written
        EXPECT_TRUE(file.commit());
    }
    EXPECT_EQ(read(path), "01ab456789");
    EXPECT_EQ(entries(), 1);
}

TEST_F(OutputFileTest, NotCommittedLeavesNothing) {
    {
        OutputFile file((dir_ / "a.png").string());
        file.write(bytes_of("half"));
    }
    EXPECT_EQ(entries(), 0);
}

TEST_F(OutputFileTest, ASymlinkKeepsPointingAtTheNewFile) {
    std::ofstream(dir_ / "real.wav") << "old";
    // The link's target is relative, so it has to be resolved against the link's own directory and
    // not the working directory.
    fs::create_symlink("real.wav", dir_ / "link.wav");
    {
        OutputFile file((dir_ / "link.wav").string());
        file.write(bytes_of("new"));
        ASSERT_TRUE(file.commit()) << file.error();
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.wav"));
    EXPECT_EQ(read(dir_ / "real.wav"), "new");
}

// A link planted in a shared sticky directory by someone else is not
// followed (the kernel's protected_symlinks rule, kept even where it is off);
// one of our own is, and the file it names keeps its owner and mode.
TEST_F(OutputFileTest, ALinkInASharedStickyDirectoryIsFollowedOnlyWhenOurs) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    const fs::path shared = dir_ / "shared";
    fs::create_directories(shared);
    // Set explicitly because the umask limits the mode of a newly created directory, and 01777
    // adds the sticky bit the rule depends on.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path target = dir_ / "secret";
    std::ofstream(target) << "root's own";
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    const fs::path planted = shared / "captions.vtt";
    fs::create_symlink(target, planted);
    constexpr uid_t kNobody = 65534;
    // lchown changes the link itself; chown would follow it and give away the target instead.
    ASSERT_EQ(::lchown(planted.c_str(), kNobody, kNobody), 0);
    {
        OutputFile file(planted.string());
        EXPECT_FALSE(file.ok());
        EXPECT_EQ(file.error(), "cannot write " + planted.string() +
                                    ": a link in a shared sticky directory whose owner is "
                                    "someone else; not followed");
        EXPECT_FALSE(file.write(bytes_of("WEBVTT\n")));
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(read(target), "root's own");
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), {}), 1) << "nothing written beside it";

    // Our own link: followed; the file stays nobody's, mode 0640.
    ASSERT_EQ(::lchown(planted.c_str(), 0, 0), 0);
    // An owner and mode that a file newly made by root would not normally have, so the checks
    // after the commit show that both were carried over.
    ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    {
        OutputFile file(planted.string());
        ASSERT_TRUE(file.ok()) << file.error();
        EXPECT_TRUE(file.write(bytes_of("WEBVTT\n")));
        EXPECT_TRUE(file.commit()) << file.error();
    }
    EXPECT_EQ(read(target), "WEBVTT\n");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNobody);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(fs::is_symlink(planted));
}

TEST_F(OutputFileTest, FailuresNameTheFileAndWhy) {
    struct Case {
        std::string path;
        std::string error;
    };
    // The causes differ: a missing parent directory, a path that is itself a directory, and a
    // device that opens but refuses every write for lack of space. The results of write() and
    // commit() are ignored because the error must still be there after both.
    const Case cases[] = {
        {(dir_ / "no" / "such.wav").string(), "No such file or directory"},
        {dir_.string(), "Is a directory"},
        {"/dev/full", "No space left on device"},
    };
    for (const Case& c : cases) {
        OutputFile file(c.path);
        file.write(bytes_of("data"));
        file.commit();
        EXPECT_FALSE(file.ok()) << c.path;
        EXPECT_EQ(file.error(), "cannot write " + c.path + ": " + c.error);
    }
    EXPECT_EQ(entries(), 0);
}

TEST_F(OutputFileTest, ADeviceIsWrittenStraightThrough) {
    OutputFile file("/dev/null");
    EXPECT_FALSE(file.seekable());
    EXPECT_TRUE(file.write(bytes_of("data")));
    EXPECT_TRUE(file.commit());
    // Run as root, a rename over the path could turn the device into a regular file, so its type
    // is checked after the commit.
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "/dev/null was replaced";
}

}  // namespace
}  // namespace tw
