#include "host/core/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace host {

StandardOutput::Buffer::Buffer() {
    setp(bytes_, bytes_ + sizeof bytes_);
}

bool StandardOutput::Buffer::drain() {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    setp(bytes_, bytes_ + sizeof bytes_);
    // After a failure the rest goes nowhere: the first reason is the one to tell.
    if (error_ != 0) return false;
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

StandardOutput::Buffer::int_type StandardOutput::Buffer::overflow(int_type ch) {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

std::streamsize StandardOutput::Buffer::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        if (pptr() == epptr() && !drain()) return done;
        const std::streamsize room = epptr() - pptr();
        const std::streamsize k = std::min(room, n - done);
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(k));
        pbump(static_cast<int>(k));
        done += k;
    }
    return done;
}

int StandardOutput::Buffer::sync() {
    return drain() ? 0 : -1;
}

StandardOutput::StandardOutput() : previous_(std::cout.rdbuf(&buffer_)) {}

StandardOutput::~StandardOutput() {
    std::cout.flush();
    std::cout.rdbuf(previous_);
}

FileError StandardOutput::finish() {
    std::cout.flush();
    if (buffer_.error() != 0) return os_failure(buffer_.error());
    // What went through stdio (printf, fwrite): its error flag keeps an earlier failure, whose
    // reason may be gone by now (os_errno 0).
    errno = 0;
    const bool flush_failed = std::fflush(stdout) != 0;
    const int err = errno;
    if (flush_failed || std::ferror(stdout)) return os_failure(err);
    // Some file systems report a lost write only when the file is closed: close a copy, so that
    // the descriptor stays for whatever runs after main.
    const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0 && ::close(copy) != 0 && errno != EINTR) return os_failure(errno);
    return {};
}

}  // namespace host
