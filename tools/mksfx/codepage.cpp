// mksfx: entry names in the Windows ANSI code page, and the option that
// chooses it.
//
// The extractor hands every name to Windows as it stands, as bytes of the
// ANSI code page. A name written as UTF-8 (every name of a folder on this
// system; a ZIP entry's, see zipreader.cpp) is therefore converted to
// that code page here, with glibc's iconv, and a name that the code page
// cannot spell is refused rather than spelt wrongly, as is one whose bytes
// the extractor would split at the wrong place.
#include <iconv.h>

#include <algorithm>

#include "options.h"
#include "zip.h"

namespace {

// An open conversion from UTF-8 to the code page, closed on leaving scope.
class Converter {
public:
    explicit Converter(const std::string &target)
        : handle_(iconv_open(target.c_str(), "UTF-8")) {}
    ~Converter()
    {
        if (handle_ != (iconv_t)-1)
            iconv_close(handle_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool IsOpen() const { return handle_ != (iconv_t)-1; }

    // The whole of `text` converted, or false when one of its characters
    // is not valid UTF-8 or has no form in the target.
    bool Convert(const std::string &text, std::string &out)
    {
        std::string input = text;
        out.assign(text.size() * 4 + 4, '\0'); // ample: no target takes 4 bytes a byte
        char *in = input.data();
        size_t inLeft = input.size();
        char *next = out.data();
        size_t outLeft = out.size();
        if (iconv(handle_, &in, &inLeft, &next, &outLeft) == (size_t)-1 ||
            iconv(handle_, nullptr, nullptr, &next, &outLeft) == (size_t)-1)
            return false;
        out.resize(out.size() - outLeft);
        return true;
    }

private:
    iconv_t handle_;
};

std::string IconvName(uint32_t codePage) { return "CP" + std::to_string(codePage); }

// The bytes of `name` that the extractor splits a path at. A double-byte
// code page (932, 936, 949, 950) may put them in a character's second byte.
size_t Separators(const std::string &name)
{
    return std::count(name.begin(), name.end(), '/') + std::count(name.begin(), name.end(), '\\');
}

} // namespace

std::string EntryLabel(const std::string &archive, const std::string &name)
{
    enum : unsigned char { FIRST_PRINTABLE = 0x20, DELETE = 0x7F };
    static const char HEX_DIGITS[] = "0123456789ABCDEF";
    std::string shown;
    for (char c : name) {
        unsigned char byte = c;
        if (byte < FIRST_PRINTABLE || byte == DELETE) {
            shown += "\\x";
            shown += HEX_DIGITS[byte >> 4];
            shown += HEX_DIGITS[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return archive + ": entry \"" + shown + "\"";
}

bool IsUtf8(const std::string &text)
{
    std::string ignored;
    return Converter("UTF-32LE").Convert(text, ignored);
}

std::string AnsiName(const std::string &utf8, uint32_t codePage, const std::string &archive)
{
    std::string ansi;
    std::string entry = EntryLabel(archive, utf8);
    Converter toCodePage(IconvName(codePage));
    if (toCodePage.IsOpen() && toCodePage.Convert(utf8, ansi)) {
        if (Separators(ansi) != Separators(utf8))
            throw BuildError(entry + " has a name that code page " + std::to_string(codePage) +
                             " writes with the byte of '\\' or '/' inside a character, which "
                             "the extractor takes for a folder separator");
        return ansi;
    }
    if (!IsUtf8(utf8))
        throw BuildError(entry + " has a name that is not valid UTF-8");
    throw BuildError(entry + " has a name that code page " + std::to_string(codePage) +
                     " cannot hold");
}

static OptionRegistration CodePageOptions({
    {"--codepage", "N", "Windows code page for UTF-8 names (default 1252)",
     [](BuildRequest &r, const std::string &v) {
         uint32_t codePage = ParseUnsigned("--codepage", v);
         if (!Converter(IconvName(codePage)).IsOpen())
             throw BuildError("--codepage: code page " + v + " is not known here");
         r.codePage = codePage;
     }},
});
