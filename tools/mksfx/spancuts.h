// mksfx: where the disks of a spanned set may end.
//
// The extractor reads a set's stream strictly in order, and what it does at
// the end of a volume depends on what it was reading (see spancuts.cpp). A
// disk may end anywhere in the stream; this says which bytes the disk then
// holds and where the next disk goes on, so that the set reads back whole.
#ifndef MKSFX_SPANCUTS_H
#define MKSFX_SPANCUTS_H

#include "common.h"

struct DiskCut {
    size_t end;    // the disk holds the stream up to here (exclusive)
    size_t resume; // the next disk starts here
};

class SpanCutPlanner {
public:
    // `stream`: the spanning signature, the local records and the central
    // directory, as the set carries them.
    explicit SpanCutPlanner(const Bytes &stream);
    // The disk's room ends at stream position `capacityEnd` (below the
    // stream's size).
    DiskCut CutAt(size_t capacityEnd) const;

private:
    enum Kind { SIGNATURE, HEADER, HEAD_TAIL, SKIPPED, DATA, TAIL };
    struct Region {
        size_t start, end; // [start, end) of the stream
        Kind kind;
        size_t header;     // HEAD_TAIL: where its local header starts
        size_t resume;     // SKIPPED: where reading goes on with a disk change
    };
    void Add(size_t start, size_t end, Kind kind, size_t header = 0);
    std::vector<Region> regions_;
};

#endif
