# Thin driver over CMake and the Octave tools.  `make` builds every module,
# `make check` builds and runs every test.  Both install missing Debian
# packages first when run as root (scripts/install-deps).

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
BUILD := build
SHELL := /bin/bash

.PHONY: all deps native mexglx octave oct check check-native check-mexglx \
        check-octave bench demo fuzz clean asan check-asan check-valgrind \
        fuzz-build check-fuzz fuzz-long bench-octave bench-core check-octave-asan \
        dist check-package figures check-parallel check-suites bench-parallel \
        mingw check-windows osan-suite-oct osan-suite-mex check-octave-versions \
        bench-side

all: deps native mexglx octave mingw

deps:
	@scripts/install-deps

$(BUILD)/native/CMakeCache.txt:
	cmake -S . -B $(BUILD)/native $(CMAKE_FLAGS)

$(BUILD)/mexglx/CMakeCache.txt:
	cmake -S . -B $(BUILD)/mexglx -DHEAP_I386=ON $(CMAKE_FLAGS)

native: $(BUILD)/native/CMakeCache.txt
	cmake --build $(BUILD)/native -j $(JOBS)

mexglx: $(BUILD)/mexglx/CMakeCache.txt
	cmake --build $(BUILD)/mexglx -j $(JOBS)

# ---- Windows x64 -----------------------------------------------------
# build/mingw: heap.mexw64, libmx.dll and libmex.dll with MinGW-w64; the
# host, store, gateway and bad-input tests run under Wine (scripts/wine-run,
# a prefix in build/mingw/wineprefix) and the PE checks read the DLLs'
# tables.  See docs/windows.md.
$(BUILD)/mingw/CMakeCache.txt:
	cmake -S . -B $(BUILD)/mingw -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/mingw-w64-x86_64.cmake) \
	  $(CMAKE_FLAGS)

mingw: $(BUILD)/mingw/CMakeCache.txt
	cmake --build $(BUILD)/mingw -j $(JOBS)

# ---- Octave module ---------------------------------------------------
# The same sources against Octave's own mex.h (it defines HAVE_OCTAVE, which
# selects the Octave-only lines).  mkoctfile passes -W... to the compiler and
# takes the rest of the compiler flags from CXXFLAGS.  heap.m beside the
# module gives `help heap`; Octave calls the MEX file, not the .m, when both
# sit in one folder.  The module is linked under a temporary name and renamed
# so that a session that has it loaded keeps a whole file.
MKOCTFILE ?= mkoctfile
OCTAVE ?= octave-cli
OCT_RUN = $(OCTAVE) --no-gui --norc --no-history --no-window-system
OCT_DIR := $(BUILD)/octave
OCT_SRCS := src/heap.cpp src/step.cpp src/handle_keyed.cpp src/mexversion.cpp src/heapstore.cpp
# Every header the modules are built from.
OCT_HDRS := src/host.h src/heapstore.h src/handle.h src/heaptexts.h src/gateway.h src/steptexts.h
OCT_CXXFLAGS ?= -std=c++17 -O2 -g -fvisibility=hidden -fvisibility-inlines-hidden
# The bug-report contact of the usage text, as for CMake's
# -DHEAP_MAINTAINER_CONTACT=...; mkoctfile hands it through a shell, hence
# the inner quotes.  Plain text: no quotes or backslashes.
OCT_CONTACT :=
ifneq ($(HEAP_MAINTAINER_CONTACT),)
OCT_CONTACT := "-DHEAP_MAINTAINER_CONTACT='\"$(HEAP_MAINTAINER_CONTACT)\"'"
endif
OCT_DEFS := -DHEAP_USE_HOST_MEX_H $(OCT_CONTACT)

octave: $(OCT_DIR)/heap.mex $(OCT_DIR)/heap.m oct

# ---- heap.oct: the native Octave function --------------------------------
# The gateway and the store over src/octadapter.cpp instead of Octave's MEX
# interface (much of a MEX call's cost).  Only Gheap, the installer Octave
# looks up, is exported; -Bsymbolic and hidden visibility bind the module's
# mx*/mex* calls to the adapter, never to Octave's functions of those names.
# The doc string is made from matlab/heap.m, the one help text.
OCTN_DIR := $(BUILD)/oct
OCTN_SRCS := src/heap.cpp src/step.cpp src/handle_keyed.cpp src/heapstore.cpp src/octadapter.cpp
OCTN_LDFLAGS := -Wl,--version-script=$(abspath src/heapoct.map) -Wl,-Bsymbolic

