/*
 * Finds edges by alternating two searches, for the next sample above the threshold and for the
 * next one not above it. Pieces of 2^19 samples fill separate lists, joined in piece order, so the
 * result ascends without sorting. For 0, 2, 3, 0, -2 and threshold 1 it is 1, 4.
 */
#include "common/risingedges.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>

namespace {

// The first index from `from` on whose sample is above the threshold (|x| > threshold) when
// Above is true, or not above it when false; n when there is none.
template <bool Above> int firstWithState(const float* x, int from, int n, float threshold)
{
    constexpr int Block = 32;
    auto matches = [threshold](float v) { return (std::abs(v) > threshold) == Above; };
    int i = from;
    for (; i < n && i % Block != 0; ++i) {
        if (matches(x[i]))
            return i;
    }
    // Blocks are only counted; the first one holding a match ends this loop, and the loop below
    // finds its index.
    for (; i + Block <= n; i += Block) {
        int above = 0;
        for (int k = 0; k < Block; ++k)
            above += std::abs(x[i + k]) > threshold ? 1 : 0;
        if (Above ? above != 0 : above != Block)
            break;
    }
    for (; i < n; ++i) {
        if (matches(x[i]))
            return i;
    }
    return n;
}

} // namespace

std::vector<int> risingEdges(const float* x, int n, float threshold)
{
    constexpr int Piece = 1 << 19;
    std::vector<int> pieces;
    for (int from = 0; from < n; from += Piece)
        pieces.push_back(from);
    std::vector<std::vector<int>> found(pieces.size());
    auto search = [&](int from) {
        const int to = int(std::min<qint64>(qint64(from) + Piece, n));
        std::vector<int>& edges = found[size_t(from / Piece)];
        // The state before a piece is read from the previous piece's last sample, so an edge on
        // the boundary is found exactly once.
        int i = std::max(from, 1);
        if (i >= to)
            return;
        bool above = std::abs(x[i - 1]) > threshold;
        while (i < to) {
            if (above) {
                // The sample found is not above, so the search resumes behind it; with none left,
                // i passes the end.
                i = firstWithState<false>(x, i, to, threshold) + 1;
                above = false;
                continue;
            }
            i = firstWithState<true>(x, i, to, threshold);
            if (i >= to)
                break;
            edges.push_back(i);
            above = true;
            ++i;
        }
    };
    if (pieces.size() == 1)
        search(0);
    else
        QtConcurrent::blockingMap(pieces, search);
    std::vector<int> edges;
    for (const std::vector<int>& part : found)
        edges.insert(edges.end(), part.begin(), part.end());
    return edges;
}
