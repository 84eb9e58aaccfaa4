/* The heap store against std::priority_queue on the same work.
 *
 * Four workloads at 1,000, 32,768 and 1,000,000 nodes and dim 2, 8 and 32:
 * insertion into an empty heap, removal of every node, replacement of the
 * minimum, and the best-first step (take the minimum, remove it, insert two
 * children carrying its values).  The queue holds pointers to pooled nodes
 * with the same payload (weight, residualDimension, dim values copied in)
 * and the same order; in the best-first step it keeps the same bound by
 * dropping the last element of its array, which is what the store's
 * capacity rule does.  The store allocates through the host allocator,
 * whose cost per block is part of its figure; "hostblock" times that
 * allocator alone, and store_bench_bare runs everything over plain
 * calloc/free to show the store's own share.  A summary of ns per
 * operation and the ratio store/queue follows the usual table.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "heapstore.h"
#include "hostctl.h"

namespace {

/* ---- inputs ------------------------------------------------------------- */

/* Weights and increments drawn up front, so both sides see the same
 * sequence and no generator runs inside the timed loops. */
struct Draws {
    std::vector<double> w;
    size_t at = 0;
    Draws(size_t n, double scale, uint64_t seed) : w(n)
    {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> u(0.0, scale);
        for (double &x : w) x = u(rng);
    }
    double next()
    {
        double x = w[at];
        if (++at == w.size()) at = 0;
        return x;
    }
};

const size_t kDraws = 1 << 20;

int32_t splitOf(int32_t dim) { return dim / 2; }

