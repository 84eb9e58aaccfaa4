/* The two ways a host meets a failed allocation, for the tables that run in
 * both: the allocation gives none (heap.oct's adapter; our host by
 * default), or the host ends the call (MATLAB, Octave's MEX interface).
 */
#ifndef HEAP_TESTS_ONFAILURE_H
#define HEAP_TESTS_ONFAILURE_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "hostctl.h"

enum class OnFailure { GivesNone, EndsCall };

/* For INSTANTIATE_TEST_SUITE_P: testing::ValuesIn(kFailureModes). */
const OnFailure kFailureModes[] = {OnFailure::GivesNone, OnFailure::EndsCall};

inline std::string failureModeName(const testing::TestParamInfo<OnFailure> &p)
{
    return p.param == OnFailure::EndsCall ? "EndsCall" : "GivesNone";
}

inline void PrintTo(OnFailure m, std::ostream *os)
{
    *os << (m == OnFailure::EndsCall ? "the host ends the call" : "the allocation gives none");
}

/* The host's mode while it lives; off again after. */
struct FailureMode {
    explicit FailureMode(OnFailure m) { mxhostSetFailureEndsCall(m == OnFailure::EndsCall); }
    ~FailureMode() { mxhostSetFailureEndsCall(0); }
    FailureMode(const FailureMode &) = delete;
    FailureMode &operator=(const FailureMode &) = delete;
};

#endif /* HEAP_TESTS_ONFAILURE_H */