oct: $(OCTN_DIR)/heap.oct

$(OCTN_DIR)/heap_help.h: matlab/heap.m scripts/heap_help_header.m
	@mkdir -p $(OCTN_DIR)
	$(OCT_RUN) --path $(abspath scripts) --eval "heap_help_header('$<', '$@')"

$(OCTN_DIR)/heap.oct: $(OCTN_SRCS) $(OCT_HDRS) src/heapoct.map \
                      $(OCTN_DIR)/heap_help.h Makefile
	CXXFLAGS="$(OCT_CXXFLAGS)" $(MKOCTFILE) -DHEAP_OCT $(OCT_CONTACT) \
	  -I$(OCTN_DIR) -Wall -Wextra $(OCTN_LDFLAGS) -o $(OCTN_DIR)/heap.tmp.oct $(OCTN_SRCS)
	mv -f $(OCTN_DIR)/heap.tmp.oct $@

$(OCT_DIR)/heap.mex: $(OCT_SRCS) $(OCT_HDRS) Makefile
	@mkdir -p $(OCT_DIR)
	CXXFLAGS="$(OCT_CXXFLAGS)" $(MKOCTFILE) --mex $(OCT_DEFS) \
	  -Wall -Wextra -o $(OCT_DIR)/heap.tmp.mex $(OCT_SRCS)
	mv -f $(OCT_DIR)/heap.tmp.mex $@

$(OCT_DIR)/heap.m: matlab/heap.m
	@mkdir -p $(OCT_DIR)
	cp $< $@

# ---- tests -----------------------------------------------------------
# check-parallel and check-octave-versions run beside the other suites,
# which run one after another; their logs follow theirs.  heap.oct is built
# first, so that two makes never build it at once.
check: deps oct
	@mkdir -p $(BUILD); \
	$(MAKE) --no-print-directory check-parallel > $(BUILD)/check-parallel.log 2>&1 & side=$$!; \
	$(MAKE) --no-print-directory check-octave-versions > $(BUILD)/check-octave-versions.log 2>&1 & \
	vers=$$!; \
	$(MAKE) --no-print-directory check-suites; rc=$$?; \
	wait $$side; prc=$$?; wait $$vers; vrc=$$?; \
	for s in parallel octave-versions; do \
	  echo "---- check-$$s (beside the others): $(BUILD)/check-$$s.log"; \
	  cat $(BUILD)/check-$$s.log; \
	done; \
	[ $$prc -eq 0 ] || echo "check-parallel FAILED"; \
	[ $$vrc -eq 0 ] || echo "check-octave-versions FAILED"; \
	[ $$rc -eq 0 ] && [ $$prc -eq 0 ] && [ $$vrc -eq 0 ]

check-suites: deps native mexglx octave mingw check-native check-mexglx check-windows \
       check-octave check-octave-asan check-package check-asan check-valgrind check-fuzz

# The valgrind pass is its own step (check-valgrind), run once.
check-native: native
	cd $(BUILD)/native && ctest --output-on-failure -j $(JOBS) -LE valgrind

check-mexglx: mexglx
	cd $(BUILD)/mexglx && ctest --output-on-failure -j $(JOBS)

check-windows: mingw
	cd $(BUILD)/mingw && ctest --output-on-failure -j $(JOBS)

# The one Octave suite, against heap.oct and against heap.mex, then both
# modules in one session (the MEX file under another name), each driven,
# and the two given the same odd inputs.  Each run fails when heap.oct says
# at its unload that it still held blocks (tests/no-held-blocks).
# --no-history: Octave 7.3 reports an error at exit when it saves history.
HELD := $(abspath tests/no-held-blocks)

check-octave: octave
	cd tests/octave && $(HELD) $(OCT_RUN) \
	  --eval "run_tests('$(abspath $(OCTN_DIR))', '$(abspath $(OCTN_DIR))/heap.oct')"
	cd tests/octave && $(HELD) $(OCT_RUN) \
	  --eval "run_tests('$(abspath $(OCT_DIR))', '$(abspath $(OCT_DIR))/heap.mex')"
	cd tests/octave && $(HELD) $(OCT_RUN) \
	  --eval "check_binding('$(abspath $(OCTN_DIR))/heap.oct', '$(abspath $(OCT_DIR))/heap.mex')"

# heap.oct and heap_simulate on worker processes of Octave's parallel
# package, and on a cluster of one octave-pserver on this machine.
check-parallel: oct
	tests/parallel/run $(OCTN_DIR)

