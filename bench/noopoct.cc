// The no-op module as a native Octave function: it takes any arguments and
// hands back as many outputs as it is asked for, each a real scalar, like
// noop.c.  Timed with the argument lists of heap, it gives what a call to
// an oct-file costs Octave alone, the floor under every heap.oct command.
#include <octave/oct.h>

DEFUN_DLD(noopoct, , nargout, "A function that does nothing (benchmarks).")
{
    octave_value_list out(nargout > 0 ? nargout : 0);
    for (int i = 0; i < nargout; i++) out(i) = octave_value(0.0);
    return out;
}
