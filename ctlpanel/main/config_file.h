#pragma once
// The panel's files in its working directory: finding them whatever the case of their names,
// reading them whole, and the configuration file mx8kcfg.tab, which is read into the link
// settings and written back in one piece.
//
// The configuration is one line of DOS text: the configured flag as a number, then the port,
// the data rate, the device address and the jog duration, each in double quotes, separated by
// commas, ended by CR LF:  -1,"1","2400","50","0500"
#include <filesystem>
#include <string>
#include <string_view>

#include "ctlpanel/link/panel_error.h"
#include "ctlpanel/link/panel_settings.h"
#include "host/core/regular_file.h"

namespace panel {

inline constexpr std::string_view config_file_name = "mx8kcfg.tab";
inline constexpr std::string_view message_file_name = "Message.txt";
inline constexpr int config_values = 5;

// More error numbers of the panel, for its files.
namespace error_number {
inline constexpr int disk_full = 61;
inline constexpr int file_access = 75;  // any other failure of a file
}  // namespace error_number

// The panel's files are found whatever the case of their names.
using host::find_file;

// The whole content of a regular file of at most 1 MiB, read without ever waiting on it (a
// FIFO, a device or a larger file is refused). Throws PanelError (53 no such file, 70
// permission, 75 other) whose reason reads "cannot read NAME in DIR: the reason".
std::string read_whole_file(const std::filesystem::path& path);

// The configuration held in a file's text. Throws PanelError 62 ("NAME in DIR holds 3
// values, 5 are needed") when it holds fewer than five values; `path` only names the file.
PanelConfig parse_config(std::string_view text, const std::filesystem::path& path);
// The file's bytes for a configuration.
std::string format_config(const PanelConfig& config);

// Replaces the file with these bytes in one step: a temporary file in the same directory is
// written, flushed to the disk and renamed over the old one, keeping the old file's permission
// bits. A file the user may not write is not replaced. On failure the old file is as it was
// and PanelError is thrown: 70 permission denied or a read-only file system, 61 disk full, 75
// any other failure, with a reason naming the file, its directory and the system's reason.
void replace_file(const std::filesystem::path& path, std::string_view bytes);

// Removes what replacements of the file left behind when the program was killed between
// writing the temporary and renaming it: the plain files of this user named as replace_file
// names its temporaries (".mx8kcfg.tab.Ab12Cd"), in the directory the file is replaced in.
// Nothing else is touched; failures are let be.
void remove_leftover_temporaries(const std::filesystem::path& path);

// "mx8kcfg.tab in /home/op/station"
std::string file_in_dir(const std::filesystem::path& path);

}  // namespace panel
