// mksfx: reading and writing whole files.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common.h"

Bytes ReadFileBytes(const std::string &path, const std::string &what)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw BuildError("cannot read " + what + " " + path + ": " + std::strerror(errno));
    // Read in one piece when the size is known (an archive may be a
    // gigabyte); a pipe or other stream is read to its end.
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size >= 0) {
        in.seekg(0, std::ios::beg);
        Bytes data(static_cast<size_t>(size));
        if (in.read(reinterpret_cast<char *>(data.data()), size) && in.peek() == EOF)
            return data;
        in.clear();
        in.seekg(0, std::ios::beg);
    }
    in.clear();
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    return Bytes(s.begin(), s.end());
}

void WriteFileAtomically(const std::string &path, const Bytes &data)
{
    std::string temporary = path + ".mksfx-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char *>(data.data()), data.size());
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw BuildError("cannot write " + path);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        throw BuildError("cannot write " + path + ": " + reason);
    }
}

std::string OwnFolder()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    path[length] = 0;
    std::string full = path;
    size_t slash = full.rfind('/');
    return slash == std::string::npos ? "." : full.substr(0, slash);
}
