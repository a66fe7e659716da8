#pragma once
// Standard output that tells when what was written to it is lost: `dishcal > /dev/full`, a
// closed descriptor, a full disk. While a StandardOutput exists, std::cout writes through a
// buffer of its own that keeps the system's reason for the first failed write.
#include <streambuf>

#include "host/core/regular_file.h"

namespace host {

class StandardOutput {
  public:
    StandardOutput();
    ~StandardOutput();  // std::cout gets its own buffer back (finish first: this loses nothing)
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // Writes out what is buffered (std::cout's and stdio's) and tells whether anything written
    // since the start was lost. A descriptor that was closed from the start and never written
    // to is no failure.
    FileError finish();

  private:
    class Buffer final : public std::streambuf {
      public:
        Buffer();
        int error() const { return error_; }

      protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

      private:
        bool drain();
        char bytes_[4096];
        int error_ = 0;
    };

    Buffer buffer_;
    std::streambuf* previous_;
};

}  // namespace host
