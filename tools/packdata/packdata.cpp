// packdata: packs the message table and the password dialog's layout.
//
//   packdata MESSAGES.txt MAIN_DIALOG.txt PASSWORD_DIALOG.txt OUT_DIR
//
// Reads the readable sources of src/data, builds the unpacked message table
// (texts 0 to 51 in the OEM code page, NUL-terminated, then the main dialog's
// template as entry 52) and the password dialog's template, packs both as
// raw Deflate streams (no zlib or gzip framing) and writes OUT_DIR/packed_data.h
// and OUT_DIR/packed_data.cpp for the extractor, plus the unpacked and packed
// forms as .bin files for the tests.
//
// The packed bytes end up in the extractor's file ahead of its configuration
// block and the archive, so they must hold neither a complete ZIP record
// signature nor the configuration block's marker: the packer tries other
// compression settings until the stream is clean.
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int MESSAGE_TEXTS = 52;             // entries 0 to 51
constexpr int MESSAGE_ENTRIES = 53;           // and the template
constexpr size_t SIZE_MESSAGE_BLOCK = 5619;   // the loaded table's block
constexpr size_t SIZE_GUARD_BYTES = 2;        // guard bytes at the block's end
constexpr size_t SIZE_DIALOG_COPY = 1024;     // the main dialog's copy
constexpr int DEFLATE_WINDOW_BITS = -15;      // raw Deflate, 32 KB window

[[noreturn]] void Fail(const std::string &text)
{
    std::fprintf(stderr, "packdata: %s\n", text.c_str());
    std::exit(1);
}

std::string ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line cut into words; a word in double quotes keeps its blanks and has its
// escapes resolved. `key="..."` words keep the key in front of the text.
struct Word {
    std::string key;  // the part before '=' for key=value words, else empty
    std::string text; // the value
    bool quoted = false;
};

std::string Unescape(const std::string &where, const std::string &text, size_t &at)
{
    std::string out;
    for (; at < text.size() && text[at] != '"'; at++) {
        char c = text[at];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++at >= text.size())
            Fail(where + ": escape at the end of the line");
        switch (text[at]) {
        case 'n': out += '\n'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            if (at + 2 >= text.size() || !isxdigit((unsigned char)text[at + 1]) ||
                !isxdigit((unsigned char)text[at + 2]))
                Fail(where + ": \\x needs two hexadecimal digits");
            out += (char)std::stoi(text.substr(at + 1, 2), nullptr, 16);
            at += 2;
            break;
        }
        default: Fail(where + ": unknown escape \\" + std::string(1, text[at]));
        }
    }
    if (at >= text.size())
        Fail(where + ": text without its closing quote");
    at++; // the closing quote
    return out;
}

std::vector<Word> SplitLine(const std::string &where, const std::string &line)
{
    std::vector<Word> words;
    size_t at = 0;
    while (true) {
        while (at < line.size() && isspace((unsigned char)line[at]))
            at++;
        if (at >= line.size())
            break;
        Word word;
        size_t start = at;
        while (at < line.size() && !isspace((unsigned char)line[at]) && line[at] != '"' &&
               line[at] != '=')
            at++;
        if (at < line.size() && line[at] == '=') {
            word.key = line.substr(start, at - start);
            at++;
            start = at;
        }
        if (at < line.size() && line[at] == '"') {
            at++;
            word.text = Unescape(where, line, at);
            word.quoted = true;
        } else {
            while (at < line.size() && !isspace((unsigned char)line[at]))
                at++;
            word.text = line.substr(start, at - start);
        }
        words.push_back(word);
    }
    return words;
}

// The meaningful lines of a source: blank lines and # comments dropped.
std::vector<std::pair<std::string, std::string>> SourceLines(const std::string &path)
{
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        lines.push_back({path + ":" + std::to_string(number), line});
    }
    return lines;
}

long ParseNumber(const std::string &where, const std::string &text)
{
    char *end = nullptr;
    long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != 0)
        Fail(where + ": not a number: " + text);
    return value;
}

// --- Messages -------------------------------------------------------------