# ---- other Octave releases -------------------------------------------------
# The modules, the Octave suite, the package and (where the release has the
# parallel package) the parallel suite on each release's own Octave, in a
# minimal Debian tree entered with chroot, as root.  A tree is made once and
# kept under OCTAVE_TREES, outside the checkout so that fresh clones on one
# machine share it, until its release or package list changes.  See
# docs/octave.md.
OCTAVE_RELEASES ?= trixie sid
OCTAVE_TREES ?= /var/cache/heap-octave-trees

check-octave-versions: deps
	tests/octave-versions/run $(OCTAVE_TREES) $(BUILD)/octave-versions $(OCTAVE_RELEASES)

# ---- the Octave modules under AddressSanitizer and UBSan --------------------
# heap.oct and heap.mex built with both sanitizers and loaded into octave-cli
# with the ASan runtime preloaded (Octave itself is not built for it, so
# leak detection is off: heap.oct counts its own blocks, which the suite
# checks); the whole Octave suite runs against each.  Any report ends the
# run and fails it; the log is searched as well, in case Octave caught the
# signal, and tests/no-held-blocks fails it on heap.oct's word of blocks
# still held at an unload.
OSAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined \
              -fno-omit-frame-pointer
OSAN_CXXFLAGS := -std=c++17 -O1 -g $(OSAN_FLAGS) -DHEAP_CHECK_INVARIANTS -DHEAP_SIDE_BY_SIDE_BYTES=4096 \
                 -fvisibility=hidden -fvisibility-inlines-hidden
OSAN_LDFLAGS = $(shell $(MKOCTFILE) -p LDFLAGS) -fsanitize=address,undefined
OSAN_ENV = LD_PRELOAD=$(shell $(CXX) -print-file-name=libasan.so) \
           ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
           HEAP_TEST_SANITIZED=1
OSAN_OCT := $(BUILD)/oct-asan
OSAN_MEX := $(BUILD)/octave-asan

$(OSAN_OCT)/heap.oct: $(OCTN_SRCS) $(OCT_HDRS) src/heapoct.map \
                      $(OCTN_DIR)/heap_help.h Makefile
	@mkdir -p $(OSAN_OCT)
	CXXFLAGS="$(OSAN_CXXFLAGS)" LDFLAGS="$(OSAN_LDFLAGS)" $(MKOCTFILE) -DHEAP_OCT $(OCT_CONTACT) \
	  -I$(OCTN_DIR) -Wall -Wextra $(OCTN_LDFLAGS) -o $@ $(OCTN_SRCS)

$(OSAN_MEX)/heap.mex: $(OCT_SRCS) $(OCT_HDRS) Makefile
	@mkdir -p $(OSAN_MEX)
	CXXFLAGS="$(OSAN_CXXFLAGS)" LDFLAGS="$(OSAN_LDFLAGS)" $(MKOCTFILE) --mex \
	  $(OCT_DEFS) -Wall -Wextra -o $@ $(OCT_SRCS)
	cp matlab/heap.m $(OSAN_MEX)/heap.m

# $(call osan_suite,dir,file): the suite against dir/file, then its log.
define osan_suite
	set -o pipefail; cd tests/octave && $(HELD) env $(OSAN_ENV) $(OCT_RUN) \
	  --eval "run_tests('$(abspath $(1))', '$(abspath $(1))/$(2)')" \
	  > $(abspath $(1))/suite.log 2>&1; rc=$$?; cat $(abspath $(1))/suite.log; exit $$rc
	! grep -E "ERROR: AddressSanitizer|runtime error:" $(1)/suite.log
endef

# Octave runs many times slower on the sanitizer's allocator, so the two
# suites run side by side, each printing its log when it ends; then both
# modules in one session, as check-octave has them, for the odd inputs.
check-octave-asan: $(OSAN_OCT)/heap.oct $(OSAN_MEX)/heap.mex
	@$(MAKE) --no-print-directory -j2 osan-suite-oct osan-suite-mex
	set -o pipefail; cd tests/octave && $(HELD) env $(OSAN_ENV) $(OCT_RUN) \
	  --eval "check_binding('$(abspath $(OSAN_OCT))/heap.oct', '$(abspath $(OSAN_MEX))/heap.mex')" \
	  | tee $(abspath $(OSAN_OCT))/binding.log
	! grep -E "ERROR: AddressSanitizer|runtime error:" $(OSAN_OCT)/binding.log

