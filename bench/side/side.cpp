// The side-by-side bench's C++ contender: the demo's best-first searches
// over std::priority_queue, one search at a time.
//
//   side_cpp PROBLEMS RESULTS TYPE MIN_SECONDS
//
// reads the problems side_problems.m wrote, decodes every vector with the
// search of heap type TYPE (0: every child; 1: lazy siblings), times whole
// passes until MIN_SECONDS have gone by (at least one, after an untimed
// warm-up), writes the first pass's decisions and node counts to RESULTS
// (per vector: u, then nodes; doubles) and prints
//   SIDE <seconds per vector> <passes> <most open nodes> <full ties>
// The last two let the bench check that a heap of maxSize 32768 drops
// nothing and that no two minima tie in weight and residualDimension
// (where the module and std::priority_queue could pick differently).
//
// Built with -ffp-contract=off: a fused multiply-add would round the
// children's values otherwise than the m-code does.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <vector>

namespace {

struct Problems {
  int m = 0, n = 0;
  std::vector<double> lo, hi, data;  // data: per vector R (column order), z, bias
  const double* R(int i) const { return &data[static_cast<size_t>(i) * (m * m + m + 1)]; }
  const double* z(int i) const { return R(i) + m * m; }
  double bias(int i) const { return R(i)[m * m + m]; }
};

Problems readProblems(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "side_cpp: cannot read %s\n", path);
    std::exit(1);
  }
  std::vector<double> x;
  double buf[4096];
  size_t got;
  while ((got = std::fread(buf, sizeof(double), 4096, f)) > 0) x.insert(x.end(), buf, buf + got);
  std::fclose(f);
  Problems p;
  p.m = static_cast<int>(x[0]);
  p.n = static_cast<int>(x[1]);
  p.lo.assign(x.begin() + 2, x.begin() + 2 + p.m);
  p.hi.assign(x.begin() + 2 + p.m, x.begin() + 2 + 2 * p.m);
  p.data.assign(x.begin() + 2 + 2 * p.m, x.end());
  if (p.data.size() != static_cast<size_t>(p.n) * (p.m * p.m + p.m + 1)) {
    std::fprintf(stderr, "side_cpp: %s is not a problem file\n", path);
    std::exit(1);
  }
  return p;
}

// An open node: its key, and the slot of the pool that holds its values
// (the residual target of its k undecided levels, then its decisions) and,
// for type 1, its sibling attributes.
struct Entry {
  double w;
  int k;
  int slot;
};

// priority_queue keeps the greatest on top: "a after b" puts the module's
// minimum there (lesser weight, then lesser residualDimension).
struct After {
  bool operator()(const Entry& a, const Entry& b) const {
    return a.w > b.w || (a.w == b.w && a.k > b.k);
  }
};

struct Queue : std::priority_queue<Entry, std::vector<Entry>, After> {
  void clear() { c.clear(); }
};

struct Lazy {  // type 1: what makes a node's next sibling
  double ordinal, ppd, pc, px;
};

struct Search {
  int m;
  Queue q;
  std::vector<double> pool;   // m values a slot
  std::vector<Lazy> attrs;    // a slot's type-1 attributes
  std::vector<int> freeSlots;
  std::vector<double> node;   // the node just taken
  size_t mostOpen = 0;
  long ties = 0;

  explicit Search(int m_) : m(m_), node(m_) {}

  int take() {
    if (!freeSlots.empty()) {
      int s = freeSlots.back();
      freeSlots.pop_back();
      return s;
    }
    int s = static_cast<int>(pool.size() / m);
    pool.resize(pool.size() + m);
    attrs.resize(attrs.size() + 1);
    return s;
  }

  // Takes the minimum out: its values into node, its slot freed.
  Entry popMin() {
    if (q.size() > mostOpen) mostOpen = q.size();
    Entry e = q.top();
    q.pop();
    if (!q.empty() && q.top().w == e.w && q.top().k == e.k) ++ties;
    std::memcpy(node.data(), &pool[static_cast<size_t>(e.slot) * m], m * sizeof(double));
    freeSlots.push_back(e.slot);
    return e;
  }

  void reset() {
    q.clear();
    freeSlots.clear();
    for (int s = static_cast<int>(pool.size() / m) - 1; s >= 0; --s) freeSlots.push_back(s);
  }

