// The no-op oct-file with GetMin's output shapes: outputs 2 and 3 (and 9,
// a type-2 heap's offsets) are 4x1 real columns (zeros), the others real
// scalars.  Beside noopoct it shows what handing back GetMin's columns costs
// Octave by itself; given the arguments of 'Expand', which hands back what
// GetMin does, it is the floor under 'Expand'.
#include <octave/oct.h>

DEFUN_DLD(noopcolumns, , nargout, "A function that does nothing but return columns (benchmarks).")
{
    octave_value_list out(nargout > 0 ? nargout : 0);
    for (int i = 0; i < nargout; i++) {
        if (i == 1 || i == 2 || i == 8)
            out(i) = octave_value(NDArray(dim_vector(4, 1), 0.0));
        else
            out(i) = octave_value(0.0);
    }
    return out;
}
