# A thin layer over CMake. `make run` paints in this terminal; `make test` runs every test.
BUILD ?= build
WERROR ?= ON
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

CONFIGURE = cmake -S . -B $(BUILD) -DGLYPHS_WERROR=$(WERROR)

.PHONY: all run test bench fuzz clean

all:
	@scripts/prerequisites.sh run
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: all
	@$(BUILD)/app/glyphs

test:
	@scripts/prerequisites.sh test
	@$(CONFIGURE) -DGLYPHS_TESTS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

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

clean:
	rm -rf $(BUILD) $(BENCH_BUILD)
