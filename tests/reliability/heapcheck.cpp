/*
 * Examines a heap record reached through a MATLAB array handle. The checking half returns a string
 * naming the first broken rule, empty when none is found: it walks the tree, tests each node's
 * buffers, links and order, then matches the nodes in use against the memory pool. The picture
 * half feeds the record, its tree and optionally the spare node through one set of templates into
 * either a byte string or a hash, so that two moments can be compared. The rest copies single
 * nodes out for field-by-field comparison and prints the tree as text. Nothing here changes the
 * heap.
 */
#include "heapcheck.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

namespace heapcheck {

// Turns a handle into its record, or nullptr if it is not one. A handle is a real, full, 0-by-0
// double array whose data pointer is the record's address.
heap *record(const mxArray *handle)
{
    if (!handle || !mxIsDouble(handle) || mxIsComplex(handle) ||
        mxIsSparse(handle) || mxGetM(handle) != 0 || mxGetN(handle) != 0)
        return nullptr;
    heap *h = reinterpret_cast<heap *>(mxGetPr(handle));
    // The tag mixes in the record's own address, so bytes copied to another address no longer
    // match.
    if (!h || h->tag != (HEAP_TAG ^ (uintptr_t)h))
        return nullptr;
    return h;
}

/* A node precedes another: lighter, or as heavy with a smaller split.  Any
 * NaN weight makes both comparisons false. */
static bool precedes(const hNode *a, const hNode *b)
{
    return a->biasedWeight < b->biasedWeight ||
           (a->biasedWeight == b->biasedWeight &&
            a->residualDimension < b->residualDimension);
}

/* Breadth-first walk with positions.  Never follows more than size links,
 * so a cycle or a runaway chain ends the walk instead of the process. */
static std::vector<std::pair<uint64_t, const hNode *>> walk(const heap *h,
                                                            std::string *why)
{
    // Serves as both the queue and the result: the loop below reads at i while children are
    // appended behind it.
    std::vector<std::pair<uint64_t, const hNode *>> out;
    if (!h->root || h->size <= 0)
        return out;
    out.reserve((size_t)h->size);
    out.push_back({1, h->root});
    for (size_t i = 0; i < out.size(); i++) {
        uint64_t pos = out[i].first;
        const hNode *n = out[i].second;
        const hNode *kids[2] = {n->left, n->right};
        for (int side = 0; side < 2; side++) {
            if (!kids[side])
                continue;
            // Children of position p sit at 2p and 2p+1. With size 5, the children of 2 are 4 and
            // 5; a left child of 3 would be 6 and ends the walk. Positions kept never pass size,
            // so doubling them cannot overflow 64 bits.
            uint64_t cpos = 2 * pos + (uint64_t)side;
            if (cpos > (uint64_t)h->size || out.size() >= (size_t)h->size) {
                if (why && why->empty())
                    *why = "node at position " + std::to_string(cpos) +
                           " beyond size " + std::to_string(h->size);
                return out;
            }
            out.push_back({cpos, kids[side]});
        }
    }
    return out; /* breadth-first is position order */
}

// The tree's nodes in position order. In a misshapen tree these are the nodes met before the walk
// stopped, with no sign that it stopped early.
std::vector<const hNode *> treeNodes(const heap *h)
{
    std::vector<std::pair<uint64_t, const hNode *>> w = walk(h, nullptr);
    std::vector<const hNode *> nodes;
    nodes.reserve(w.size());
    for (auto &pn : w)
        nodes.push_back(pn.second);
    return nodes;
}

/* What every node, in the tree or the spare slot, must carry; where()
 * names it, for a report. */
template <typename Where>
static std::string nodeBuffers(const heap *h, const hNode *n, Where where)
{
    // where is a callable, so its text is built only once a check has failed.
    if (!n->values)
        return where() + ": no values buffer";
    if (n->residualDimension < 0 || n->residualDimension > h->dim)
        return where() + ": residualDimension " +
               std::to_string(n->residualDimension) + " outside 0.." +
               std::to_string(h->dim);
    // One buffer holds both vectors: the first residualDimension doubles, then the decisions. With
    // dim 4 and residualDimension 3, the decisions start at values + 3 and there is one of them.
    if (n->accumulatedSymbolDecisions != n->values + n->residualDimension)
        return where() + ": accumulatedSymbolDecisions does not follow the split";
    if (h->type == 2) {
        const hNodeL *l = static_cast<const hNodeL *>(n);
        // A null offset buffer must go with capacity 0, and a buffer with a positive capacity.
        if (l->offsetCapacity < 0 ||
            (l->parentShapingSphereOffset == nullptr) !=
                (l->offsetCapacity == 0))
            return where() + ": offset buffer and its capacity disagree";
        if (n->residualDimension > l->offsetCapacity)
            return where() + ": offset buffer holds " +
                   std::to_string(l->offsetCapacity) +
                   " doubles, residualDimension is " +
                   std::to_string(n->residualDimension);
    }
    return "";
}

/* The pool's blocks as address ranges, sorted, so that whether a node is
 * one of its pieces takes a binary search: nodes follow a block's header
 * from its first cache line, stride bytes each. */
struct PoolRanges {
    std::vector<std::pair<uintptr_t, uintptr_t>> r; /* first node, end */
    size_t stride;
    explicit PoolRanges(const heap *h) : stride(h->pool.stride)
    {
        int32_t n = 0;
        // The count ends the loop even if the block list runs in a circle.
        for (const hPoolBlock *b = h->pool.first; b && n <= h->pool.blocks; b = b->next, n++) {
            // Rounds the end of the header up to a multiple of 64: 1000 becomes 1024, and 1024
            // stays 1024.
            uintptr_t first = ((uintptr_t)(b + 1) + 63) / 64 * 64;
            r.push_back({first, first + (uintptr_t)b->nodes * stride});
        }
        std::sort(r.begin(), r.end());
    }
    bool holds(const hNode *n) const
    {
        uintptr_t at = (uintptr_t)n;
        // Pairing the address with UINTPTR_MAX finds the first range that starts beyond it, even
        // when the node is the first of its block. The range before that one is the only
        // candidate.
        auto it = std::upper_bound(r.begin(), r.end(), std::make_pair(at, UINTPTR_MAX));
        if (it == r.begin()) return false;
        --it;
        // The end is exclusive, and the node must lie a whole number of strides in. With a stride
        // of 128 and a first node at 1024, 1152 is a piece and 1100 is not.
        return at < it->second && (at - it->first) % stride == 0;
    }
};

/* Every node of the tree and the spare slot (used, sorted) is a piece of
 * the pool; the pool's counts agree with its blocks and given-back nodes,
 * none of which is in use. */
static std::string poolInvariants(const heap *h, const std::vector<const hNode *> &used)
{
    const hPool &p = h->pool;
    int32_t blocks = 0;
    int64_t room = 0, uncarved = 0;
    // True once the carving block has been met; blocks after it count as wholly uncarved. With no
    // carving block, all of them do.
    bool past = p.carving == nullptr;
    for (const hPoolBlock *b = p.first; b; b = b->next) {
        // Also what ends the loop if the list is circular.
        if (++blocks > p.blocks)
            return "pool: more blocks than it counts";
        if (b->nodes < 1)
            return "pool: an empty block";
        room += b->nodes;
        // Blocks before this one add nothing to uncarved. With blocks of 4, 8 and 16 nodes,
        // carving in the second with 3 carved, uncarved is 5 + 16 = 21.
        if (b == p.carving) {
            if (p.carved < 0 || p.carved > b->nodes)
                return "pool: carved past its block";
            uncarved += b->nodes - p.carved;
            past = true;
        } else if (past) {
            uncarved += b->nodes;
        }
        if (!b->next && b != p.last)
            return "pool: its last block is not the list's end";
    }
    if (blocks != p.blocks || room != p.room)
        return "pool: " + std::to_string(blocks) + " blocks of " +
               std::to_string(room) + " nodes, it counts " +
               std::to_string(p.blocks) + " of " + std::to_string(p.room);
    if (p.carving && !past)
        return "pool: it carves from a block it does not hold";
    PoolRanges ranges(h);
    int64_t freed = 0;
    // Given-back nodes are chained through their parent field.
    for (const hNode *n = p.freed; n; n = n->parent) {
        // A chain without repeats cannot be longer than the pool's room, so a longer one must
        // loop.
        if (++freed > room)
            return "pool: its given-back nodes run in a circle";
        // Tested before the loop step reads n->parent, so a stray pointer is reported rather than
        // followed.
        if (!ranges.holds(n))
            return "pool: a given-back node is not one of its pieces";
        // Needs used sorted by the same std::less, which the caller sees to.
        if (std::binary_search(used.begin(), used.end(), n, std::less<const hNode *>()))
            return "pool: a given-back node is in use";
    }
    // Ready nodes are those given back plus those never carved: 2 given back and 21 uncarved must
    // read as 23.
    if (p.ready != freed + uncarved)
        return "pool: ready " + std::to_string(p.ready) + ", but " +
               std::to_string(freed) + " given back and " +
               std::to_string(uncarved) + " uncarved";
    if ((int64_t)used.size() + p.ready > room)
        return "pool: more nodes in use and ready than it has room for";
    // Room for a full tree and one node more, with a maxSize below 1 taken as 1: a maxSize of 0
    // gives 2, and 10 gives 11. The sum is 64-bit so that the largest maxSize does not overflow.
    int64_t bound = (h->maxSize > 1 ? (int64_t)h->maxSize : 1) + 1;
    if (room > bound)
        return "pool: room for " + std::to_string(room) +
               " nodes, past the heap's bound of " + std::to_string(bound);
    for (const hNode *n : used)
        if (!ranges.holds(n))
            return "pool: a node in use is not one of its pieces";
    return "";
}

// Returns the first broken rule, or an empty string. The order matters: the tag is checked before
// other fields are believed, size and root before the walk that relies on them, and the pool last
// because it needs the sorted list of nodes in use.
std::string invariants(const heap *h)
{
    if (!h)
        return "no heap record";
    if (h->tag != (HEAP_TAG ^ (uintptr_t)h))
        return "tag does not match the record";
    if (h->type < 0 || h->type > 2)
        return "type " + std::to_string(h->type);
    if (h->size < 0)
        return "negative size";
    if ((h->root == nullptr) != (h->size == 0))
        return "root and size disagree (size " + std::to_string(h->size) + ")";
    if (h->size > (h->maxSize >= 1 ? h->maxSize : 1))
        return "size " + std::to_string(h->size) + " past maxSize " +
               std::to_string(h->maxSize);

    std::string why;
    auto nodes = walk(h, &why);
    if (!why.empty())
        return "shape: " + why;
    // The walk gives distinct positions within 1..size, so a full count means that no position is
    // missing. With size 4 and nodes at 1, 2 and 3 only, this reports 3 reachable.
    if (nodes.size() != (size_t)h->size)
        return "shape: " + std::to_string(nodes.size()) +
               " nodes reachable, size " + std::to_string(h->size);
    if (h->root && h->root->parent)
        return "links: root has a parent";

    /* Sorted, to find a node reached twice; which one is told in the walk
     * below, with the set only a broken heap needs. */
    std::vector<const hNode *> inTree;
    inTree.reserve(nodes.size());
    for (auto &pn : nodes)
        inTree.push_back(pn.second);
    std::sort(inTree.begin(), inTree.end(), std::less<const hNode *>());
    bool twice = std::adjacent_find(inTree.begin(), inTree.end()) != inTree.end();
    std::set<const hNode *> reached;
    for (auto &pn : nodes) {
        const hNode *n = pn.second;
        // Comes before the parent check, which would otherwise blame a shared node's link instead
        // of its second position.
        if (twice && !reached.insert(n).second)
            return "shape: node reached twice at position " + std::to_string(pn.first);
        /* built only when needed: most heaps are sound */
        auto where = [&pn] { return "position " + std::to_string(pn.first); };
        std::string b = nodeBuffers(h, n, where);
        if (!b.empty())
            return b;
        const hNode *kids[2] = {n->left, n->right};
        for (const hNode *c : kids) {
            if (!c)
                continue;
            if (c->parent != n)
                return "links: child of " + where() + " names another parent";
            // Only a child strictly ahead of its parent is an error; ties in both weight and split
            // may stand either way round.
            if (precedes(c, n))
                return "order: child of " + where() + " precedes its parent";
        }
    }
    if (h->spareNode) {
        const hNode *s = h->spareNode;
        // Must run before the spare is inserted into inTree below, or it would find itself.
        if (std::binary_search(inTree.begin(), inTree.end(), s,
                               std::less<const hNode *>()))
            return "spare slot: the spare node is in the tree";
        if (s->left || s->right)
            return "spare slot: the spare node has children";
        std::string b = nodeBuffers(h, s, [] { return std::string("spare node"); });
        if (!b.empty())
            return b;
        // Inserted at its sorted place, since poolInvariants searches this list by halving.
        inTree.insert(std::upper_bound(inTree.begin(), inTree.end(), s,
                                       std::less<const hNode *>()),
                      s);
    }
    return poolInvariants(h, inTree);
}

/* ---- pictures -------------------------------------------------------- */

/* Where a picture goes: its bytes kept whole, or only their hash. */
struct TextSink {
    std::string s;
    void add(const void *p, size_t n) { s.append(static_cast<const char *>(p), n); }
};

/* 64-bit FNV-1a: each byte's step is a bijection of the state, so two
 * pictures of one length that differ in a single byte always differ. */
struct HashSink {
    // Unsigned arithmetic wraps modulo 2^64, where multiplying by an odd number can be undone;
    // that makes each step a bijection.
    uint64_t h = 14695981039346656037ull;
    void add(const void *p, size_t n)
    {
        const unsigned char *b = static_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; i++)
            h = (h ^ b[i]) * 1099511628211ull;
    }
};

