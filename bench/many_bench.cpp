/* The best-first step in many heaps at once, as 'ExpandMany' makes it:
 * each heap's step one after another (heapApplyStep), against the store's
 * walks taken side by side (heapApplySteps), on K heaps of N live nodes
 * with c children a step.  A heap above N nodes takes a step of none (its
 * minimum removed), so the heaps stay at N and their pools serve every
 * node.  Rounds alternate the two ways; the figure is the median ns per
 * heap-step over the rounds, with the least and the most.
 *
 *   many_bench [ROUNDS]
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "heapstore.h"
#include "hostctl.h"

namespace {

const int32_t kDim = 8;

struct Nodes {
    std::vector<double> weights; /* by heap, c each */
    std::vector<int32_t> counts;
    std::vector<double> values;
    int32_t c;
};

void fieldsOf(const Nodes &n, int64_t j, int32_t i, hNodeFields *out)
{
    *out = hNodeFields();
    out->biasedWeight = n.weights[(size_t)(j * n.c + i)];
    out->residualDimension = kDim / 2;
    out->parentResidualTarget = n.values.data();
    out->accumulatedSymbolDecisions = n.values.data() + kDim / 2;
}

void manyFields(void *ctx, int64_t j, int32_t i, hNodeFields *out)
{
    fieldsOf(*static_cast<const Nodes *>(ctx), j, i, out);
}

struct One {
    const Nodes *n;
    int64_t j;
};

void oneFields(void *ctx, int32_t i, hNodeFields *out)
{
    const One &o = *static_cast<const One *>(ctx);
    fieldsOf(*o.n, o.j, i, out);
}

struct Heaps {
    std::vector<heap *> h;
    std::mt19937_64 rng{7};
    Nodes next;

    Heaps(int64_t K, int32_t N, int32_t c)
    {
        std::uniform_real_distribution<double> u(0, 1);
        next.c = c;
        next.values.assign(kDim, 0.5);
        for (int64_t j = 0; j < K; j++) {
            heap *p = heapInitT(kDim, 1 << 30, 0);
            for (int32_t i = 0; i < N; i++)
                heapInsertB(u(rng), next.values.data(), next.values.data() + kDim / 2,
                            kDim / 2, p);
            h.push_back(p);
        }
    }
    ~Heaps()
    {
        for (heap *p : h) heapFree(p);
    }

    /* The nodes of the next step: children a little heavier than the
     * minimum, or none for a heap above its size. */
    void draw(int32_t N)
    {
        std::uniform_real_distribution<double> u(0, 0.5);
        int64_t K = (int64_t)h.size();
        next.weights.resize((size_t)(K * next.c));
        next.counts.resize((size_t)K);
        for (int64_t j = 0; j < K; j++) {
            next.counts[(size_t)j] = h[(size_t)j]->size > N ? 0 : next.c;
            double w = h[(size_t)j]->root ? h[(size_t)j]->root->biasedWeight : 0;
            for (int32_t i = 0; i < next.c; i++) next.weights[(size_t)(j * next.c + i)] = w + u(rng);
        }
    }
};

/* One call's steps in every heap; the reserves come first, as in the
 * gateway, and are not timed. */
double stepAll(Heaps &hs, bool sideBySide, std::vector<hReserve> &reserves)
{
    int64_t K = (int64_t)hs.h.size();
    for (int64_t j = 0; j < K; j++)
        if (!heapReserveStep(hs.h[(size_t)j], hs.next.counts[(size_t)j], &reserves[(size_t)j]))
            std::abort();
    auto t0 = std::chrono::steady_clock::now();
    if (sideBySide) {
        hStep group[16];
        for (int64_t first = 0; first < K; first += 16) {
            int64_t end = std::min<int64_t>(K, first + 16);
            for (int64_t j = first; j < end; j++)
                group[j - first] = {hs.h[(size_t)j], j, hs.next.counts[(size_t)j], &reserves[(size_t)j]};
            heapApplySteps(group, (int32_t)(end - first), manyFields, &hs.next);
        }
    } else {
        for (int64_t j = 0; j < K; j++) {
            One o{&hs.next, j};
            heapApplyStep(hs.h[(size_t)j], hs.next.counts[(size_t)j], oneFields, &o,
                          &reserves[(size_t)j]);
        }
    }
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count();
}

struct Case {
    int32_t N;
    int64_t K;
    int32_t c;
};

} // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    std::vector<Case> cases = {{35, 1, 2},    {35, 16, 2},     {35, 256, 2},    {35, 256, 4},
                          {35, 4096, 2}, {35, 4096, 4},   {1000, 256, 2},  {1000, 256, 4},
                          {1000, 4096, 2}, {1000, 4096, 4}};
    if (argc > 2) {
        cases.clear();
        for (int i = 2; i + 2 < argc; i += 3)
            cases.push_back({std::atoi(argv[i]), std::atoll(argv[i + 1]), std::atoi(argv[i + 2])});
    }
    std::printf("ns per heap-step (median of %d rounds, least-most), dim %d\n", rounds, kDim);
    std::printf("%6s %6s %3s %22s %22s %8s\n", "N", "K", "c", "one after another",
                "side by side", "ratio");
    for (const Case &cs : cases) {
        Heaps hs(cs.K, cs.N, cs.c);
        std::vector<hReserve> reserves((size_t)cs.K);
        /* Enough steps a round for about 20 ms of work. */
        int steps = (int)std::max<int64_t>(4, 20000000 / (cs.K * 400));
        std::vector<double> t[2];
        for (int r = 0; r < rounds; r++) {
            for (int turn = 0; turn < 2; turn++) {
                bool side = (turn + r) % 2 == 1;
                double ns = 0;
                for (int s = 0; s < steps; s++) {
                    hs.draw(cs.N);
                    ns += stepAll(hs, side, reserves);
                }
                t[side].push_back(ns / ((double)steps * (double)cs.K));
            }
        }
        for (auto &v : t) std::sort(v.begin(), v.end());
        auto med = [](const std::vector<double> &v) { return v[v.size() / 2]; };
        std::printf("%6d %6lld %3d %8.0f (%5.0f-%5.0f) %8.0f (%5.0f-%5.0f) %7.2fx\n", cs.N,
                    (long long)cs.K, cs.c, med(t[0]), t[0].front(), t[0].back(), med(t[1]),
                    t[1].front(), t[1].back(), med(t[0]) / med(t[1]));
        std::fflush(stdout);
    }
    return 0;
}
