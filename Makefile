# A thin layer over CMake. `make run` paints in this terminal; `make test` runs every test.
BUILD ?= build
WERROR ?= ON
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

CMAKE_FLAGS ?=
CONFIGURE = cmake -S . -B $(BUILD) -DGLYPHS_WERROR=$(WERROR) $(CMAKE_FLAGS)

# Sanitized builds use clang, each in its own folder, without link-time optimisation.
CLANG = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DGLYPHS_LTO=OFF
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
FUZZ_FLAGS ?=

.PHONY: all run test install uninstall test-asan test-tsan bench fuzz format-check clean

all:
	@scripts/prerequisites.sh run
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program: a build folder that `make test` configured has the tests, which need not be
# built to run it.
run:
	@scripts/prerequisites.sh run
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target glyphs
	@$(BUILD)/app/glyphs

test:
	@scripts/prerequisites.sh test
	@$(CONFIGURE) -DGLYPHS_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Builds, then installs into PREFIX, staged under DESTDIR when it is given. The build folder's
# install_manifest.txt lists what was written and install_destdir.txt the DESTDIR it went under;
# uninstall removes exactly that, and refuses another DESTDIR (the same paths elsewhere, such as
# the running system's, are not this install's).
PREFIX ?= /usr/local
DESTDIR ?=
install:
	@scripts/prerequisites.sh run
	@$(CONFIGURE) -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD)
	@printf '%s\n' "$(DESTDIR)" >$(BUILD)/install_destdir.txt

uninstall:
	@DESTDIR="$(DESTDIR)" cmake -D MANIFEST=$(BUILD)/install_manifest.txt \
	  -D DESTDIR_RECORD=$(BUILD)/install_destdir.txt -P $(BUILD)/package/uninstall.cmake

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer; any report fails.
test-asan:
	@scripts/prerequisites.sh fuzz
	@UBSAN_OPTIONS=print_stacktrace=1 $(MAKE) --no-print-directory test BUILD=$(ASAN_BUILD) \
	  CMAKE_FLAGS="$(CLANG) -DGLYPHS_SANITIZE=ON"

# The terminal device's tests and the program's fault tests under ThreadSanitizer: the
# program's thread and the frame thread share the screen; any report fails the test.
TSAN_OPTIONS = halt_on_error=1 second_deadlock_stack=1
test-tsan:
	@scripts/prerequisites.sh fuzz
	@cmake -S . -B $(TSAN_BUILD) $(CLANG) -DGLYPHS_TSAN=ON -DGLYPHS_TESTS=ON \
	  -DGLYPHS_WERROR=$(WERROR) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target terminal_tests program_fault_tests
	@TSAN_OPTIONS="$(TSAN_OPTIONS)" $(TSAN_BUILD)/tests/terminal_tests
	@TSAN_OPTIONS="$(TSAN_OPTIONS)" $(TSAN_BUILD)/tests/program_fault_tests

# Each fuzz target for FUZZ_SECONDS (FUZZ_WORKERS processes each), with executions and coverage.
fuzz:
	@scripts/prerequisites.sh fuzz
	@cmake -S . -B $(FUZZ_BUILD) $(CLANG) -DGLYPHS_FUZZ=ON -DGLYPHS_TESTS=OFF \
	  -DGLYPHS_WERROR=$(WERROR) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@FUZZ_WORKERS=$(FUZZ_WORKERS) FUZZ_FLAGS="$(FUZZ_FLAGS)" scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Optimised, in its own build folder; prints one table. Warnings are errors here too
# (BENCH_WERROR=OFF only shows them).
BENCH_BUILD ?= build-bench
BENCH_WERROR ?= ON
bench:
	@scripts/prerequisites.sh bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DGLYPHS_BENCH=ON -DGLYPHS_TESTS=OFF \
		-DGLYPHS_WERROR=$(BENCH_WERROR) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) >/dev/null
	@$(BENCH_BUILD)/bench/glyphs-bench --program $(BENCH_BUILD)/app/glyphs

# The checked-in clang-format style, on every C and C++ source; changes nothing.
format-check:
	@scripts/prerequisites.sh format
	@clang-format --dry-run -Werror $$(git ls-files '*.c' '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
