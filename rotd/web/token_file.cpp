/*
 * Loads the shared token from a file, or makes the file with a random token when none exists.
 * load_token() tries to open the file first and creates one only when the error is "no such file",
 * so a file that cannot be opened is never replaced. An existing file must pass checks on its
 * type, mode and content before its text is used.
 */
#include "rotd/web/token_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/core/quoted.h"
#include "host/core/unique_fd.h"

namespace rotd::web {
namespace {

constexpr std::size_t token_bytes = 24;

// Draws 24 random bytes and writes them as 48 hex digits, high half first, so 0xA7 becomes "a7".
// An empty string means the system gave no random bytes.
std::string new_token() {
    unsigned char raw[token_bytes];
    std::size_t got = 0;
    while (got < sizeof raw) {
        const ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
        // A signal may interrupt the call, and fewer bytes than asked may come, so the loop goes
        // on from what it has.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string t;
    for (const unsigned char b : raw) {
        t += hex[b >> 4];
        t += hex[b & 15];
    }
    return t;
}

}  // namespace

std::string default_token_path(const std::string& site_file) {
    const std::filesystem::path dir = std::filesystem::path(site_file).parent_path();
    return (dir / "mx8krotd.token").string();
}

host::Result<std::string> load_token(const std::string& path) {
    using Loaded = host::Result<std::string>;
    const std::string name = host::quoted(path);
    // O_NOFOLLOW refuses a path whose last part is a symbolic link; that fails with another error
    // than ENOENT, so no token is made for it.
    host::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd && errno == ENOENT) {
        const std::string token = new_token();
        // O_EXCL makes the open fail if the file has appeared since the first try, rather than
        // overwrite another's token. Mode 0600 is what the check below asks for at the next start.
        host::UniqueFd out(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (token.empty() || !out) {
            return Loaded::failure("cannot make the token file " + name + ": " +
                                   std::strerror(errno));
        }
        const std::string line = token + "\n";
        if (::write(out.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return Loaded::failure("cannot write the token file " + name + ": " +
                                   std::strerror(errno));
        }
        return token;
    }
    if (!fd) {
        return Loaded::failure("cannot read the token file " + name + ": " + std::strerror(errno));
    }
    // The checks use the open descriptor, not the path, so they concern the very file that is then
    // read.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return Loaded::failure("the token file " + name + " is not a regular file");
    }
    // 077 covers all rights of group and others: 0640 is refused, 0600 and 0400 pass.
    if ((st.st_mode & 077) != 0) {
        return Loaded::failure("the token file " + name + " may be read by others (chmod 600 it)");
    }
    char buf[256];
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    std::string token(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' '))
        token.pop_back();
    // A token that fills all 256 bytes may have been cut short, so 255 characters is the most
    // accepted. A space or line end inside the text fails the loop below.
    bool printable = !token.empty() && token.size() < sizeof buf;
    for (const char c : token) printable = printable && c > 0x20 && c < 0x7F;
    if (!printable) {
        return Loaded::failure("the token file " + name +
                               " holds no token (one line of printable characters)");
    }
    return token;
}

}  // namespace rotd::web
