#pragma once
// A program's command line, read by CLI11. Every program answers --help with its own text and
// --version with the suite's version (status 0); each adds its options here, in CLI11's forms
// --name value and --name=value. A program with no options of its own refuses any other
// argument with "takes no arguments"; one with options names the argument that is wrong and
// points at --help. Either way the status is 2.
#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace host {

inline constexpr int exit_usage = 2;

class CommandLine {
  public:
    // help_names: the spellings of --help, as CLI11 writes them ("--help" or "--help,-h").
    CommandLine(std::string program, std::string help_text,
                const std::string& help_names = "--help");

    // An option that takes no value.
    CLI::Option* flag(const std::string& name, bool& target);
    // An option whose value is a whole number from lo to hi.
    CLI::Option* number(const std::string& name, int& target, int lo, int hi);
    // An option whose value is any text but an empty one.
    CLI::Option* text(const std::string& name, std::string& target);
    // The parser itself, for what the three above do not cover; an option's callback (or the
    // final callback) refuses a value by throwing CLI::ValidationError with the whole message.
    CLI::App& app() { return app_; }

    // args: after the program name. Returns the exit status when the command line is answered
    // here (help, version, a wrong argument), or nothing when the program is to run.
    std::optional<int> parse(std::span<const std::string_view> args, std::ostream& out,
                             std::ostream& err);

  private:
    std::string refusal(std::span<const std::string_view> args, const CLI::ParseError& e) const;

    std::string program_;
    std::string help_text_;
    CLI::App app_;
    bool help_ = false;
    bool version_ = false;
    bool has_options_ = false;
};

}  // namespace host