// Adds the value's raw bytes. Pointers go in as addresses, so pictures are comparable only within
// one process. Pass single fields, not structs, whose padding bytes may vary.
template <typename Sink, typename T> static void put(Sink &s, const T &v)
{
    s.add(&v, sizeof v);
}

template <typename Sink>
static void putDoubles(Sink &s, const double *p, int32_t n)
{
    // The count goes in even when no doubles follow, so a null or empty buffer still leaves its
    // mark.
    put(s, n);
    if (p && n > 0)
        s.add(p, sizeof(double) * (size_t)n);
}

/* Everything of a node but its place in the tree. */
template <typename Sink>
static void putContent(Sink &s, const heap *h, const hNode *n)
{
    put(s, n->biasedWeight);
    // The addresses are recorded as well as the numbers, so equal values moved to another buffer
    // still change the picture.
    put(s, n->values);
    put(s, n->accumulatedSymbolDecisions);
    put(s, n->residualDimension);
    // Covers all dim doubles, hence both the part before the split and the decisions after it.
    putDoubles(s, n->values, h->dim);
    if (h->type >= 1) {
        const hNodeI *i = static_cast<const hNodeI *>(n);
        put(s, i->childOrdinal);
        put(s, i->unbiasedParentNodeWeight);
        put(s, i->unconstrainedTarget);
        put(s, i->previousSiblingDecision);
    }
    if (h->type == 2) {
        const hNodeL *l = static_cast<const hNodeL *>(n);
        put(s, l->parentShapingSphereOffset);
        put(s, l->shapingSphereSquaredRadius);
        put(s, l->siblingRangeLowerBound);
        put(s, l->siblingRangeUpperBound);
        put(s, l->unconstrainedOffset);
        // Takes the whole capacity, not just the first residualDimension doubles, so a change in
        // the unused tail shows too.
        putDoubles(s, l->parentShapingSphereOffset, l->offsetCapacity);
    }
}

