#include "setup_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/recovery.h"
#include "support/guarded.h"

SetupOutcome RunGuarded(const std::function<void()> &body)
{
    SetupOutcome outcome;
    outcome.code = RunUnderRecoveryPoint(body);
    outcome.failed = outcome.code != 0;
    return outcome;
}

void PrepareStartupBlocks()
{
    if (State.CustomCaption == nullptr)
        State.CustomCaption = (char *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, SIZE_CAPTION_BLOCK);
    if (State.InfoText == nullptr)
        State.InfoText = (char *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, SIZE_INFO_BLOCK);
    if (State.MessageBuffer == nullptr)
        State.MessageBuffer = (char *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, SIZE_MESSAGE_BUFFER);
    if (State.DecodeWindow == nullptr)
        State.DecodeWindow = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_WINDOW_BLOCK);
}

std::string ReadBuildFile(const std::string &relative)
{
    const char *tree = std::getenv("OMBRIX_WIN_BUILD");
    std::string path = std::string("Z:") + (tree ? tree : "") + "/" + relative;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {
// The message table tests run before any set-up test: they need the window.
struct MakeBlocksFirst {
    MakeBlocksFirst() { PrepareStartupBlocks(); }
} makeBlocksFirst;
} // namespace
