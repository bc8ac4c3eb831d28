// mksfx: the option registry, and the options of the basic single-file build.
#include "options.h"

#include <cerrno>
#include <cstdlib>

static std::vector<OptionEntry> &Registry()
{
    static std::vector<OptionEntry> options;
    return options;
}

OptionRegistration::OptionRegistration(std::vector<OptionEntry> options)
{
    for (OptionEntry &option : options)
        Registry().push_back(std::move(option));
}

const std::vector<OptionEntry> &RegisteredOptions()
{
    return Registry();
}

uint32_t ParseUnsigned(const std::string &option, const std::string &text, int base)
{
    char *end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), &end, base);
    if (text.empty() || *end != 0 || errno != 0 || value > 0xFFFFFFFFull || text[0] == '-')
        throw BuildError(option + ": not a 32-bit number: '" + text + "'");
    return static_cast<uint32_t>(value);
}

static void SetFlag(BuildRequest &request, uint32_t flag) { request.optionFlags |= flag; }

static void SetString(BuildRequest &request, HeaderString which, const std::string &value)
{
    request.headerStrings[which] = value;
}

static OptionRegistration BasicOptions({
    {"--auto", "", "unzip at once, without waiting for the Unzip button",
     [](BuildRequest &r, const std::string &) { SetFlag(r, OPT_AUTO_MODE); }},
    {"--overwrite", "", "tick \"Overwrite files without prompting\" at start",
     [](BuildRequest &r, const std::string &) { SetFlag(r, OPT_OVERWRITE_WITHOUT_PROMPT); }},
    {"--flags", "HEX", "add these option bits (hexadecimal) to the configuration block",
     [](BuildRequest &r, const std::string &v) { SetFlag(r, ParseUnsigned("--flags", v, 16)); }},
    {"--folder", "TEXT", "default destination folder (\".\" = the file's own folder; <= 260)",
     [](BuildRequest &r, const std::string &v) { SetString(r, HS_FOLDER, v); }},
    {"--reserved", "TEXT", "the reserved second header string (<= 103)",
     [](BuildRequest &r, const std::string &v) { SetString(r, HS_RESERVED, v); }},
    {"--prompt", "TEXT", "text of a prompt shown at start (<= 513)",
     [](BuildRequest &r, const std::string &v) { SetString(r, HS_PROMPT, v); }},
    {"--prompt-buttons", "KIND", "buttons of the prompt: ok (default), yesno or okcancel",
     [](BuildRequest &r, const std::string &v) {
         if (v == "yesno")
             SetFlag(r, OPT_PROMPT_TWO_BUTTONS);
         else if (v == "okcancel")
             SetFlag(r, OPT_PROMPT_TWO_BUTTONS | OPT_PROMPT_OK_CANCEL);
         else if (v != "ok")
             throw BuildError("--prompt-buttons: expected ok, yesno or okcancel");
     }},
    {"--caption", "TEXT", "caption of the start-up prompt (<= 64); sets the custom-caption bit",
     [](BuildRequest &r, const std::string &v) {
         SetString(r, HS_CAPTION, v);
         SetFlag(r, OPT_CUSTOM_CAPTION);
     }},
    {"--dialog-caption", "", "caption the main dialog with --caption (or \"Setup\")",
     [](BuildRequest &r, const std::string &) { SetFlag(r, OPT_DIALOG_CAPTION); }},
    {"--info", "TEXT", "text shown for the -info command-line switch (<= 511)",
     [](BuildRequest &r, const std::string &v) { SetString(r, HS_INFO, v); }},
    {"--empty-header-strings", "", "write a header-string block even when every string is empty",
     [](BuildRequest &r, const std::string &) { r.emptyHeaderStrings = true; }},
    {"--header-block", "FILE", "(tests) take the header-string block from FILE, unchecked",
     [](BuildRequest &r, const std::string &v) { r.headerBlockFile = v; }},
    {"--no-crc", "", "store StubCrc 0: the extractor does not check its own file",
     [](BuildRequest &r, const std::string &) { r.withCrc = false; }},
    {"--crc-after-headers", "", "start the CRC range at the section table (PE headers may change)",
     [](BuildRequest &r, const std::string &) { SetFlag(r, OPT_CRC_AFTER_HEADERS); }},
    {"--stub", "FILE", "the extractor to use (default: sfx.exe beside mksfx)",
     [](BuildRequest &r, const std::string &v) { r.stubPath = v; }},
    {"--built-marker", "N", "(tests) store N as BuiltMarker (0 = unfinished file)",
     [](BuildRequest &r, const std::string &v) {
         uint32_t value = ParseUnsigned("--built-marker", v);
         if (value > 0xFFFF)
             throw BuildError("--built-marker: more than 16 bits");
         r.builtMarker = value;
     }},
    {"--entry-point", "HEX", "(tests) store HEX as ExpectedEntryPoint",
     [](BuildRequest &r, const std::string &v) { r.entryPoint = ParseUnsigned("--entry-point", v, 16); }},
    {"--end-record-offset", "N", "(tests) store N as EndRecordOffset (0 = not verified)",
     [](BuildRequest &r, const std::string &v) {
         r.endRecordOffset = ParseUnsigned("--end-record-offset", v);
     }},
    {"--total-size", "N", "(tests) store N as TotalUncompressedSize",
     [](BuildRequest &r, const std::string &v) { r.totalSize = ParseUnsigned("--total-size", v); }},
    {"--prime", "", "(build) mksfx --prime FILE: store FILE's entry point in its own block",
     [](BuildRequest &r, const std::string &) { r.primeOnly = true; }},
    {"--stub-crc", "HEX", "(tests) store HEX as StubCrc instead of the computed CRC",
     [](BuildRequest &r, const std::string &v) { r.stubCrc = ParseUnsigned("--stub-crc", v, 16); }},
});
