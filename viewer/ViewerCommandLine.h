#pragma once
// The viewer's command line: -h<channel> -p<host process id>, both required.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

struct ViewerStartArguments {
    int windowHandle = 0;  // the message channel's descriptor
    int processId = 0;     // the host process
};

// args[0] is the program. Returns nothing when -h or -p is missing, not a decimal
// integer, or the line does not parse; showUsage prints the usage text then.
std::optional<ViewerStartArguments> ParseViewerCommandLine(const std::vector<std::string>& args, bool showUsage);

// Optional minus sign and decimal digits only, within the range of int.
std::optional<int> ParseDecimalInt(std::string_view text);

}  // namespace vl