osan-suite-oct: $(OSAN_OCT)/heap.oct
	$(call osan_suite,$(OSAN_OCT),heap.oct)

osan-suite-mex: $(OSAN_MEX)/heap.mex
	$(call osan_suite,$(OSAN_MEX),heap.mex)

# ---- sanitizers and valgrind --------------------------------------------
# build/asan: the host layer, the store and the module, x86-64, with
# AddressSanitizer and UBSan; every report ends its test.
SAN_ENV := ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
           UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

$(BUILD)/asan/CMakeCache.txt:
	cmake -S . -B $(BUILD)/asan -DHEAP_SANITIZE=ON $(CMAKE_FLAGS)

asan: $(BUILD)/asan/CMakeCache.txt
	cmake --build $(BUILD)/asan -j $(JOBS)

check-asan: asan
	cd $(BUILD)/asan && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

# The scenario tests of the native module under memcheck: any invalid access
# or definite leak fails them (exit 99).
check-valgrind: native
	cd $(BUILD)/native && ctest --output-on-failure -j $(JOBS) -L valgrind

# ---- fuzzing ---------------------------------------------------------
# build/fuzz: a clang tree of its own (fuzz/CMakeLists.txt).  `make fuzz`
# runs one process for FUZZ_SECONDS (default 300), `make check` for 60, on
# inputs of at most FUZZ_MAX_LEN bytes (default 256; scripts/run-fuzz).
# `make fuzz-long` runs FUZZ_JOBS processes (default: one per core) for
# FUZZ_SECONDS (default 3600), going on past findings, and lists them at
# the end; it fails if there are any.
FUZZ_JOBS ?= $(shell nproc)

$(BUILD)/fuzz/CMakeCache.txt:
	cmake -S fuzz -B $(BUILD)/fuzz -DCMAKE_CXX_COMPILER=clang++

fuzz-build: $(BUILD)/fuzz/CMakeCache.txt
	cmake --build $(BUILD)/fuzz -j $(JOBS) --target heap_fuzz heap_fuzz_cov

fuzz: deps fuzz-build
	scripts/run-fuzz $(BUILD)/fuzz $(or $(FUZZ_SECONDS),300)

fuzz-long: deps fuzz-build
	scripts/run-fuzz $(BUILD)/fuzz $(or $(FUZZ_SECONDS),3600) $(FUZZ_JOBS)

check-fuzz: fuzz-build
	scripts/run-fuzz $(BUILD)/fuzz 60

# ---- Octave package --------------------------------------------------
# build/dist/heap-<version>.tar.gz, the version from VERSION; check-package
# installs it into a private prefix, runs the Octave suite and `test heap`
# on it and uninstalls it.
HEAP_VERSION := $(shell head -n 1 VERSION)
DIST_TARBALL := $(BUILD)/dist/heap-$(HEAP_VERSION).tar.gz

dist: deps
	scripts/make-dist $(BUILD)/dist

check-package: dist
	tests/package/run $(DIST_TARBALL)

# ---- benchmarks, demo ------------------------------------------------
# Figures, not tests: `make bench` runs every suite and prints its ratios.
# One BLAS thread for the Octave figures: idle BLAS threads spinning beside
# the timed loops disturb them.
BENCH_OCT_DIR := $(BUILD)/bench-octave

bench: bench-core bench-octave bench-parallel bench-side

# bench-core: the heap store beside std::priority_queue (Google Benchmark) in
# a release tree of its own, over the host allocator and then over plain
# calloc/free; then 'ExpandMany''s steps in the store, each heap's in turn
# against the walks side by side (many_bench).  BENCH_ARGS passes options, e.g. --benchmark_filter=mixed.
BENCH_ARGS ?=

$(BUILD)/bench/CMakeCache.txt:
	cmake -S . -B $(BUILD)/bench -DHEAP_BENCH=ON -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

bench-core: deps $(BUILD)/bench/CMakeCache.txt
	cmake --build $(BUILD)/bench -j $(JOBS) --target store_bench store_bench_bare many_bench
	$(BUILD)/bench/store_bench $(BENCH_ARGS)
	$(BUILD)/bench/store_bench_bare $(BENCH_ARGS)
	$(BUILD)/bench/many_bench

# The bench's modules: heap.oct as `heap`, heap.mex as `heapmex` (so both
# are timed in one session), and a no-op of each kind.
BENCH_MODULES := $(BENCH_OCT_DIR)/noop.mex $(BENCH_OCT_DIR)/noopoct.oct \
                 $(BENCH_OCT_DIR)/noopcolumns.oct $(BENCH_OCT_DIR)/heapmex.mex

