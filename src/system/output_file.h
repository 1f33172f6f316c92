// A file the program writes (--wav, --shot, --record). A regular file is written under
// a temporary name beside it and renamed over it only once complete, so that
// a failed or cut-off run never leaves a half-written file under the name
// asked for. Anything else that already stands there (a pipe, /dev/stdout,
// a device) is written straight through, as a stream.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tw {

class OutputFile {
public:
    // Opens at once; ok() tells whether that worked.
    explicit OutputFile(std::string path);
    ~OutputFile();  // removes the temporary file unless commit() has renamed it
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends the bytes; false (and ok() false from then on) when they could
    // not all be written. A write that a signal interrupts is not restarted:
    // the program is ending, and a full pipe must not hold it up.
    bool write(std::span<const char> bytes);
    // Overwrites bytes already written, from `offset`: only when seekable().
    bool write_at(std::uint64_t offset, std::span<const char> bytes);
    // Reads back bytes already written, from `offset`: only when seekable().
    // How many it read (fewer at the end of the file), or -1 when reading
    // failed, and ok() false from then on.
    std::int64_t read_at(std::uint64_t offset, std::span<char> bytes);
    // Moves where the next write() goes, as lseek does (whence SEEK_SET,
    // SEEK_CUR or SEEK_END): the new offset, or -1 with errno.
    std::int64_t seek(std::int64_t offset, int whence);
    // Closes and puts the file under its name; false when that failed.
    bool commit();

    bool ok() const { return error_.empty(); }
    bool seekable() const { return temp_ || regular_direct_; }
    // A signal cut a write short: not a fault to report on its own.
    bool interrupted() const { return interrupted_; }
    // "cannot write PATH: reason" once something failed, else empty.
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    void fail(int error_number);
    void close_fd();

    std::string path_;
    std::string temp_path_;
    std::string path_target_;  // the file renamed over: path_ with symlinks resolved
    int fd_ = -1;
    bool temp_ = false;            // written under temp_path_
    bool regular_direct_ = false;  // a regular file reached by a dangling symlink
    bool interrupted_ = false;
    bool committed_ = false;
    std::string error_;
};

}  // namespace tw
