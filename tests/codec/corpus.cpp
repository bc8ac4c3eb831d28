// Kinds of data for round trips and benchmarks.
#include "corpus.h"

#include <zlib.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace corpus {

namespace {

struct Random {
    uint64_t State;
    explicit Random(uint32_t seed) : State(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next()
    {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return (uint32_t)(State >> 16);
    }
    uint32_t Below(uint32_t bound) { return Next() % bound; }
};

const char *const Words[] = {
    "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be",
    "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have",
    "an", "had", "they", "you", "were", "their", "one", "all", "we", "can", "her", "has",
    "there", "been", "if", "more", "when", "will", "would", "who", "so", "no", "archive",
    "extract", "window", "folder", "message", "compressed", "destination", "progress",
    "between", "government", "remarkable", "understanding", "throughout", "nevertheless",
};
const char *const Identifiers[] = {
    "State", "WindowFill", "count", "buffer", "index", "result", "entry", "table", "length",
    "distance", "DrainWindow", "OutputCursor", "bits", "value", "next", "handle", "size",
};
const char *const Keywords[] = {"if", "while", "for", "return", "int", "DWORD", "static",
                                "const", "else", "break"};

template <size_t N> const char *Pick(Random &random, const char *const (&list)[N])
{
    return list[random.Below(N)];
}

void Append(Bytes &out, const char *text)
{
    while (*text != 0 && out.size() < out.capacity())
        out.push_back((uint8_t)*text++);
}

} // namespace

Bytes Text(size_t size, uint32_t seed)
{
    Random random(seed);
    Bytes out;
    out.reserve(size);
    size_t lineLength = 0;
    while (out.size() < size) {
        Append(out, Pick(random, Words));
        lineLength++;
        uint32_t mark = random.Below(20);
        Append(out, mark == 0 ? ". " : mark == 1 ? ", " : " ");
        if (lineLength > 10 + random.Below(4)) {
            Append(out, "\n");
            lineLength = 0;
        }
    }
    out.resize(size);
    return out;
}

Bytes SourceCode(size_t size, uint32_t seed)
{
    Random random(seed);
    Bytes out;
    out.reserve(size);
    int depth = 0;
    while (out.size() < size) {
        for (int indent = 0; indent < depth; indent++)
            Append(out, "    ");
        switch (random.Below(6)) {
        case 0:
            Append(out, Pick(random, Keywords));
            Append(out, " (");
            Append(out, Pick(random, Identifiers));
            Append(out, " != 0) {\n");
            depth = depth < 6 ? depth + 1 : depth;
            break;
        case 1:
            if (depth > 0) {
                depth--;
                Append(out, "}\n");
                break;
            }
            [[fallthrough]];
        default: {
            Append(out, Pick(random, Identifiers));
            Append(out, " = ");
            Append(out, Pick(random, Identifiers));
            char number[16];
            std::snprintf(number, sizeof number, " + %u;", random.Below(4096));
            Append(out, number);
            Append(out, random.Below(4) == 0 ? " // keep the window's position\n" : "\n");
        }
        }
    }
    out.resize(size);
    return out;
}

Bytes Binary(size_t size)
{
#ifdef _WIN32
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
#else
    const char *path = "/proc/self/exe";
#endif
    Bytes program;
    if (FILE *file = std::fopen(path, "rb")) {
        uint8_t buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            program.insert(program.end(), buffer, buffer + got);
        std::fclose(file);
    }
    if (program.empty())
        program = Noise(4096, 1);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        size_t piece = std::min(program.size(), size - out.size());
        out.insert(out.end(), program.begin(), program.begin() + (long)piece);
    }
    return out;
}

Bytes Noise(size_t size, uint32_t seed)
{
    Random random(seed);
    Bytes out(size);
    for (uint8_t &byte : out)
        byte = (uint8_t)random.Next();
    return out;
}

Bytes Runs(size_t size, uint32_t seed)
{
    Random random(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        uint8_t value = (uint8_t)"\0\0 AZ\xff"[random.Below(6)];
        size_t run = 1 + random.Below(random.Below(8) == 0 ? 2000 : 40);
        while (run-- > 0 && out.size() < size)
            out.push_back(value);
    }
    return out;
}

std::vector<Kind> Kinds()
{
    return {
        {"text", Text},
        {"source", SourceCode},
        {"binary", [](size_t size, uint32_t) { return Binary(size); }},
        {"noise", Noise},
        {"runs", Runs},
    };
}

Bytes Compress(const Bytes &data, int level, int strategy)
{
    z_stream stream = {};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy);
    Bytes out(deflateBound(&stream, data.size()) + 16);
    stream.next_in = const_cast<uint8_t *>(data.data());
    stream.avail_in = (uInt)data.size();
    stream.next_out = out.data();
    stream.avail_out = (uInt)out.size();
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

bool ZlibInflate(const uint8_t *input, size_t size, size_t limit, Bytes &out)
{
    z_stream stream = {};
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    out.assign(limit + 1, 0);
    stream.next_in = const_cast<uint8_t *>(input);
    stream.avail_in = (uInt)size;
    stream.next_out = out.data();
    stream.avail_out = (uInt)out.size();
    int result = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END && out.size() <= limit;
}

} // namespace corpus
