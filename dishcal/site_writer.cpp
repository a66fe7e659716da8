#include "dishcal/site_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/core/quoted.h"
#include "host/core/unique_fd.h"

namespace dishcal {
namespace {

host::Result<void> failure(std::string why) {
    return host::Result<void>::failure(std::move(why));
}

host::Result<void> reason(int err) {
    return failure(std::strerror(err));
}

}  // namespace

host::Result<void> write_site_file(const std::string& path, std::string_view text) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return failure(
            "not a regular file");  // a device or a FIFO is never written to, nor replaced
    const std::string temp = path + ".new";
    // Without waiting: a FIFO left at the temporary's name would hold the open until a reader
    // came.
    const std::string in_the_way = "the temporary file " + host::quoted(temp) + " is not regular";
    if (::lstat(temp.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return failure(in_the_way);
    host::UniqueFd fd(::open(
        temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
    if (!fd) return reason(errno);
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return failure(in_the_way);
    auto fail = [&temp](int err) {
        ::unlink(temp.c_str());
        return reason(err);
    };
    while (!text.empty()) {
        const ssize_t n = ::write(fd.get(), text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : EIO);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (::close(fd.release()) != 0) return fail(errno);  // NFS may report a lost write here
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
    return {};
}

}  // namespace dishcal