template <typename Sink>
static void putNode(Sink &s, const heap *h, const hNode *n)
{
    put(s, n);
    put(s, n->parent);
    put(s, n->left);
    put(s, n->right);
    putContent(s, h, n);
}

template <typename Sink>
static void putHeap(Sink &s, const heap *h, bool withSpare)
{
    put(s, h->root);
    put(s, h->size);
    put(s, h->dim);
    put(s, h->maxSize);
    put(s, h->type);
    put(s, h->tag);
    // The pool is recorded by its pointers and counts; its blocks and given-back nodes are not
    // walked.
    put(s, h->pool.first);
    put(s, h->pool.carving);
    put(s, h->pool.carved);
    put(s, h->pool.blocks);
    put(s, h->pool.freed);
    put(s, h->pool.room);
    put(s, h->pool.ready);
    for (const hNode *n : treeNodes(h))
        putNode(s, h, n);
    // Without this, neither the spare pointer nor the spare node's content affects the picture, so
    // changes there go unnoticed.
    if (withSpare) {
        put(s, h->spareNode);
        if (h->spareNode)
            putNode(s, h, h->spareNode);
    }
}

std::string content(const heap *h, const hNode *n)
{
    TextSink s;
    putContent(s, h, n);
    return s.s;
}

// A null heap gives an empty string.
std::string snapshot(const heap *h, bool withSpare)
{
    TextSink s;
    if (h)
        putHeap(s, h, withSpare);
    return s.s;
}

