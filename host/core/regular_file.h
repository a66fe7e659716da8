#pragma once
// Files the programs read and write by name: settings, messages, satellite lists, traces,
// results. Only regular files are taken. A FIFO, a device or a socket under such a name would
// make open() or read() wait for another program (or read without end, as /dev/zero does), out
// of reach of the event pump and of the signals that end the program; so nothing here waits on
// anything outside the program, and what is read is bounded in size.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace host {

enum class FileFault {
    none,
    not_found,    // no such file (or a missing directory on the way)
    permission,   // the user may not read or write it, or the file system is read-only
    not_regular,  // a directory, a FIFO, a device or a socket
    too_large,    // more bytes than the reader takes
    no_space,     // the disk or the user's quota is full
    io_error,     // any other failure of the system
};

struct FileError {
    FileFault fault = FileFault::none;
    int os_errno = 0;       // the system's error, when there is one
    std::string kind;       // not_regular: "a FIFO", "a character device", ...
    std::size_t limit = 0;  // too_large: the most bytes taken

    explicit operator bool() const { return fault != FileFault::none; }
    // Why, in a few words, without the file's name: "No such file or directory", "not a
    // regular file (a FIFO)", "too large (more than 1 MiB)", "Is a directory".
    std::string reason() const;
};

// Files given to the programs to read are a line or a few hundred; more is not one of them.
inline constexpr std::size_t default_read_limit = std::size_t{1} << 20;

// The whole content of the regular file at path, at most max_bytes of it; a longer file is
// refused as too large, and anything but a regular file is refused without being read.
FileError read_regular_file(const std::string& path, std::size_t max_bytes, std::string& text);

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileStream = std::unique_ptr<std::FILE, FileCloser>;

// The regular file at path opened for appending, created (mode 0666 less the umask) when it is
// not there. Null, with error filled in, for anything else.
FileStream open_regular_file_for_append(const std::string& path, FileError& error);

// The file called `name` in `dir`: that exact name if it exists, else the first (in name
// order) whose name differs from it only in case, as a file copied from a DOS machine may be
// ("MX8KCFG.TAB"); the exact name when there is neither.
std::filesystem::path find_file(const std::filesystem::path& dir, std::string_view name);

// The fault for the system's error err.
FileError os_failure(int err);

}  // namespace host
