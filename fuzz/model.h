/* The fuzzer's model of a heap: which record sits at which position and
 * what it holds, as the store's rules for insertion, replacement and
 * removal make it.  The checks compare a heap with it after every call
 * that moves nodes, position by position.
 */
#ifndef HEAP_FUZZ_MODEL_H
#define HEAP_FUZZ_MODEL_H

#include <stddef.h>

#include <string>
#include <vector>

#include "heapcheck.h"

namespace heapfuzz {

/* A record the call obtains is known by its number (fresh > 0) until it is
 * seen. */
struct ModelNode {
    const hNode *at = nullptr;
    int fresh = 0;
    bool rewritten = false; /* given new contents by the call */
    heapcheck::NodeFields f;
};

struct Model {
    std::vector<ModelNode> pos; /* position k at pos[k - 1] */
    bool hasSpare = false;
    ModelNode spare;
    int maxSize = 0;
    int freshCount = 0;
};

/* A node a command is given, and whether its offsets were (type 2). */
struct NewNode {
    heapcheck::NodeFields f;
    bool offsetsGiven = false;
};

/* The model of h as it is. */
Model modelOf(const heap *h);

/* Each returns the swap count the command hands back. */
/* 'Insert': the spare record or a fresh one, at the end, up; past maxSize
 * the occupant of the last position drops into the spare slot (not when
 * the node is the new root). */
int modelInsert(Model &m, const NewNode &n);
/* 'ReplaceMin': the root's record takes the node and goes down; without
 * offsets a type-2 root keeps what its buffer held (zeros past it).  On
 * an empty heap, 'Insert'. */
int modelReplace(Model &m, const NewNode &n, const std::vector<double> &rootOffset,
                 int type);
/* 'DelMin': the last node takes the root's place and goes down. */
int modelDelMin(Model &m);

/* The model's heap, one line a position, for a report. */
std::string describeModel(const Model &m);

} // namespace heapfuzz

#endif /* HEAP_FUZZ_MODEL_H */
