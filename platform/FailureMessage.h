#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The program's arguments after its name, as UTF-8: on Windows from the wide command line, so a
// name in any script reaches the program whole, not through the ANSI code page.
std::vector<std::string> programArguments(int argc, char **argv);

// Where the answer to a command-line option goes.
enum class UserOutput { Standard, Error };

// Writes the answer to a command-line option (the help, the version, an unknown option) where
// the user who typed it reads it. A Windows program of the desktop's kind has no console of its
// own: it writes to the console of the command line that started it, and to nothing when started
// from Explorer; output redirected to a file or a pipe goes there as UTF-8.
void writeToUser(UserOutput to, std::u16string_view text);

// Whether a line written to stderr can reach anyone: a Windows program started from the desktop
// has no console, and what it writes there goes nowhere.
bool hasErrorOutput();

// Shows a failure that ends the program where a user who started it from the desktop looks: a
// desktop notification on Linux, or a dialog where no notification service answers; a message
// box on Windows. Returns once it is shown (a dialog, once it is closed).
void showFailure(std::u16string_view title, std::u16string_view text);

// Records, for a developer, an exception that reached `where`, a thread of the program's own
// that ends with it while the program goes on: on Windows in the debug output
// (OutputDebugStringW), on Linux on stderr.
void logUnexpected(std::string_view where, const std::exception_ptr &error);

} // namespace platform