$(BENCH_OCT_DIR)/noop.mex: bench/noop.c
	@mkdir -p $(BENCH_OCT_DIR)
	$(MKOCTFILE) --mex -Wall -Wextra -o $@ $<

$(BENCH_OCT_DIR)/%.oct: bench/%.cc
	@mkdir -p $(BENCH_OCT_DIR)
	$(MKOCTFILE) -Wall -Wextra -o $@ $<

$(BENCH_OCT_DIR)/heapmex.mex: $(OCT_DIR)/heap.mex
	@mkdir -p $(BENCH_OCT_DIR)
	cp $< $@

# The handle lookup unloads heap.oct to release its million heaps, so it
# runs in a session of its own.  BEFORE=dir also times heap.oct against an
# earlier tree's (dir/build/oct/heap.oct, made there by `make oct`, with
# its examples), the two in processes that take turns.
bench-octave: deps octave $(BENCH_MODULES)
	cd bench/octave && OPENBLAS_NUM_THREADS=1 $(OCT_RUN) \
	  --path $(abspath $(OCTN_DIR)) --path $(abspath $(BENCH_OCT_DIR)) \
	  --path $(abspath examples) --eval "bench_heap(0, '$(abspath $(BENCH_OCT_DIR))')"
	cd bench/octave && OPENBLAS_NUM_THREADS=1 $(OCT_RUN) \
	  --path $(abspath $(OCTN_DIR)) --path $(abspath $(BENCH_OCT_DIR)) --eval "bench_lookup"
	cd bench/octave && OPENBLAS_NUM_THREADS=1 $(OCT_RUN) \
	  --path $(abspath $(OCTN_DIR)) --path $(abspath examples) \
	  --eval "bench_many(0$(if $(BEFORE),$(SIDE_COMMA) '$(abspath $(BEFORE))'))"

# The demo on worker processes against the demo in one (the parallel
# package), its section 2 and whole.
bench-parallel: deps oct
	cd bench/octave && $(OCT_RUN) --path $(abspath $(OCTN_DIR)) --path $(abspath examples) \
	  --eval "bench_parallel()"

# The demo's best-first search at 12 dB side by side: Octave on heap.oct
# against plain Python, NumPy and C++ (std::priority_queue), the same 2,000
# vectors, decisions and node counts; table in build/bench-side/side.csv,
# figure side.png.  SIDE_ARGS passes options, e.g. "'Rounds', 7".
BENCH_SIDE_DIR := $(BUILD)/bench-side
SIDE_CXX ?= g++
SIDE_ARGS ?=
SIDE_COMMA := ,

$(BENCH_SIDE_DIR)/side_cpp: bench/side/side.cpp
	@mkdir -p $(BENCH_SIDE_DIR)
	$(SIDE_CXX) -std=c++17 -O2 -ffp-contract=off -Wall -Wextra -o $@ $<

bench-side: deps oct $(BENCH_SIDE_DIR)/side_cpp
	cd bench/side && OPENBLAS_NUM_THREADS=1 $(OCT_RUN) \
	  --path $(abspath $(OCTN_DIR)) --path $(abspath examples) \
	  --eval "side_bench('$(abspath $(BENCH_SIDE_DIR))', 'Octave', '$(OCTAVE)'$(if $(SIDE_ARGS),$(SIDE_COMMA) $(SIDE_ARGS)))"

# The best-first decoding demo on heap.oct, on every core when Octave's
# parallel package is there; its tables also go to build/demo/*.csv and its
# figures to build/demo/*.png.
demo: deps oct
	cd examples && $(OCT_RUN) --path $(abspath $(OCTN_DIR)) \
	  --eval "heap_demo('$(abspath $(BUILD))/demo')"

# The figures the README shows, from a real run of the demo and the bench.
FIGURES := $(BUILD)/demo/heap_demo_ser.png $(BUILD)/demo/heap_demo_effort.png \
           $(BUILD)/demo/heap_demo_bias.png $(BUILD)/demo/heap_demo_maxsize.png \
           $(BENCH_OCT_DIR)/bench_calls.png $(BENCH_OCT_DIR)/bench_workload.png \
           $(BENCH_SIDE_DIR)/side.png

figures: demo bench-octave bench-side
	@mkdir -p docs/figures
	cp $(FIGURES) docs/figures/

clean:
	rm -rf $(BUILD)
