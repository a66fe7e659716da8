// A scratch directory for tests and measurements, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace host::testing {

class TempDir {
  public:
    // Made under the system's temporary directory, named from `prefix`.
    explicit TempDir(std::string_view prefix = "mx8k-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    void write(const std::string& name, std::string_view bytes) const;
    std::string read(const std::string& name) const;
    // The names in the directory, sorted.
    std::vector<std::string> names() const;

  private:
    std::filesystem::path path_;
};

}  // namespace host::testing