uint64_t contentHash(const heap *h, const hNode *n)
{
    HashSink s;
    putContent(s, h, n);
    return s.h;
}

// The same bytes as snapshot(), hashed as they come instead of stored. A null heap gives 0.
uint64_t snapshotHash(const heap *h, bool withSpare)
{
    HashSink s;
    if (!h)
        return 0;
    putHeap(s, h, withSpare);
    return s.h;
}

// One for the record and one per pool block, taken from the pool's own count, which invariants()
// checks against the list.
size_t ownedBlocks(const heap *h)
{
    if (!h)
        return 0;
    return 1 + (size_t)h->pool.blocks;
}

/* ---- node fields ----------------------------------------------------- */

NodeFields fields(const heap *h, const hNode *n)
{
    NodeFields f;
    int rd = n->residualDimension;
    f.biasedWeight = n->biasedWeight;
    f.residualDimension = rd;
    f.prt.assign(n->values, n->values + rd);
    f.asd.assign(n->accumulatedSymbolDecisions,
                 n->accumulatedSymbolDecisions + (h->dim - rd));
    if (h->type >= 1) {
        const hNodeI *i = static_cast<const hNodeI *>(n);
        f.childOrdinal = i->childOrdinal;
        f.unbiasedParentNodeWeight = i->unbiasedParentNodeWeight;
        f.unconstrainedTarget = i->unconstrainedTarget;
        f.previousSiblingDecision = i->previousSiblingDecision;
    }
    if (h->type == 2) {
        const hNodeL *l = static_cast<const hNodeL *>(n);
        // Otherwise offset stays empty. Only the first rd doubles are copied, not the whole
        // capacity.
        if (rd > 0 && l->parentShapingSphereOffset)
            f.offset.assign(l->parentShapingSphereOffset,
                            l->parentShapingSphereOffset + rd);
        f.shapingSphereSquaredRadius = l->shapingSphereSquaredRadius;
        f.siblingRangeLowerBound = l->siblingRangeLowerBound;
        f.siblingRangeUpperBound = l->siblingRangeUpperBound;
        f.unconstrainedOffset = l->unconstrainedOffset;
    }
    return f;
}

