/* The model heap: a vector of positions moved by the same comparisons and
 * swaps the store's rules describe, written without looking at the store.
 */
#include "model.h"

#include <stdio.h>

#include <utility>

namespace heapfuzz {

// Positions follow the order of treeNodes, and field values are taken now, so later changes to the
// model leave the heap alone.
Model modelOf(const heap *h)
{
    Model m;
    m.maxSize = h->maxSize;
    std::vector<const hNode *> tree = heapcheck::treeNodes(h);
    m.pos.reserve(tree.size() + 1); /* room for an insertion */
    for (const hNode *n : tree) {
        ModelNode x;
        x.at = n;
        x.f = heapcheck::fields(h, n);
        m.pos.push_back(x);
    }
    if (h->spareNode) {
        m.hasSpare = true;
        m.spare.at = h->spareNode;
        m.spare.f = heapcheck::fields(h, h->spareNode);
    }
    return m;
}

/* Lighter first; as heavy, the smaller split first. */
static bool precedes(const ModelNode &a, const ModelNode &b)
{
    // Full ties precede neither way, so equal nodes never swap.
    return a.f.biasedWeight < b.f.biasedWeight ||
           (a.f.biasedWeight == b.f.biasedWeight &&
            a.f.residualDimension < b.f.residualDimension);
}

// Positions count from 1, so k's parent is k / 2: a node at 5 meets 2, then 1.
static int bubbleUp(Model &m, size_t k)
{
    int swaps = 0;
    for (; k > 1 && precedes(m.pos[k - 1], m.pos[k / 2 - 1]); k /= 2) {
        std::swap(m.pos[k - 1], m.pos[k / 2 - 1]);
        swaps++;
    }
    return swaps;
}

/* From the root down; when both children precede, the right one only if it
 * precedes the left. */
static int bubbleDown(Model &m)
{
    size_t k = 1, n = m.pos.size();
    int swaps = 0;
    for (;;) {
        // The bound tests come first, so a missing child is never read: with n = 4 and k = 2, l is
        // 4 and r = 5 is skipped.
        size_t l = 2 * k, r = l + 1, y;
        bool lq = l <= n && precedes(m.pos[l - 1], m.pos[k - 1]);
        bool rq = r <= n && precedes(m.pos[r - 1], m.pos[k - 1]);
        if (lq && rq)
            y = precedes(m.pos[r - 1], m.pos[l - 1]) ? r : l;
        else if (lq)
            y = l;
        else if (rq)
            y = r;
        else
            return swaps;
        std::swap(m.pos[k - 1], m.pos[y - 1]);
        k = y;
        swaps++;
    }
}

int modelInsert(Model &m, const NewNode &n)
{
    ModelNode x;
    if (m.hasSpare) {
        // Keeps the spare's record address, by which a report names it; its old contents are
        // overwritten below.
        x = m.spare;
        m.hasSpare = false;
    } else {
        // Numbers start at 1, leaving 0 to mean an existing record; takesNodes weighs this count
        // against the pool.
        x.fresh = ++m.freshCount;
    }
    x.rewritten = true;
    x.f = n.f;
    m.pos.push_back(x);
    // Returning before the capacity test keeps a lone root even if maxSize is below 1.
    if (m.pos.size() == 1)
        return 0;
    int swaps = bubbleUp(m, m.pos.size());
    // Tested after the climb, so the dropped node need not be the new one: with maxSize 3 and
    // three nodes, a newcomer rising from 4 leaves position 2's old occupant there to drop. The
    // spare slot is already empty here.
    if ((long long)m.pos.size() > m.maxSize) {
        m.spare = m.pos.back();
        m.hasSpare = true;
        m.pos.pop_back();
    }
    return swaps;
}

int modelReplace(Model &m, const NewNode &n, const std::vector<double> &rootOffset,
                 int type)
{
    if (m.pos.empty())
        return modelInsert(m, n);
    ModelNode &r = m.pos[0];
    r.f = n.f;
    r.rewritten = true;
    if (type == 2 && !n.offsetsGiven) {
        // With dimension 3 and rootOffset {0.5, 1}, the result is {0.5, 1, 0}; surplus old values
        // are ignored.
        r.f.offset.assign((size_t)n.f.residualDimension, 0.0);
        for (size_t i = 0; i < r.f.offset.size() && i < rootOffset.size(); i++)
            r.f.offset[i] = rootOffset[i];
    }
    return m.pos.size() >= 2 ? bubbleDown(m) : 0;
}

int modelDelMin(Model &m)
{
    if (m.pos.size() <= 1) {
        m.pos.clear();
        return 0;
    }
    // The removed root does not become the spare, matching checkDelMin, which requires that slot
    // unchanged.
    m.pos[0] = m.pos.back();
    m.pos.pop_back();
    return bubbleDown(m);
}

std::string describeModel(const Model &m)
{
    std::string d;
    auto line = [&](const std::string &where, const ModelNode &x) {
        // Longer lines are cut to fit; 17 significant digits tell any two different doubles apart.
        char buf[160];
        if (x.fresh)
            snprintf(buf, sizeof buf, "%s: %.17g (%d), new record %d\n",
                     where.c_str(), x.f.biasedWeight, x.f.residualDimension,
                     x.fresh);
        else
            snprintf(buf, sizeof buf, "%s: %.17g (%d), record %p\n",
                     where.c_str(), x.f.biasedWeight, x.f.residualDimension,
                     (const void *)x.at);
        d += buf;
    };
    for (size_t k = 0; k < m.pos.size(); k++)
        line("position " + std::to_string(k + 1), m.pos[k]);
    if (m.hasSpare)
        line("spare", m.spare);
    return d;
}

} // namespace heapfuzz
