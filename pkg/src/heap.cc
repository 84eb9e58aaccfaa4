/* The self-test of the installed heap.oct, for `test heap`.
 *
 * Never compiled: pkg install copies the %! blocks below into heap.cc-tst
 * beside heap.oct, which is where `test heap` looks for the tests of an
 * oct-file.  They stay short: the project's own suites test the module in
 * depth.
 */

/*
%!test
%! ## The lightest node comes out first, its vectors as columns; DelMin
%! ## uncovers the next.
%! h = heap ("Init", 3, 0);
%! assert ([heap("GetDim", h), heap("GetMaxSize", h), heap("GetSize", h)],
%!         [3, 32768, 0]);
%! n = heap ("Insert", h, 2.5, [1 2], 3, 2);
%! n = heap ("Insert", h, 0.5, 7, [8 9], 1);
%! n = heap ("Insert", h, 1.5, [], [4 5 6], 0);
%! assert (heap ("GetSize", h), 3);
%! [w, pRT, aSD, rD] = heap ("GetMin", h);
%! assert ({w, pRT, aSD, rD}, {0.5, 7, [8; 9], 1});
%! n = heap ("DelMin", h);
%! [w, pRT, aSD, rD] = heap ("GetMin", h);
%! assert ({w, pRT, aSD, rD}, {1.5, zeros(0, 1), [4; 5; 6], 0});
%! n = heap ("DelMin", h);
%! n = heap ("DelMin", h);
%! [w, pRT, aSD, rD] = heap ("GetMin", h);
%! assert ({w, pRT, aSD, rD}, {-1, [], [], []});
%! heap ("Delete", h, "h");

%!test
%! ## Equal weights: the smaller residualDimension first.
%! h = heap ("Init", 2, 0);
%! n = heap ("Insert", h, 1, [5 6], [], 2);
%! n = heap ("Insert", h, 1, 5, 6, 1);
%! [w, pRT, aSD, rD] = heap ("GetMin", h);
%! assert ({w, pRT, aSD, rD}, {1, 5, 6, 1});
%! heap ("Delete", h, "h");

%!test
%! ## A type 2 node keeps all its attributes; ReplaceMin swaps out the
%! ## lightest node.
%! h = heap ("Init", 3, 2);
%! n = heap ("Insert", h, 4, [1 2], 3, 2, 1, 2, 3, 4, [5 6], 7, 8, 9, 10);
%! n = heap ("Insert", h, 2, 1, [2 3], 1, 11, 12, 13, 14, 15, 16, 17, 18, 19);
%! out = cell (1, 13);
%! [out{:}] = heap ("GetMin", h);
%! assert (out, {2, 1, [2; 3], 1, 11, 12, 13, 14, 15, 16, 17, 18, 19});
%! n = heap ("ReplaceMin", h, 6, [], [1 2 3], 0, 0, 0, 0, 0, [], 0, 0, 0, 0);
%! [out{:}] = heap ("GetMin", h);
%! assert (out, {4, [1; 2], 3, 2, 1, 2, 3, 4, [5; 6], 7, 8, 9, 10});
%! assert (heap ("GetSize", h), 2);
%! heap ("Delete", h, "h");

%!test
%! ## A heap never holds more than its heapSize nodes.
%! h = heap ("Init", 1, 2, 1);
%! for w = [3 1 2]
%!   n = heap ("Insert", h, w, [], w, 0, 1, 2, 3, 4);
%! endfor
%! assert (heap ("GetSize", h), 2);
%! heap ("Delete", h, "h");

%!test
%! ## A wrong call prints the command's usage and sets no output, so asking
%! ## for one fails; the heap is left as it was.
%! h = heap ("Init", 2, 0);
%! txt = evalc ("heap ('Insert', h, 1)");
%! usage = "\nUsage: nSwaps = heap('Insert', myHeap";
%! assert (strncmp (txt, usage, numel (usage)));
%! assert (! isempty (strfind (txt, "Invalid heap operation, please try again.")));
%! assigned = true;
%! try
%!   evalc ("n = heap ('Insert', h, 1);");
%! catch
%!   assigned = false;
%! end_try_catch
%! assert (! assigned);
%! assert (! exist ("n", "var"));
%! assert (heap ("GetSize", h), 0);
%! heap ("Delete", h, "h");

%!test
%! ## Delete clears the caller's variable; a copy of the handle made before
%! ## then names no heap.
%! h = heap ("Init", 2, 1);
%! g = h;
%! heap ("Delete", h, "h");
%! assert (! exist ("h", "var"));
%! txt = evalc ("try, n = heap ('GetSize', g); end_try_catch");
%! assert (! isempty (strfind (txt, "myHeap is not a valid heap handle")));

%!test
%! ## The help text is compiled into heap.oct.
%! txt = get_help_text ("heap");
%! assert (! isempty (strfind (txt, "Bounded min-heap of search nodes")));
%! assert (! isempty (strfind (txt, "heap('Delete', myHeap, 'myHeap');")));
*/