std::vector<std::string> ReadMessages(const std::string &path)
{
    std::vector<std::string> texts(MESSAGE_TEXTS);
    std::vector<bool> seen(MESSAGE_TEXTS);
    for (auto &[where, line] : SourceLines(path)) {
        std::vector<Word> words = SplitLine(where, line);
        if (words.size() != 3 || !words[2].quoted || !words[0].key.empty())
            Fail(where + ": expected: INDEX NAME \"TEXT\"");
        long index = ParseNumber(where, words[0].text);
        if (index < 0 || index >= MESSAGE_TEXTS)
            Fail(where + ": index out of range");
        if (seen[index])
            Fail(where + ": index given twice");
        if (words[2].text.find('\0') != std::string::npos)
            Fail(where + ": a text cannot hold a NUL");
        seen[index] = true;
        texts[index] = words[2].text;
    }
    return texts;
}

// --- Dialog templates -----------------------------------------------------

void PutWord(Bytes &out, uint32_t value)
{
    out.push_back(value & 0xFF);
    out.push_back((value >> 8) & 0xFF);
}

void PutDword(Bytes &out, uint32_t value)
{
    PutWord(out, value & 0xFFFF);
    PutWord(out, value >> 16);
}

// A text as 16-bit characters with the terminating zero. The sources are
// ASCII, so each byte widens to one character.
void PutWideText(const std::string &where, Bytes &out, const std::string &text)
{
    for (unsigned char c : text) {
        if (c >= 0x80)
            Fail(where + ": dialog texts must be ASCII");
        PutWord(out, c);
    }
    PutWord(out, 0);
}

