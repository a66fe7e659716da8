#include "host/core/command_line.h"

#include <charconv>
#include <vector>

#include "host/core/quoted.h"
#include "host/core/version.h"

namespace host {
namespace {

std::optional<int> whole_number(std::string_view s, int lo, int hi) {
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return static_cast<int>(v);
}

// Every value an option was given, in order, so that each is checked and the last one counts.
// A value may be left out (an empty one), so that its absence is reported by this option's
// name rather than as a stray argument.
CLI::Option* valued(CLI::App& app, const std::string& name,
                    std::function<void(const std::string&)> take) {
    return app
        .add_option(
            name,
            [take = std::move(take)](const CLI::results_t& values) {
                for (const std::string& v : values) take(v);
                return true;
            },
            "")
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

}  // namespace

CommandLine::CommandLine(std::string program, std::string help_text, const std::string& help_names)
    : program_(std::move(program)), help_text_(std::move(help_text)), app_("", program_) {
    app_.set_help_flag();  // the program's own text stands in for CLI11's
    app_.allow_extras();   // reported here, by the first of them
    app_.add_flag(help_names, help_)->disable_flag_override();
    app_.add_flag("--version", version_)->disable_flag_override();
}

CLI::Option* CommandLine::flag(const std::string& name, bool& target) {
    has_options_ = true;
    return app_.add_flag(name, target)->disable_flag_override();
}

CLI::Option* CommandLine::number(const std::string& name, int& target, int lo, int hi) {
    has_options_ = true;
    return valued(app_, name, [name, &target, lo, hi](const std::string& v) {
        if (v.empty()) throw CLI::ValidationError(name + " needs a value");
        const auto n = whole_number(v, lo, hi);
        if (!n)
            throw CLI::ValidationError(name + ": " + host::quoted(v) + " is not a number from " +
                                       std::to_string(lo) + " to " + std::to_string(hi));
        target = *n;
    });
}

CLI::Option* CommandLine::text(const std::string& name, std::string& target) {
    has_options_ = true;
    return valued(app_, name, [name, &target](const std::string& v) {
        if (v.empty()) throw CLI::ValidationError(name + " needs a value");
        target = v;
    });
}

std::optional<int> CommandLine::parse(std::span<const std::string_view> args, std::ostream& out,
                                      std::ostream& err) {
    std::string reason;
    if (!has_options_ && args.size() > 1) {
        reason = "more than one argument";  // --help and --version stand alone
    } else {
        std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
        try {
            app_.parse(reversed);
            if (!app_.remaining().empty())
                reason = "unknown argument " + host::quoted(app_.remaining().front()) +
                         " (--help lists them)";
        } catch (const CLI::ParseError& e) {
            reason = refusal(args, e);
        }
    }
    if (!reason.empty()) {
        if (has_options_)
            err << program_ << ": " << reason << "\nTry \"" << program_ << " --help\".\n";
        else
            err << program_ << ": takes no arguments (try --help)\n";
        return exit_usage;
    }
    if (help_) {
        out << help_text_;
        return 0;
    }
    if (version_) {
        out << program_ << " (mx8k) " << version << "\n";
        return 0;
    }
    return std::nullopt;
}

std::string CommandLine::refusal(std::span<const std::string_view> args,
                                 const CLI::ParseError& e) const {
    // CLI11 tells a flag given a value (--name=value) by the flag's bare name: name it as typed.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        for (std::string_view arg : args) {
            const auto eq = arg.find('=');
            if (!arg.starts_with("--") || eq == std::string_view::npos) continue;
            const std::string name(arg.substr(0, eq));
            const CLI::Option* option = app_.get_option_no_throw(name);
            if (option && option->get_expected_max() == 0) return name + " takes no value";
        }
    }
    return e.what();  // a value refused by an option's own check says all there is to say
}

}  // namespace host
