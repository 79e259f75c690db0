/*
 * Parses the viewer's command line with wxCmdLineParser into the window handle and host process
 * id, both required as whole base-10 ints. A failed parse, a missing option or a bad number gives
 * nothing.
 */
#include "viewer/ViewerCommandLine.h"

#include <wx/cmdline.h>

#include <charconv>

namespace vl {

std::optional<int> ParseDecimalInt(std::string_view text) {
    // Empty text is refused; from_chars also rejects a leading '+' or blank, and the end check
    // rejects trailing characters.
    if (text.empty()) return std::nullopt;
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<ViewerStartArguments> ParseViewerCommandLine(const std::vector<std::string>& args, bool showUsage) {
    // The optional positional parameter lets one extra argument through without failing the parse.
    static const wxCmdLineEntryDesc description[] = {
        {wxCMD_LINE_OPTION, "h", "windowhandle", "message window handle of plugin(internal use only)",
         wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_OPTION, "p", "processid", "process id of sketchup(internal use only)", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "dummy", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };

    // The parser reads argv[0] as the program name, so an empty list gets one. argv points into
    // storage, which must outlive the parser, and ends with a null pointer as C's argv does.
    std::vector<std::string> storage = args.empty() ? std::vector<std::string>{"VLApp"} : args;
    std::vector<char*> argv;
    for (auto& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);

    wxCmdLineParser parser(description, static_cast<int>(storage.size()), argv.data());
    if (parser.Parse(showUsage) != 0) return std::nullopt;

    wxString handleText, processText;
    if (!parser.Found("h", &handleText)) return std::nullopt;
    const auto handle = ParseDecimalInt(handleText.utf8_string());
    if (!handle) return std::nullopt;
    if (!parser.Found("p", &processText)) return std::nullopt;
    const auto process = ParseDecimalInt(processText.utf8_string());
    if (!process) return std::nullopt;
    return ViewerStartArguments{*handle, *process};
}

}  // namespace vl