void AlignToDword(Bytes &out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// The predefined classes and their atoms; any other class is stored by name.
const std::map<std::string, uint16_t> CLASS_ATOMS = {
    {"button", 0x0080}, {"edit", 0x0081}, {"static", 0x0082},
};

struct DialogSource {
    std::map<std::string, Word> header;
    std::vector<std::vector<Word>> items;
    std::vector<std::string> itemPlaces;
    std::string headerPlace;
};

std::string HeaderValue(const DialogSource &dialog, const std::string &key)
{
    auto found = dialog.header.find(key);
    if (found == dialog.header.end())
        Fail(dialog.headerPlace + ": the dialog line needs " + key + "=");
    return found->second.text;
}

Bytes BuildTemplate(const std::string &path)
{
    DialogSource dialog;
    for (auto &[where, line] : SourceLines(path)) {
        std::vector<Word> words = SplitLine(where, line);
        if (words[0].text == "dialog" && words[0].key.empty()) {
            dialog.headerPlace = where;
            for (size_t i = 1; i < words.size(); i++) {
                if (words[i].key.empty())
                    Fail(where + ": expected key=value");
                dialog.header[words[i].key] = words[i];
            }
        } else if (words[0].text == "item" && words[0].key.empty()) {
            if (words.size() != 9 || !words[8].quoted)
                Fail(where + ": expected: item ID CLASS STYLE X Y CX CY \"TEXT\"");
            dialog.items.push_back(words);
            dialog.itemPlaces.push_back(where);
        } else {
            Fail(where + ": expected a dialog or an item line");
        }
    }
    if (dialog.headerPlace.empty())
        Fail(path + ": no dialog line");

    const std::string &where = dialog.headerPlace;
    Bytes out;
    PutDword(out, ParseNumber(where, HeaderValue(dialog, "style")));
    PutDword(out, 0); // extended style
    PutWord(out, dialog.items.size());
    for (const char *key : {"x", "y", "cx", "cy"})
        PutWord(out, ParseNumber(where, HeaderValue(dialog, key)));
    PutWord(out, 0); // no menu
    PutWord(out, 0); // the standard dialog class
    PutWideText(where, out, HeaderValue(dialog, "title"));
    PutWord(out, ParseNumber(where, HeaderValue(dialog, "font")));
    PutWideText(where, out, HeaderValue(dialog, "face"));

    for (size_t i = 0; i < dialog.items.size(); i++) {
        const std::vector<Word> &w = dialog.items[i];
        const std::string &place = dialog.itemPlaces[i];
        AlignToDword(out);
        PutDword(out, ParseNumber(place, w[3].text)); // style
        PutDword(out, 0);                             // extended style
        for (int field = 4; field <= 7; field++)      // x, y, cx, cy
            PutWord(out, ParseNumber(place, w[field].text));
        PutWord(out, ParseNumber(place, w[1].text));  // id
        auto atom = CLASS_ATOMS.find(w[2].text);
        if (atom != CLASS_ATOMS.end()) {
            PutWord(out, 0xFFFF);
            PutWord(out, atom->second);
        } else {
            PutWideText(place, out, w[2].text);
        }
        PutWideText(place, out, w[8].text);
        PutWord(out, 0); // no creation data
    }

    auto size = dialog.header.find("size");
    if (size != dialog.header.end()) {
        size_t wanted = ParseNumber(where, size->second.text);
        if (out.size() > wanted)
            Fail(where + ": the template is " + std::to_string(out.size()) +
                 " bytes, more than size=" + std::to_string(wanted));
        out.resize(wanted, 0);
    }
    return out;
}

// --- Packing --------------------------------------------------------------

bool Contains(const Bytes &data, const Bytes &pattern)
{
    if (data.size() < pattern.size())
        return false;
    for (size_t i = 0; i + pattern.size() <= data.size(); i++)
        if (std::equal(pattern.begin(), pattern.end(), data.begin() + i))
            return true;
    return false;
}

// Byte runs that the packed data must not hold: the five record signatures
// and the configuration block's marker.
const std::vector<Bytes> FORBIDDEN = {
    {'P', 'K', 3, 4}, {'P', 'K', 1, 2}, {'P', 'K', 5, 6}, {'P', 'K', '0', '0'},
    {'P', 'K', 7, 8}, {'K', 'T', 'Q', 1, 's', 'f', 'x', 2},
};

bool IsClean(const Bytes &data)
{
    for (const Bytes &pattern : FORBIDDEN)
        if (Contains(data, pattern))
            return false;
    return true;
}

Bytes Deflate(const Bytes &input, int level, int strategy)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, DEFLATE_WINDOW_BITS, 9, strategy) != Z_OK)
        Fail("deflateInit2 failed");
    Bytes out(deflateBound(&stream, input.size()) + 16);
    stream.next_in = const_cast<Bytes::value_type *>(input.data());
    stream.avail_in = input.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        Fail("deflate did not finish");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes Inflate(const Bytes &packed)
{
    z_stream stream{};
    if (inflateInit2(&stream, DEFLATE_WINDOW_BITS) != Z_OK)
        Fail("inflateInit2 failed");
    Bytes out(SIZE_MESSAGE_BLOCK * 4);
    stream.next_in = const_cast<Bytes::value_type *>(packed.data());
    stream.avail_in = packed.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END)
        Fail("the packed stream does not inflate");
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

// The smallest clean stream among the settings tried, checked by inflating.
Bytes Pack(const std::string &what, const Bytes &input)
{
    Bytes best;
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_FIXED, Z_HUFFMAN_ONLY})
        for (int level = 9; level >= 1; level--) {
            Bytes packed = Deflate(input, level, strategy);
            if (IsClean(packed) && (best.empty() || packed.size() < best.size()))
                best = packed;
        }
    if (best.empty())
        Fail(what + ": every packed form holds a signature or the block marker");
    if (Inflate(best) != input)
        Fail(what + ": the packed stream inflates to different bytes");
    return best;
}

// --- Output ---------------------------------------------------------------

void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        Fail("cannot write " + path);
}

void WriteBinary(const std::string &path, const Bytes &data)
{
    WriteFile(path, std::string(data.begin(), data.end()));
}