  // Type 0: an expanded node pushes all its children.
  int decodeAll(const Problems& P, int i, double* u) {
    reset();
    const double* R = P.R(i);
    const double bias = P.bias(i);
    std::memcpy(node.data(), P.z(i), m * sizeof(double));
    int k = m, n = 0;
    double pd = 0;
    for (;;) {
      ++n;
      const int kk = k - 1;
      const double* col = R + kk * m;
      const double rkk = col[kk], tk = node[kk], b = bias * kk;
      for (double x = P.lo[kk]; x <= P.hi[kk]; x += 1) {
        const double d = tk - rkk * x;
        const int s = take();
        double* v = &pool[static_cast<size_t>(s) * m];
        for (int j = 0; j < kk; ++j) v[j] = node[j] - col[j] * x;
        v[kk] = x;
        for (int j = k; j < m; ++j) v[j] = node[j];
        q.push({pd + d * d + b, kk, s});
      }
      const Entry e = popMin();
      k = e.k;
      if (k == 0) break;
      pd = e.w - bias * k;
    }
    std::memcpy(u, node.data(), m * sizeof(double));
    return n;
  }

  // Type 1: an expanded node pushes its best child, and a node taken from
  // the heap pushes its next sibling.
  int decodeLazy(const Problems& P, int i, double* u) {
    reset();
    const double* R = P.R(i);
    const double bias = P.bias(i);
    std::memcpy(node.data(), P.z(i), m * sizeof(double));
    int k = m, n = 0;
    double pd = 0;
    for (;;) {
      ++n;
      const int kk = k - 1;
      const double* col = R + kk * m;
      const double rkk = col[kk];
      const double c = node[kk] / rkk;
      const double x = std::fmin(std::fmax(std::round(c), P.lo[kk]), P.hi[kk]);
      const double d = node[kk] - rkk * x;
      const int s = take();
      double* v = &pool[static_cast<size_t>(s) * m];
      for (int j = 0; j < kk; ++j) v[j] = node[j] - col[j] * x;
      v[kk] = x;
      for (int j = k; j < m; ++j) v[j] = node[j];
      attrs[s] = {1, pd, c, x};
      q.push({pd + d * d + bias * kk, kk, s});
      const Entry e = popMin();
      k = e.k;
      if (k == 0) break;
      const Lazy a = attrs[e.slot];   // the slot is free, not yet reused
      const double* col1 = R + k * m;
      const double r1 = col1[k];
      const double dp = r1 * (a.pc - a.px);
      pd = a.ppd + dp * dp;
      if (a.ordinal < P.hi[k] - P.lo[k] + 1) {
        const double xs = zigzagNext(a.px, a.pc, P.lo[k], P.hi[k]);
        const double ds = r1 * (a.pc - xs), dx = a.px - xs;
        const int t = take();
        double* w = &pool[static_cast<size_t>(t) * m];
        for (int j = 0; j < k; ++j) w[j] = node[j] + col1[j] * dx;
        w[k] = xs;
        for (int j = k + 1; j < m; ++j) w[j] = node[j];
        attrs[t] = {a.ordinal + 1, a.ppd, a.pc, xs};
        q.push({a.ppd + ds * ds + bias * k, k, t});
      }
    }
    std::memcpy(u, node.data(), m * sizeof(double));
    return n;
  }

  static double sign(double v) { return (v > 0) - (v < 0); }

  // The integer after prev in the zig-zag order of [lo, hi] around c.
  static double zigzagNext(double prev, double c, double lo, double hi) {
    const double r = std::round(c);
    double s = sign(c - r);
    if (s == 0) s = 1;
    const double d = prev - r;
    double x;
    if (d == 0) x = r + s;
    else if (sign(d) == s) x = r - d;
    else x = r - d + s;
    if (x < lo || x > hi) x = d == 0 ? r - s : prev + sign(d);
    return x;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: side_cpp PROBLEMS RESULTS TYPE MIN_SECONDS\n");
    return 2;
  }
  const Problems P = readProblems(argv[1]);
  const int type = std::atoi(argv[3]);
  const double minSeconds = std::atof(argv[4]);
  const int m = P.m, n = P.n;
  Search search(m);
  std::vector<double> out(static_cast<size_t>(n) * (m + 1)), scratch(m);
  auto one = [&](int i, double* u) {
    return type == 0 ? search.decodeAll(P, i, u) : search.decodeLazy(P, i, u);
  };
  for (int i = 0; i < n && i < 64; ++i) one(i, scratch.data());

  using clock = std::chrono::steady_clock;
  int passes = 0;
  double spent = 0;
  while (passes == 0 || spent < minSeconds) {
    const auto t0 = clock::now();
    for (int i = 0; i < n; ++i) {
      double* row = passes == 0 ? &out[static_cast<size_t>(i) * (m + 1)] : scratch.data();
      const int nodes = one(i, row);
      if (passes == 0) row[m] = nodes;
    }
    spent += std::chrono::duration<double>(clock::now() - t0).count();
    ++passes;
  }
  FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(out.data(), sizeof(double), out.size(), f) != out.size()) {
    std::fprintf(stderr, "side_cpp: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fclose(f);
  std::printf("SIDE %.9g %d %zu %ld\n", spent / (static_cast<double>(passes) * n), passes,
              search.mostOpen, search.ties);
  return 0;
}