void setOps(benchmark::State &st, double ops)
{
    /* Shown as time per operation; the summary reads it back. */
    st.counters["t/op"] = benchmark::Counter(
        ops, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/* ---- the store ---------------------------------------------------------- */

heap *newStore(int32_t dim, int32_t maxSize)
{
    heap *h = heapInitT(dim, maxSize, 0);
    if (!h) std::abort();
    return h;
}

void freeStore(heap *h)
{
    heapFree(h);
}

void fillStore(heap *h, int32_t n, Draws &d, const double *v)
{
    int32_t rd = splitOf(h->dim);
    for (int32_t i = 0; i < n; i++)
        if (heapInsertB(d.next(), v, v + rd, rd, h) < 0) std::abort();
}

/* ---- the queue ---------------------------------------------------------- */

struct PNode {
    double weight;
    int32_t residualDimension;
    double *values;
};

struct Later {
    bool operator()(const PNode *a, const PNode *b) const
    {
        return b->weight < a->weight ||
               (b->weight == a->weight && b->residualDimension < a->residualDimension);
    }
};

/* std::priority_queue with its array in reach, for the capacity rule. */
struct Queue : std::priority_queue<PNode *, std::vector<PNode *>, Later> {
    std::vector<PNode *> &array() { return c; }
};

/* Nodes and their values in two slabs, recycled through a free list. */
struct Pool {
    std::vector<PNode> nodes;
    std::vector<double> values;
    std::vector<PNode *> freeList;
    int32_t dim;

    Pool(size_t n, int32_t d) : nodes(n), values(n * (size_t)(d > 0 ? d : 1)), dim(d)
    {
        freeList.reserve(n);
        for (size_t i = n; i-- > 0;) {
            nodes[i].values = &values[i * (size_t)(d > 0 ? d : 1)];
            freeList.push_back(&nodes[i]);
        }
    }
    PNode *make(double w, const double *prt, const double *asd, int32_t rd)
    {
        PNode *p = freeList.back();
        freeList.pop_back();
        p->weight = w;
        p->residualDimension = rd;
        std::memcpy(p->values, prt, (size_t)rd * sizeof(double));
        std::memcpy(p->values + rd, asd, (size_t)(dim - rd) * sizeof(double));
        return p;
    }
    void release(PNode *p) { freeList.push_back(p); }
};

void fillQueue(Queue &q, Pool &pool, int32_t n, Draws &d, const double *v)
{
    int32_t rd = splitOf(pool.dim);
    q.array().reserve((size_t)n + 2);
    for (int32_t i = 0; i < n; i++) q.push(pool.make(d.next(), v, v + rd, rd));
}

/* ---- workloads ---------------------------------------------------------- */

void storeInsert(benchmark::State &st)
{
    int32_t n = (int32_t)st.range(0), dim = (int32_t)st.range(1);
    std::vector<double> v(dim, 0.5);
    Draws d(kDraws, 1.0, 1);
    for (auto _ : st) {
        st.PauseTiming();
        heap *h = newStore(dim, n);
        st.ResumeTiming();
        fillStore(h, n, d, v.data());
        st.PauseTiming();
        freeStore(h);
        st.ResumeTiming();
    }
    setOps(st, (double)n * (double)st.iterations());
}

void queueInsert(benchmark::State &st)
{
    int32_t n = (int32_t)st.range(0), dim = (int32_t)st.range(1);
    std::vector<double> v(dim, 0.5);
    Draws d(kDraws, 1.0, 1);
    Pool pool((size_t)n, dim);
    for (auto _ : st) {
        st.PauseTiming();
        Queue q;
        st.ResumeTiming();
        fillQueue(q, pool, n, d, v.data());
        st.PauseTiming();
        for (PNode *p : q.array()) pool.release(p);
        q = Queue();
        st.ResumeTiming();
    }
    setOps(st, (double)n * (double)st.iterations());
}

void storeRemove(benchmark::State &st)
{
    int32_t n = (int32_t)st.range(0), dim = (int32_t)st.range(1);
    std::vector<double> v(dim, 0.5);
    Draws d(kDraws, 1.0, 2);
    for (auto _ : st) {
        st.PauseTiming();
        heap *h = newStore(dim, n);
        fillStore(h, n, d, v.data());
        st.ResumeTiming();
        while (h->root) heapDelMini(h);
        st.PauseTiming();
        freeStore(h);
        st.ResumeTiming();
    }
    setOps(st, (double)n * (double)st.iterations());
}

void queueRemove(benchmark::State &st)
{
    int32_t n = (int32_t)st.range(0), dim = (int32_t)st.range(1);
    std::vector<double> v(dim, 0.5);
    Draws d(kDraws, 1.0, 2);
    Pool pool((size_t)n, dim);
    for (auto _ : st) {
        st.PauseTiming();
        Queue q;
        fillQueue(q, pool, n, d, v.data());
        st.ResumeTiming();
        while (!q.empty()) {
            pool.release(q.top());
            q.pop();
        }
    }
    setOps(st, (double)n * (double)st.iterations());
}

/* The new minimum is the old one plus a step: a child replacing its parent. */
void storeReplace(benchmark::State &st)
{
    int32_t n = (int32_t)st.range(0), dim = (int32_t)st.range(1), rd = splitOf(dim);
    std::vector<double> v(dim, 0.5);
    Draws fill(kDraws, 1.0, 3), step(kDraws, 0.5, 4);
    heap *h = newStore(dim, n);
    fillStore(h, n, fill, v.data());
    for (auto _ : st) {
        double w = h->root->biasedWeight + step.next();
        heapReplaceMinb(w, v.data(), v.data() + rd, rd, h);
    }
    setOps(st, (double)st.iterations());
    freeStore(h);
}

/* std::priority_queue has no replace-top: pop, then push. */
void queueReplace(benchmark::State &st)
{
    int32_t n = (int32_t)st.range(0), dim = (int32_t)st.range(1), rd = splitOf(dim);
    std::vector<double> v(dim, 0.5);
    Draws fill(kDraws, 1.0, 3), step(kDraws, 0.5, 4);
    Pool pool((size_t)n + 1, dim);
    Queue q;
    fillQueue(q, pool, n, fill, v.data());
    for (auto _ : st) {
        PNode *top = q.top();
        double w = top->weight + step.next();
        q.pop();
        pool.release(top);
        q.push(pool.make(w, v.data(), v.data() + rd, rd));
    }
    setOps(st, (double)st.iterations());
}

/* One best-first step on a heap kept at n nodes by the capacity rule.
 * Out of line, so a profiler can single out the timed work
 * (valgrind --tool=callgrind --toggle-collect='*storeMixedStep*'). */
__attribute__((noinline)) void storeMixedStep(heap *h, double *parent, Draws &step)
{
    int32_t dim = h->dim, rd = splitOf(dim);
    const hNode *m = heapGetMin(h);
    double w = m->biasedWeight;
    std::memcpy(parent, m->values, (size_t)dim * sizeof(double));
    heapDelMini(h);
    heapInsertB(w + step.next(), parent, parent + rd, rd, h);
    heapInsertB(w + step.next(), parent, parent + rd, rd, h);
}

void storeMixed(benchmark::State &st)
{
    int32_t n = (int32_t)st.range(0), dim = (int32_t)st.range(1);
    std::vector<double> v(dim, 0.5), parent(dim);
    Draws fill(kDraws, 1.0, 5), step(kDraws, 0.5, 6);
    heap *h = newStore(dim, n);
    fillStore(h, n, fill, v.data());
    for (auto _ : st) storeMixedStep(h, parent.data(), step);
    setOps(st, (double)st.iterations());
    freeStore(h);
}

__attribute__((noinline)) void queueMixedStep(Queue &q, Pool &pool, int32_t n,
                                              double *parent, Draws &step)
{
    int32_t dim = pool.dim, rd = splitOf(dim);
    std::vector<PNode *> &a = q.array();
    PNode *top = q.top();
    double w = top->weight;
    std::memcpy(parent, top->values, (size_t)dim * sizeof(double));
    q.pop();
    pool.release(top);
    for (int c = 0; c < 2; c++) {
        q.push(pool.make(w + step.next(), parent, parent + rd, rd));
        if ((int32_t)a.size() > n) { /* the capacity rule: drop the last */
            pool.release(a.back());
            a.pop_back();
        }
    }
}

void queueMixed(benchmark::State &st)
{
    int32_t n = (int32_t)st.range(0), dim = (int32_t)st.range(1);
    std::vector<double> v(dim, 0.5), parent(dim);
    Draws fill(kDraws, 1.0, 5), step(kDraws, 0.5, 6);
    Pool pool((size_t)n + 2, dim);
    Queue q;
    fillQueue(q, pool, n, fill, v.data());
    for (auto _ : st) queueMixedStep(q, pool, n, parent.data(), step);
    setOps(st, (double)st.iterations());
}

/* The host allocator alone: one node's blocks made, kept and given back,
 * with n nodes' blocks alive. */
void hostBlock(benchmark::State &st)
{
    int32_t n = (int32_t)st.range(0), dim = (int32_t)st.range(1);
    heap *h = newStore(dim, n);
    std::vector<double> v(dim, 0.5);
    Draws fill(kDraws, 1.0, 7);
    fillStore(h, n, fill, v.data());
    for (auto _ : st) {
        void *node = mxCalloc(1, sizeof(hNode));
        mexMakeMemoryPersistent(node);
        void *values = mxCalloc((size_t)dim, sizeof(double));
        mexMakeMemoryPersistent(values);
        mxFree(values);
        mxFree(node);
    }
    setOps(st, (double)st.iterations());
    freeStore(h);
}

/* ---- summary ------------------------------------------------------------ */

#ifdef STORE_BENCH_BARE_ALLOC
const char *const kAllocator = "plain calloc/free (store_bench_bare)";
#else
const char *const kAllocator = "the host allocator (libmx)";
#endif

/* The usual console table, then ns/op side by side with the ratio. */
class Summary : public benchmark::ConsoleReporter {
  public:
    Summary() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            auto c = r.counters.find("t/op");
            if (c == r.counters.end()) continue;
            /* function name: workload/impl; args: nodes/dim */
            const std::string &fn = r.run_name.function_name;
            size_t slash = fn.find('/');
            if (slash == std::string::npos) continue;
            std::string key = fn.substr(0, slash) + "/" + r.run_name.args;
            std::string impl = fn.substr(slash + 1);
            double ns = c->second.value * 1e9;
            if (impl == "store")
                rows_[key].store = ns;
            else if (impl == "queue")
                rows_[key].queue = ns;
            else
                rows_[key].store = ns, rows_[key].alone = true;
            if (std::find(order_.begin(), order_.end(), key) == order_.end())
                order_.push_back(key);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nThe store over %s; ratio = store / queue.\n", kAllocator);
        std::printf("%-24s %14s %14s %8s\n", "workload/nodes/dim", "store ns/op",
                    "queue ns/op", "ratio");
        for (const std::string &k : order_) {
            const Row &r = rows_[k];
            if (r.alone)
                std::printf("%-24s %14.1f %14s %8s\n", k.c_str(), r.store, "-", "-");
            else if (r.store > 0 && r.queue > 0)
                std::printf("%-24s %14.1f %14.1f %7.2fx\n", k.c_str(), r.store, r.queue,
                            r.store / r.queue);
            else if (r.store > 0)
                std::printf("%-24s %14.1f %14s %8s\n", k.c_str(), r.store, "-", "-");
            else
                std::printf("%-24s %14s %14.1f %8s\n", k.c_str(), "-", r.queue, "-");
        }
        std::fflush(stdout);
    }

  private:
    struct Row {
        double store = 0, queue = 0;
        bool alone = false;
    };
    std::map<std::string, Row> rows_;
    std::vector<std::string> order_;
};

void registerAll()
{
    struct Pair {
        const char *workload;
        void (*store)(benchmark::State &);
        void (*queue)(benchmark::State &);
    } pairs[] = {
        {"insert", storeInsert, queueInsert},
        {"remove", storeRemove, queueRemove},
        {"replace", storeReplace, queueReplace},
        {"mixed", storeMixed, queueMixed},
    };
    /* Smaller heaps first: a run at 1,000,000 nodes leaves the C heap
     * fragmented, which would slow every allocation that comes after it. */
    const int64_t sizes[] = {1000, 32768, 1000000}, dims[] = {2, 8, 32};
    for (int64_t n : sizes)
        for (const Pair &p : pairs)
            for (int64_t d : dims) {
                std::string base = p.workload;
                benchmark::RegisterBenchmark((base + "/store").c_str(), p.store)
                    ->Args({n, d})
                    ->MinTime(0.2);
                benchmark::RegisterBenchmark((base + "/queue").c_str(), p.queue)
                    ->Args({n, d})
                    ->MinTime(0.2);
            }
    for (int64_t n : sizes)
        benchmark::RegisterBenchmark("hostblock/alloc+free", hostBlock)
            ->Args({n, 8})
            ->MinTime(0.2);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
    return 0;
}