std::string ByteArray(const Bytes &data)
{
    std::ostringstream out;
    for (size_t i = 0; i < data.size(); i++) {
        if (i % 12 == 0)
            out << "\n   ";
        char cell[8];
        std::snprintf(cell, sizeof cell, " 0x%02x,", data[i]);
        out << cell;
    }
    return out.str();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: packdata MESSAGES MAIN_DIALOG PASSWORD_DIALOG OUT_DIR\n");
        return 2;
    }
    std::vector<std::string> texts = ReadMessages(argv[1]);
    Bytes mainDialog = BuildTemplate(argv[2]);
    Bytes passwordDialog = BuildTemplate(argv[3]);
    std::string outDir = argv[4];

    Bytes table;
    std::vector<uint32_t> offsets;
    for (const std::string &text : texts) {
        offsets.push_back(table.size());
        table.insert(table.end(), text.begin(), text.end());
        table.push_back(0);
    }
    size_t textLength = table.size();
    offsets.push_back(textLength); // entry 52, the template
    table.insert(table.end(), mainDialog.begin(), mainDialog.end());

    // The loaded table must stay clear of the guard bytes, and the 1024-byte
    // copy taken from entry 52 must stay inside the block.
    if (table.size() > SIZE_MESSAGE_BLOCK - SIZE_GUARD_BYTES)
        Fail("the message table is " + std::to_string(table.size()) + " bytes, too long");
    if (mainDialog.size() > SIZE_DIALOG_COPY)
        Fail("the main dialog's template is longer than its copy");
    if (textLength > SIZE_MESSAGE_BLOCK - SIZE_DIALOG_COPY)
        Fail("the texts are too long for the template's copy");

    Bytes packedTable = Pack("message table", table);
    Bytes packedPassword = Pack("password dialog", passwordDialog);

    std::ostringstream header;
    header << "// Generated by packdata from src/data; do not edit.\n"
              "#ifndef OMBRIX_PACKED_DATA_H\n#define OMBRIX_PACKED_DATA_H\n\n"
              "#include <windows.h>\n\n"
              "enum {\n"
           << "    SIZE_PACKED_MESSAGE_TABLE = " << packedTable.size() << ",\n"
           << "    SIZE_MESSAGE_TABLE = " << table.size() << ", // unpacked\n"
           << "    SIZE_MESSAGE_TEXT = " << textLength << ", // MessageTextLength\n"
           << "    SIZE_PACKED_PASSWORD_DIALOG = " << packedPassword.size() << ",\n"
           << "    SIZE_PASSWORD_TEMPLATE = " << passwordDialog.size() << ", // unpacked\n"
           << "    SIZE_MESSAGE_OFFSETS = " << MESSAGE_ENTRIES << ",\n"
              "};\n\n"
              "// The message table as one raw Deflate stream.\n"
              "extern const BYTE PackedMessageTable[SIZE_PACKED_MESSAGE_TABLE];\n"
              "// Where each entry starts in the unpacked table; the last one, the\n"
              "// template's, is also the length of the texts.\n"
              "extern const DWORD MessageOffsets[SIZE_MESSAGE_OFFSETS];\n"
              "// The password dialog's template as one raw Deflate stream.\n"
              "extern const BYTE PackedPasswordDialog[SIZE_PACKED_PASSWORD_DIALOG];\n\n"
              "#endif\n";

    std::ostringstream source;
    source << "// Generated by packdata from src/data; do not edit.\n"
              "#include \"packed_data.h\"\n\n"
              "const BYTE PackedMessageTable[SIZE_PACKED_MESSAGE_TABLE] = {"
           << ByteArray(packedTable) << "\n};\n\n"
           << "const DWORD MessageOffsets[SIZE_MESSAGE_OFFSETS] = {";
    for (size_t i = 0; i < offsets.size(); i++)
        source << (i % 8 == 0 ? "\n   " : "") << " " << offsets[i] << ",";
    source << "\n};\n\n"
              "const BYTE PackedPasswordDialog[SIZE_PACKED_PASSWORD_DIALOG] = {"
           << ByteArray(packedPassword) << "\n};\n";

    WriteFile(outDir + "/packed_data.h", header.str());
    WriteFile(outDir + "/packed_data.cpp", source.str());
    WriteBinary(outDir + "/message_table.bin", table);
    WriteBinary(outDir + "/message_table.deflate", packedTable);
    WriteBinary(outDir + "/password_dialog.bin", passwordDialog);
    WriteBinary(outDir + "/password_dialog.deflate", packedPassword);
    return 0;
}
