function moduleFile = build_heap(outDir)
%BUILD_HEAP  Build the heap module for the MATLAB or GNU Octave it runs in.
%
%   build_heap builds the module from the C++ sources in src/ with this
%   host's own mex command and puts it, with its help text heap.m, into
%   build/octave (under Octave) or build/matlab (under MATLAB) beside this
%   file.  It then says where the module went; add that folder to the path
%   to use heap.
%
%   build_heap(outDir) builds into outDir instead.  A session that has
%   already called heap keeps the module it loaded until `clear heap`.
%   moduleFile = build_heap(...) also returns the module's file name.

root = fileparts(mfilename('fullpath'));
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if nargin < 1 || isempty(outDir)
    if isOctave
        outDir = fullfile(root, 'build', 'octave');
    else
        outDir = fullfile(root, 'build', 'matlab');
    end
end
if ~exist(outDir, 'dir')
    mkdir(outDir);
end

src = fullfile(root, 'src');
sources = {fullfile(src, 'heap.cpp'), fullfile(src, 'mexversion.cpp'), ...
           fullfile(src, 'heapstore.cpp')};
moduleFile = fullfile(outDir, ['heap.' mexext()]);

% HEAP_USE_HOST_MEX_H makes src/host.h take the host's own mex.h instead
% of the project's declarations for its test host.
if isOctave
    % Octave's mex hands everything to mkoctfile, which takes the C++
    % standard from CXXFLAGS.
    oldFlags = getenv('CXXFLAGS');
    setenv('CXXFLAGS', '-std=c++17 -O2 -fvisibility=hidden');
    try
        mex('-DHEAP_USE_HOST_MEX_H', ['-I' src], '-o', moduleFile, sources{:});
    catch err
        setenv('CXXFLAGS', oldFlags);
        rethrow(err);
    end
    setenv('CXXFLAGS', oldFlags);
else
    mex('-DHEAP_USE_HOST_MEX_H', ['-I' src], 'CXXFLAGS=$CXXFLAGS -std=c++17', ...
        '-outdir', outDir, '-output', 'heap', sources{:});
end

% `help heap` reads the comments of heap.m beside the module; calls still
% go to the module, which the host prefers within one folder.
helpFile = fullfile(outDir, 'heap.m');
if ~strcmp(fullfile(root, 'matlab', 'heap.m'), helpFile)
    copyfile(fullfile(root, 'matlab', 'heap.m'), helpFile);
end

fprintf('heap module built: %s\n', moduleFile);
fprintf('Use it with: addpath(''%s'')\n', outDir);
if nargout == 0
    clear moduleFile;
end
end
