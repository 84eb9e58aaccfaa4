function moduleFile = build_heap(outDir, kind)
%BUILD_HEAP  Build the heap module for the MATLAB or GNU Octave it runs in.
%
%   build_heap builds the module from the C++ sources in src/ with this
%   host's own tools and says where it went; add that folder to the path to
%   use heap.  Under Octave it builds the native function heap.oct into
%   build/oct beside this file: it costs Octave less per call than a MEX
%   file and carries its own help.  Under MATLAB it builds the MEX file,
%   with its help text heap.m, into build/matlab.
%
%   Under MATLAB on Windows (64-bit) it builds heap.mexw64 with the C++
%   compiler selected for mex (mex -setup C++): MinGW-w64 or Microsoft
%   Visual C++.
%
%   build_heap(outDir) builds into outDir instead.
%   build_heap(outDir, 'mex') builds the MEX file under Octave too (into
%   build/octave when outDir is empty), with heap.m beside it.  Keep the two
%   kinds in separate folders: Octave takes an oct-file over a MEX file of
%   the same name in one folder.
%
%   A session that has already called heap keeps the module it loaded until
%   `clear heap`.  moduleFile = build_heap(...) also returns the module's
%   file name.

root = fileparts(mfilename('fullpath'));
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if nargin < 2 || isempty(kind)
    if isOctave
        kind = 'oct';
    else
        kind = 'mex';
    end
end
if ~any(strcmp(kind, {'oct', 'mex'})) || (strcmp(kind, 'oct') && ~isOctave)
    error('build_heap: kind must be ''oct'' (Octave only) or ''mex''');
end
if nargin < 1 || isempty(outDir)
    if strcmp(kind, 'oct')
        outDir = fullfile(root, 'build', 'oct');
    elseif isOctave
        outDir = fullfile(root, 'build', 'octave');
    else
        outDir = fullfile(root, 'build', 'matlab');
    end
end
if ~exist(outDir, 'dir')
    mkdir(outDir);
end

src = fullfile(root, 'src');
if strcmp(kind, 'oct')
    moduleFile = build_oct(root, src, outDir);
else
    moduleFile = build_mex(root, src, outDir, isOctave);
end

fprintf('heap module built: %s\n', moduleFile);
fprintf('Use it with: addpath(''%s'')\n', outDir);
if nargout == 0
    clear moduleFile;
end
end

function moduleFile = build_oct(root, src, outDir)
% The gateway and the store over the Octave adapter.  The doc string comes
% from matlab/heap.m.  Where the linker is GNU ld, only the installer Gheap
% is exported and the module binds its own calls.
moduleFile = fullfile(outDir, 'heap.oct');
addpath(fullfile(root, 'scripts'));
% The generated header goes to a folder of its own, so outDir ends up
% holding the module alone.
work = tempname();
mkdir(work);
cleanup = onCleanup(@() confirm_rmdir(work));
heap_help_header(fullfile(root, 'matlab', 'heap.m'), fullfile(work, 'heap_help.h'));
args = {'-DHEAP_OCT', ['-I' src], ['-I' work]};
if isunix() && ~ismac()
    args(end + 1:end + 2) = {['-Wl,--version-script=' fullfile(src, 'heapoct.map')], ...
                             '-Wl,-Bsymbolic'};
end
sources = {fullfile(src, 'heap.cpp'), fullfile(src, 'step.cpp'), ...
           fullfile(src, 'handle_keyed.cpp'), ...
           fullfile(src, 'heapstore.cpp'), fullfile(src, 'octadapter.cpp')};
with_cxxflags('-std=c++17 -O2 -fvisibility=hidden -fvisibility-inlines-hidden', ...
              @() mkoctfile(args{:}, '-o', moduleFile, sources{:}));
end

function moduleFile = build_mex(root, src, outDir, isOctave)
% HEAP_USE_HOST_MEX_H makes src/host.h take the host's own mex.h instead
% of the project's declarations for its test host.  Octave does not keep a
% foreign data block on an array, so there handles are keys.
if isOctave
    handles = 'handle_keyed.cpp';
else
    handles = 'handle_block.cpp';
end
sources = {fullfile(src, 'heap.cpp'), fullfile(src, 'step.cpp'), fullfile(src, handles), ...
           fullfile(src, 'mexversion.cpp'), fullfile(src, 'heapstore.cpp')};
moduleFile = fullfile(outDir, ['heap.' mexext()]);
if isOctave
    with_cxxflags('-std=c++17 -O2 -fvisibility=hidden', @() ...
        mex('-DHEAP_USE_HOST_MEX_H', ['-I' src], '-o', moduleFile, sources{:}));
else
    flags = matlab_mex_flags();
    mex('-DHEAP_USE_HOST_MEX_H', ['-I' src], flags{:}, ...
        '-outdir', outDir, '-output', 'heap', sources{:});
end
% `help heap` reads the comments of heap.m beside the module; calls still
% go to the module, which the host prefers within one folder.
helpFile = fullfile(outDir, 'heap.m');
if ~strcmp(fullfile(root, 'matlab', 'heap.m'), helpFile)
    copyfile(fullfile(root, 'matlab', 'heap.m'), helpFile);
end
end

function flags = matlab_mex_flags()
% C++17 in the variable of the compiler mex uses.  MinGW-w64 links libgcc
% and libstdc++ in: a MATLAB user has no MinGW DLLs on the path.  Refuses,
% before anything is built, what cannot give a working heap.mexw64.
if ~ispc()
    flags = {'CXXFLAGS=$CXXFLAGS -std=c++17'};
    return;
end
if ~strcmp(mexext(), 'mexw64')
    error('build_heap: on Windows heap builds for 64-bit MATLAB only (mexw64), not %s', ...
          mexext());
end
cc = mex.getCompilerConfigurations('C++', 'Selected');
if isempty(cc)
    error(['build_heap: mex has no C++ compiler selected; run "mex -setup C++" ' ...
           'and choose MinGW-w64 or Microsoft Visual C++']);
end
cc = cc(1);
if strcmpi(cc.Manufacturer, 'GNU') || ~isempty(regexpi(cc.Name, 'mingw', 'once'))
    flags = {'CXXFLAGS=$CXXFLAGS -std=c++17', ...
             'LDFLAGS=$LDFLAGS -static-libgcc -static-libstdc++'};
elseif strcmpi(cc.Manufacturer, 'Microsoft')
    flags = {'COMPFLAGS=$COMPFLAGS /std:c++17'};
else
    error(['build_heap: mex uses %s for C++; on Windows heap builds with ' ...
           'MinGW-w64 or Microsoft Visual C++ (choose one with "mex -setup C++")'], ...
          cc.Name);
end
end

function confirm_rmdir(folder)
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
end

function with_cxxflags(flags, build)
% Octave's mkoctfile takes the C++ standard from CXXFLAGS.
old = getenv('CXXFLAGS');
setenv('CXXFLAGS', flags);
try
    build();
catch err
    setenv('CXXFLAGS', old);
    rethrow(err);
end
setenv('CXXFLAGS', old);
end
