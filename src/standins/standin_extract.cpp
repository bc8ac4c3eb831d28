// Stand-in for the extraction run until it is built: an archive with nothing
// in it.
#include "core/extract.h"
#include "ui/ui.h"

int RunExtraction(void)
{
    State.ExtractionActive = 1;
    SelectCursor(State.WaitCursor);
    SelectCursor(State.ArrowCursor);
    State.ExtractionActive = 0;
    return 0;
}
