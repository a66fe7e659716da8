#include "host/core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "host/core/unique_fd.h"

namespace host {

FileError os_failure(int err) {
    FileError e;
    e.os_errno = err;
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            e.fault = FileFault::not_found;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            e.fault = FileFault::permission;
            break;
        case ENOSPC:
        case EDQUOT:
            e.fault = FileFault::no_space;
            break;
        default:
            e.fault = FileFault::io_error;
            break;
    }
    return e;
}

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// Anything but a regular file is refused; a directory with the system's own words for it.
FileError check_regular(mode_t mode) {
    FileError e;
    if (S_ISREG(mode)) return e;
    e.fault = FileFault::not_regular;
    if (S_ISDIR(mode))
        e.os_errno = EISDIR;
    else
        e.kind = kind_of(mode);
    return e;
}

FileError too_large(std::size_t limit) {
    FileError e;
    e.fault = FileFault::too_large;
    e.limit = limit;
    return e;
}

// Opens path without waiting (O_NONBLOCK: a FIFO or a modem line would wait for the other
// side) after making sure that it names a regular file, and makes sure again of what was
// opened. A device is never opened: for a serial port the open alone would raise its lines.
FileError open_regular(const std::string& path, int flags, mode_t mode, UniqueFd& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (FileError e = check_regular(st.st_mode)) return e;
    } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
        return os_failure(errno);
    }
    UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!fd) return os_failure(errno);
    if (::fstat(fd.get(), &st) != 0) return os_failure(errno);
    if (FileError e = check_regular(st.st_mode)) return e;
    // Back to ordinary writes: on a regular file the flag means nothing, but it stays with the
    // descriptor and whatever inherits it.
    const int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    out = std::move(fd);
    return {};
}

std::string size_text(std::size_t bytes) {
    constexpr std::size_t kib = 1024, mib = kib * kib;
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    if (bytes >= kib && bytes % kib == 0) return std::to_string(bytes / kib) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string FileError::reason() const {
    switch (fault) {
        case FileFault::none:
            return "";
        case FileFault::too_large:
            return "too large (more than " + size_text(limit) + ")";
        case FileFault::not_regular:
            if (kind.empty()) break;
            return "not a regular file (" + kind + ")";
        default:
            break;
    }
    return os_errno ? std::strerror(os_errno) : "the system reports a failure";
}

FileError read_regular_file(const std::string& path, std::size_t max_bytes, std::string& text) {
    text.clear();
    UniqueFd fd;
    if (FileError e = open_regular(path, O_RDONLY, 0, fd)) return e;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0 &&
        static_cast<std::uintmax_t>(st.st_size) > max_bytes)
        return too_large(max_bytes);
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            text.clear();
            return os_failure(errno);
        }
        if (n == 0) return {};
        // A file that grows while it is read is held to the same limit.
        if (text.size() + static_cast<std::size_t>(n) > max_bytes) {
            text.clear();
            return too_large(max_bytes);
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
}

FileStream open_regular_file_for_append(const std::string& path, FileError& error) {
    error = {};
    UniqueFd fd;
    if ((error = open_regular(path, O_WRONLY | O_APPEND | O_CREAT, 0666, fd))) return nullptr;
    FileStream f(::fdopen(fd.get(), "a"));
    if (!f) {
        error = os_failure(errno);
        return nullptr;
    }
    fd.release();
    return f;
}

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::filesystem::path find_file(const std::filesystem::path& dir, std::string_view name) {
    namespace fs = std::filesystem;
    const fs::path exact = dir / name;
    std::error_code ec;
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
    const std::string wanted = lower(name);
    std::vector<std::string> matches;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string found = it->path().filename().string();
        if (lower(found) == wanted) matches.push_back(found);
    }
    if (matches.empty()) return exact;
    return dir / *std::min_element(matches.begin(), matches.end());
}

}  // namespace host
