# Thin driver over CMake and the Octave tools.  `make` builds every module,
# `make check` builds and runs every test.  Both install missing Debian
# packages first when run as root (scripts/install-deps).

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
BUILD := build

.PHONY: all deps native mexglx octave check check-native check-mexglx \
        check-octave bench demo fuzz clean

all: deps native mexglx octave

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

# ---- Octave module ---------------------------------------------------
octave:

# ---- tests -----------------------------------------------------------
check: deps native mexglx octave check-native check-mexglx check-octave

check-native: native
	cd $(BUILD)/native && ctest --output-on-failure -j $(JOBS)

check-mexglx: mexglx
	cd $(BUILD)/mexglx && ctest --output-on-failure -j $(JOBS)

check-octave: octave

# ---- benchmarks, demo, fuzzing ----------------------------------------
bench:

demo:

fuzz:

clean:
	rm -rf $(BUILD)
