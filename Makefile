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

clean:
	rm -rf $(BUILD)
