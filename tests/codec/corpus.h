// Kinds of data for round trips and benchmarks, made by the test itself or
// taken from the system.
#ifndef OMBRIX_TESTS_CODEC_CORPUS_H
#define OMBRIX_TESTS_CODEC_CORPUS_H

#include <cstdint>
#include <string>
#include <vector>

namespace corpus {

using Bytes = std::vector<uint8_t>;

// English-like text from a small vocabulary, with punctuation and lines.
Bytes Text(size_t size, uint32_t seed);
// C-like source code with indentation and repeated identifiers.
Bytes SourceCode(size_t size, uint32_t seed);
// A system binary (the running program), repeated to fill `size`.
Bytes Binary(size_t size);
// Bytes that no compressor can shrink.
Bytes Noise(size_t size, uint32_t seed);
// Long runs of a few values, for run-length matches at distance 1.
Bytes Runs(size_t size, uint32_t seed);

struct Kind {
    const char *Name;
    Bytes (*Make)(size_t size, uint32_t seed);
};
// Every kind above, with a uniform signature.
std::vector<Kind> Kinds();

// Raw Deflate (no wrapper) by zlib.
Bytes Compress(const Bytes &data, int level, int strategy);
// zlib's raw inflate; false when zlib refuses the stream or more than
// `limit` bytes come out.
bool ZlibInflate(const uint8_t *stream, size_t size, size_t limit, Bytes &out);

} // namespace corpus

#endif
