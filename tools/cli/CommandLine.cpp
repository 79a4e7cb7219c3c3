/*
 * Turns a tool's raw arguments into a checked CommandLine, then into an exit status or leave to
 * run. A tool passes the result of arguments to parse, which stops at the first problem or at a
 * request for help or the version, and hands the outcome to answer. Operands are complete only
 * when answer returns no status, so a tool should read them after that call, and use pathOf for
 * those that name files.
 */
#include "CommandLine.h"

#include <cstdio>

#ifdef _WIN32
// clang-format off
// shellapi.h needs the declarations of windows.h before it.
#include <windows.h>
#include <shellapi.h>
// clang-format on
#endif

namespace cli {

std::vector<std::string> arguments(int argc, char **argv)
{
    std::vector<std::string> args;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Index 0 is the program's name. If Windows could not split the line, the pointer is null and
    // the list stays empty.
    for (int i = 1; wide != nullptr && i < count; ++i) {
        const std::u8string text = std::filesystem::path(wide[i]).u8string();
        args.emplace_back(text.begin(), text.end());
    }
    // CommandLineToArgvW returns one block that the caller must release with LocalFree.
    LocalFree(wide);
#else
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
#endif
    return args;
}

std::filesystem::path pathOf(const std::string &argument)
{
    // The char8_t string tells std::filesystem that the bytes are UTF-8. A plain std::string would
    // be read in the system's narrow encoding on Windows.
    return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
}

// The first one wins when an option was given twice. A flag yields an empty string, which differs
// from the nullopt of an absent option.
std::optional<std::string> CommandLine::option(const std::string &name) const
{
    for (const auto &[given, value] : options)
        if (given == name)
            return value;
    return std::nullopt;
}

CommandLine parse(const std::vector<std::string> &args, const std::vector<Option> &options,
                  const std::vector<std::string> &operandNames)
{
    CommandLine line;
    const auto wrong = [&line](std::string problem) {
        line.ask = CommandLine::Ask::Wrong;
        line.problem = std::move(problem);
        return line;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // An empty argument counts as an operand, while a lone "-" goes on to be looked up as an
        // option.
        if (arg.empty() || arg[0] != '-') {
            line.operands.push_back(arg);
            continue;
        }
        // Returns at once, so what follows is not examined: "--help --bogus" prints the help, but
        // "--bogus --help" is a wrong line.
        if (arg == "--help" || arg == "-h") {
            line.ask = CommandLine::Ask::Help;
            return line;
        }
        if (arg == "--version") {
            line.ask = CommandLine::Ask::Version;
            return line;
        }
        const Option *known = nullptr;
        for (const Option &option : options)
            if (option.name == arg)
                known = &option;
        if (known == nullptr)
            return wrong("unknown option '" + arg + "'");
        if (!known->takesValue) {
            line.options.emplace_back(arg, std::string());
        } else if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
            // The increment consumes the value, so the loop does not read it again as an operand.
            line.options.emplace_back(arg, args[++i]);
        } else {
            return wrong("option '" + arg + "' needs a value that does not begin with '-'");
        }
    }
    // The count of operands found is also the index of the first missing name: with none given for
    // {"RES_DIR"}, the problem is "missing RES_DIR".
    if (line.operands.size() < operandNames.size())
        return wrong("missing " + operandNames[line.operands.size()]);
    if (line.operands.size() > operandNames.size())
        return wrong("unexpected argument '" + line.operands[operandNames.size()] + "'");
    return line;
}

std::optional<int> answer(const CommandLine &line, const char *tool, const char *usage,
                          const char *version)
{
    switch (line.ask) {
    case CommandLine::Ask::Run:
        return std::nullopt;
    case CommandLine::Ask::Help:
        std::fputs(usage, stdout);
        return 0;
    case CommandLine::Ask::Version:
        std::printf("%s %s\n", tool, version);
        return 0;
    case CommandLine::Ask::Wrong:
        break;
    }
    std::fprintf(stderr, "%s: %s\n", tool, line.problem.c_str());
    std::fputs(usage, stderr);
    return 2;
}

} // namespace cli
