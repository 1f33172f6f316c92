#include "system/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "system/signals.h"

namespace tw {
namespace {

// A name beside the target that nothing else uses: created with O_EXCL, so
// an existing file (or a planted symlink) is never followed or reused. The
// mode 0666 lets the umask decide, as for any file the user creates.
int create_beside(const std::string& path, std::string& temp_path) {
    std::random_device random;
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path + ".";
        for (int i = 0; i < 6; ++i) {
            name += kLetters[random() % (sizeof kLetters - 1)];
        }
        name += ".part";
        // Read and write: a file's writer may read back what it wrote.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            temp_path = name;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// The kernel's rule for following a link (fs.protected_symlinks), kept
// whether or not the kernel keeps it: a link in a sticky world-writable
// directory is followed only when we own it or the directory's owner does.
// Anyone may plant a link in /tmp; renaming through it would replace a file
// the planter could not write.
bool link_may_be_followed(const std::string& path, const struct stat& link) {
    const std::size_t slash = path.find_last_of('/');
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat dir_info {};
    if (::stat(dir.c_str(), &dir_info) != 0) {
        return false;
    }
    const bool shared_sticky = (dir_info.st_mode & S_ISVTX) && (dir_info.st_mode & S_IWOTH);
    return !shared_sticky || link.st_uid == ::geteuid() || link.st_uid == dir_info.st_uid;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    struct stat link {};
    if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
        !link_may_be_followed(path_, link)) {
        error_ = "cannot write " + path_ +
                 ": a link in a shared sticky directory whose owner is someone else; not "
                 "followed";
        return;
    }
    struct stat info {};
    const bool exists = ::stat(path_.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        // A pipe, a terminal, a device: written straight through. Opening a
        // FIFO waits for its reader; a signal ends that wait.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            interrupted_ = errno == EINTR;
            fail(errno);
        }
        return;
    }
    std::string target = path_;
    const bool through_link = S_ISLNK(link.st_mode);
    if (exists) {
        // A symlink to a regular file: the file it names is replaced, not
        // the link.
        if (char* real = ::realpath(path_.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    } else {
        if (through_link) {
            // A dangling symlink: created where it points, as a plain open
            // would, but then not renamed over.
            fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            regular_direct_ = fd_ >= 0;
            if (fd_ < 0) {
                fail(errno);
            }
            return;
        }
    }
    fd_ = create_beside(target, temp_path_);
    if (fd_ < 0) {
        fail(errno);
        return;
    }
    temp_ = true;
    path_target_ = target;
    note_temporary_file(temp_path_);
    if (exists && through_link) {
        // The file a link names is someone's file kept under another name:
        // it stays theirs, with its mode, as if written in place.
        const bool kept = ::fchmod(fd_, info.st_mode & 07777) == 0 &&
                          ((info.st_uid == ::geteuid() && info.st_gid == ::getegid()) ||
                           ::fchown(fd_, info.st_uid, info.st_gid) == 0);
        if (!kept) {
            error_ = "cannot write " + path_ + ": cannot keep the owner and mode of " + target +
                     ": " + std::strerror(errno);
        }
    }
}

OutputFile::~OutputFile() {
    close_fd();
    if (temp_ && !committed_) {
        ::unlink(temp_path_.c_str());
        forget_temporary_file(temp_path_);
    }
}

void OutputFile::fail(int error_number) {
    if (error_.empty()) {
        // A pipe or FIFO whose reader left: said in words, as the signal
        // that comes with it ends the run.
        const std::string gone = error_number == EPIPE ? "its reader has gone (" : "";
        error_ = "cannot write " + path_ + ": " + gone + std::strerror(error_number) +
                 (gone.empty() ? "" : ")");
    }
}

void OutputFile::close_fd() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool OutputFile::write(std::span<const char> bytes) {
    std::size_t done = 0;
    while (ok() && done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            // A short count is what a signal leaves of a blocked write.
            if (done < bytes.size() && signal_pending()) {
                interrupted_ = true;
                fail(EINTR);
            }
        } else if (n < 0 && errno == EINTR && !signal_pending()) {
            continue;  // a signal the program does not end on
        } else {
            interrupted_ = n < 0 && errno == EINTR;
            fail(n == 0 ? EIO : errno);
        }
    }
    return ok();
}

bool OutputFile::write_at(std::uint64_t offset, std::span<const char> bytes) {
    std::size_t done = 0;
    while (ok() && done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            fail(n == 0 ? EIO : errno);
        }
    }
    return ok();
}

std::int64_t OutputFile::read_at(std::uint64_t offset, std::span<char> bytes) {
    if (!seekable() || fd_ < 0) {
        fail(ESPIPE);
    }
    std::size_t done = 0;
    while (ok() && done < bytes.size()) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            fail(errno);
        }
    }
    return ok() ? static_cast<std::int64_t>(done) : -1;
}

std::int64_t OutputFile::seek(std::int64_t offset, int whence) {
    if (!seekable() || fd_ < 0) {
        errno = ESPIPE;
        return -1;
    }
    return ::lseek(fd_, static_cast<off_t>(offset), whence);
}

bool OutputFile::commit() {
    if (committed_ || fd_ < 0) {
        return ok() && committed_;
    }
    // close reports what a network or quota-limited file system could not
    // store until then.
    if (::close(fd_) != 0) {
        fail(errno);
    }
    fd_ = -1;
    if (ok() && temp_ && std::rename(temp_path_.c_str(), path_target_.c_str()) != 0) {
        fail(errno);
    }
    committed_ = ok();
    if (temp_ && committed_) {
        forget_temporary_file(temp_path_);
    }
    return ok();
}

}  // namespace tw
