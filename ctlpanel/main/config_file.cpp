#include "ctlpanel/main/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

#include "ctlpanel/screen/screen.h"
#include "host/core/regular_file.h"
#include "host/core/unique_fd.h"
#include "session/link_config.h"

namespace panel {
namespace fs = std::filesystem;

namespace {

// Files the panel reads are a line or a few; more than this is not one of them.
constexpr std::size_t max_file_bytes = host::default_read_limit;

int read_error_number(host::FileFault fault) {
    switch (fault) {
        case host::FileFault::not_found:
            return error_number::file_not_found;
        case host::FileFault::permission:
            return error_number::permission_denied;
        default:
            return error_number::file_access;
    }
}

int write_error_number(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
        case EROFS:
            return error_number::permission_denied;
        case ENOSPC:
        case EDQUOT:
            return error_number::disk_full;
        default:
            return error_number::file_access;
    }
}

[[noreturn]] void fail_write(const fs::path& path, int err) {
    throw PanelError(write_error_number(err),
                     "cannot write " + file_in_dir(path) + ": " + std::strerror(err));
}

// Closes fd now; returns the errno of a failed close (a write the disk did not take), or 0.
int close_now(host::UniqueFd& fd) {
    return ::close(fd.release()) == 0 ? 0 : errno;
}

// The temporary file of a replacement, removed unless it was renamed into place.
class TempFile {
  public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() {
        if (!kept_) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

  private:
    std::string path_;
    bool kept_ = false;
};

mode_t current_umask() {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// Writes everything; returns 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace

std::string file_in_dir(const fs::path& path) {
    std::error_code ec;
    fs::path dir = fs::absolute(path, ec).parent_path();
    if (ec) dir = path.parent_path();
    return path.filename().string() + " in " + dir.string();
}

std::string read_whole_file(const fs::path& path) {
    std::string text;
    if (const host::FileError e = host::read_regular_file(path.string(), max_file_bytes, text))
        throw PanelError(read_error_number(e.fault),
                         "cannot read " + file_in_dir(path) + ": " + e.reason());
    return text;
}

PanelConfig parse_config(std::string_view text, const fs::path& path) {
    const std::vector<std::string> values = session::read_link_values(text);
    if (values.size() < static_cast<std::size_t>(config_values)) {
        const std::size_t i = values.size();
        throw PanelError(error_number::past_end_of_file,
                         file_in_dir(path) + " holds " + std::to_string(i) + " value" +
                             (i == 1 ? "" : "s") + ", " + std::to_string(config_values) +
                             " are needed");
    }
    PanelConfig c;
    const double flag = std::round(numeric_value(values[0]));
    c.configured = static_cast<int>(std::clamp(flag, -32768.0, 32767.0));
    c.port = values[1];
    c.data_rate = values[2];
    c.device_address = values[3];
    c.jog_duration = values[4];
    return c;
}

std::string format_config(const PanelConfig& c) {
    auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
    return std::to_string(c.configured) + "," + quoted(c.port) + "," + quoted(c.data_rate) + "," +
           quoted(c.device_address) + "," + quoted(c.jog_duration) + "\r\n";
}

namespace {

// The file a replacement writes: through a symbolic link the file it names, and the link stays.
fs::path replacement_target(const fs::path& path) {
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        const fs::path real = fs::canonical(path, ec);
        if (!ec) return real;
    }
    return path;
}

fs::path directory_of(const fs::path& target) {
    fs::path dir = target.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// The temporary of a replacement of `target`: ".NAME.XXXXXX" beside it, mkstemp's six
// letters and digits in place of the X.
std::string temporary_pattern(const fs::path& target) {
    return "." + target.filename().string() + ".XXXXXX";
}

bool is_temporary_of(const std::string& name, const std::string& pattern) {
    const std::size_t stem = pattern.size() - 6;
    if (name.size() != pattern.size() || name.compare(0, stem, pattern, 0, stem) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

}  // namespace

void remove_leftover_temporaries(const fs::path& path) {
    const fs::path target = replacement_target(path);
    const fs::path dir = directory_of(target);
    const std::string pattern = temporary_pattern(target);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!is_temporary_of(name, pattern)) continue;
        // Only a plain file of our own: never what a link points at, nor another user's.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        ::unlink(it->path().c_str());
    }
}

void replace_file(const fs::path& path, std::string_view bytes) {
    const fs::path target = replacement_target(path);
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    // A file made read-only is kept as it is, though its directory would let it be replaced.
    if (existed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        fail_write(path, errno);

    const fs::path dir = directory_of(target);
    std::string name = (dir / temporary_pattern(target)).string();
    host::UniqueFd fd(::mkstemp(name.data()));
    if (!fd) fail_write(path, errno);
    TempFile temp(name);

    const mode_t mode = existed ? (old.st_mode & 07777) : (0666 & ~current_umask());
    if (::fchmod(fd.get(), mode) != 0) fail_write(path, errno);
    if (existed && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Only a privileged user can give the file back to its owner; others keep their own.
        [[maybe_unused]] const int r = ::fchown(fd.get(), old.st_uid, old.st_gid);
    }
    if (int err = write_all(fd.get(), bytes)) fail_write(path, err);
    if (::fsync(fd.get()) != 0) fail_write(path, errno);
    if (int err = close_now(fd)) fail_write(path, err);
    if (::rename(temp.path().c_str(), target.c_str()) != 0) fail_write(path, errno);
    temp.keep();

    // The rename itself reaches the disk with the directory.
    const host::UniqueFd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d) ::fsync(d.get());
}

}  // namespace panel
