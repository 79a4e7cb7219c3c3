#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The command line of the project's tools, read as command-line programs read theirs: --help and
// -h print the usage, --version the version, and an unknown option, a missing operand or a
// missing option value is named and ends the tool with status 2. Every argument that begins
// with '-' is an option, so nothing is ever made under such a name ("./-x" names a file "-x").
namespace cli {

// The program's arguments after its name, as UTF-8: on Windows from the wide command line, so
// a name in any script reaches the tool whole, not through the ANSI code page.
std::vector<std::string> arguments(int argc, char **argv);

// The path a UTF-8 argument names.
std::filesystem::path pathOf(const std::string &argument);

struct Option {
    std::string name; // with its dashes, e.g. "--dump"
    bool takesValue = false;
};

struct CommandLine {
    enum class Ask { Run, Help, Version, Wrong };
    Ask ask = Ask::Run;
    // The operands, in order, and each option given with its value ("" for a flag).
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> options;
    // What was wrong, for Ask::Wrong: "unknown option '-x'", "missing FILE", ...
    std::string problem;

    std::optional<std::string> option(const std::string &name) const;
};

// Reads `args` against the tool's options and its operands' names (all required, in order). An
// option's value that begins with '-' is refused as missing.
CommandLine parse(const std::vector<std::string> &args, const std::vector<Option> &options,
                  const std::vector<std::string> &operandNames);

// Prints what `line` asks for that is not the tool's own work: the usage (to stdout for --help;
// to stderr after the problem for a wrong line) or the version. Returns the exit status, or none
// when the tool is to run.
std::optional<int> answer(const CommandLine &line, const char *tool, const char *usage,
                          const char *version);

} // namespace cli