// Compares bits, not values: a NaN equals an identical NaN, while 0.0 and -0.0 differ.
static bool same(double a, double b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

static bool same(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

// Names the first field that differs, or returns an empty string. type limits the comparison to
// the fields such a node has.
std::string compare(const NodeFields &w, const NodeFields &g, int type)
{
    if (!same(w.biasedWeight, g.biasedWeight))
        return "biasedWeight";
    // The length counts too, so for two sets filled by fields() a different split is already
    // reported here, ahead of residualDimension.
    if (!same(w.prt, g.prt))
        return "parentResidualTarget";
    if (!same(w.asd, g.asd))
        return "accumulatedSymbolDecisions";
    if (w.residualDimension != g.residualDimension)
        return "residualDimension";
    if (type >= 1) {
        if (w.childOrdinal != g.childOrdinal)
            return "childOrdinal";
        if (!same(w.unbiasedParentNodeWeight, g.unbiasedParentNodeWeight))
            return "unbiasedParentNodeWeight";
        if (!same(w.unconstrainedTarget, g.unconstrainedTarget))
            return "unconstrainedTarget";
        if (!same(w.previousSiblingDecision, g.previousSiblingDecision))
            return "previousSiblingDecision";
    }
    if (type == 2) {
        if (!same(w.offset, g.offset))
            return "parentShapingSphereOffset";
        if (!same(w.shapingSphereSquaredRadius, g.shapingSphereSquaredRadius))
            return "shapingSphereSquaredRadius";
        if (w.siblingRangeLowerBound != g.siblingRangeLowerBound)
            return "siblingRangeLowerBound";
        if (w.siblingRangeUpperBound != g.siblingRangeUpperBound)
            return "siblingRangeUpperBound";
        if (!same(w.unconstrainedOffset, g.unconstrainedOffset))
            return "unconstrainedOffset";
    }
    return "";
}

/* ---- the dump --------------------------------------------------------- */

static void appendf(std::string &s, const char *fmt, double v)
{
    char buf[512];
    snprintf(buf, sizeof buf, fmt, v);
    s += buf;
}

// Prints a node and then its subtrees, left first, five spaces deeper per level. It follows child
// pointers without walk()'s limit, so the tree must have no cycle.
static void renderNode(std::string &s, const hNode *n, int depth, int dim)
{
    if (!n || (n->biasedWeight == 0 && !n->left && !n->values &&
               n->residualDimension == 0)) {
        s += "[Empty hNode]\n";
        return;
    }
    for (int i = 0; i < depth; i++)
        s += "     ";
    char buf[512];
    snprintf(buf, sizeof buf, "%5.2f (%i) [", n->biasedWeight,
             n->residualDimension);
    s += buf;
    for (int i = 0; i < n->residualDimension; i++)
        appendf(s, " %5.2f ", n->values[i]);
    s += "] [";
    for (int i = 0; i < dim - n->residualDimension; i++)
        appendf(s, " %5.2f ", n->accumulatedSymbolDecisions[i]);
    s += "]\n";
    // A missing left child prints a blank line and a missing right child nothing, so a leaf is its
    // own line followed by an empty one.
    if (n->left)
        renderNode(s, n->left, depth + 1, dim);
    else
        s += "\n";
    if (n->right)
        renderNode(s, n->right, depth + 1, dim);
}

std::string render(const heap *h)
{
    if (!h)
        return "[Null heap]\n";
    if (h->size <= 0)
        return "[Empty heap]\n";
    std::string s;
    renderNode(s, h->root, 0, h->dim);
    return s;
}

// Converts by dropping the fraction. NaN and values out of range give INT32_MIN, which is also the
// result for a genuine -2147483648.
int toInt32(double v)
{
    // The limits lie outside the int range because truncation comes after: 2147483647.9 passes and
    // gives 2147483647. Written as a negated test so that NaN, which fails both comparisons, is
    // caught before a cast that would be undefined.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return INT32_MIN;
    return (int)v;
}

} // namespace heapcheck
