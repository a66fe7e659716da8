/*
 * Makes a uniquely named directory on construction, lets a test write, read and list files in it
 * by bare name, and deletes the whole tree on destruction.
 */
#include "host/testing/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace host::testing {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
    // mkdtemp replaces the X's in place, so the template must be a mutable string; afterwards name
    // holds the real path.
    std::string name = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(name.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + name);
    path_ = name;
}

TempDir::~TempDir() {
    // With an error_code the calls report failure without throwing, and an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    // A test may have taken its rights away to make a write fail.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, std::string_view bytes) const {
    std::ofstream f(path_ / name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + file(name));
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream f(path_ / name, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename().string());
    // directory_iterator promises no order.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace host::testing
