# SPDX-License-Identifier: BSD-2-Clause-Patent
# Two commands for a new user: `make run` boots the default scenario, `make test` runs every test.
# Each installs what is missing (make run only what ptsim needs), configures and builds first.
# `make install PREFIX=...` installs ptsim with its manual page and bash completion; `make bench`
# measures ptsim; `make report` prints the module's stack and flash costs; `make package` writes the
# release archive; `make realcore` boots the image under the firmware's own PEI core and compares it
# with ptsim; `make integration` builds the reference platform from Debian's source with the package
# added as the guide says, boots it and compares it with ptsim; `make coverage` measures the module's
# coverage; `make format` lays every C and C++ source out as .clang-format says.

# ctest runs tests side by side, one per core.
JOBS ?= $(shell nproc)

.PHONY: all deps deps-sim install sim sim-asan image package run test test-sim test-sim-asan test-ia32 realcore \
        integration bench report docs format fuzz fuzz-build memcheck memcheck-build coverage coverage-build clean

all: sim image

PREFIX ?= /usr/local

deps:
	@./scripts/install-deps.sh

deps-sim:
	@./scripts/install-deps.sh sim

# A preset is configured once, and again only when CMakePresets.json changes: a build re-runs CMake by
# itself when a CMakeLists.txt or a cmake/*.cmake file changes. The simulation needs only its own
# packages; the image, the fuzzers and memcheck need the rest.
build/%/build.ninja: CMakePresets.json | deps-sim
	@echo "configuring build/$*"
	@cmake --preset $* >/dev/null
	@touch $@
build/ia32/build.ninja build/fuzz/build.ninja build/memcheck/build.ninja build/sim-asan/build.ninja: | deps

# Builds run niced: a test or a fuzzer running beside a build keeps its cores, the build takes the rest.
sim: build/sim/build.ninja
	@nice cmake --build --preset sim

# The build preset holds what the preset's tests run, nothing else.
sim-asan: build/sim-asan/build.ninja
	@nice cmake --build --preset sim-asan

image: build/ia32/build.ninja
	@nice cmake --build --preset ia32

# The release archive that a firmware build takes (packaging/INTEGRATION.md), built with the image and
# checked here as ctest checks it (the check reads ptsim and the module's declarations from the sim build).
package: sim image
	@ctest --preset ia32 -R '^image\.package$$'
	@echo build/PlatformTuningPkg-$$(cat VERSION).zip

# ptsim alone, not the test suites.
run: build/sim/build.ninja
	@nice cmake --build --preset sim --target ptsim
	@./build/sim/tools/ptsim/ptsim run scenarios/default.toml

install: build/sim/build.ninja
	@nice cmake --build --preset sim --target ptsim ptsim_install_files
	@cmake --install build/sim --prefix "$(PREFIX)" --component ptsim

# ptsim's speed on one core: `run` of the default scenario and `explore` of its dispatch list.
bench: sim
	@./scripts/bench.py

# Every test. The sim-asan suite takes longest (one of its tests alone runs some 30 s on a few cores
# under the sanitizers), so its build goes first, and the sim build and the image build run beside
# that suite. The builds run one at a time, each on every core (a compile takes up to 0.7 GB). Each
# step's output comes whole when it ends.
test: deps
	@echo "make test: the sim-asan, sim and ia32 builds and their tests; each step's output when it ends"
	@$(MAKE) --no-print-directory -j3 --output-sync=target ONE_BUILD_AT_A_TIME=1 \
	         test-sim-asan test-sim test-ia32
ifdef ONE_BUILD_AT_A_TIME
sim: | sim-asan
image: | sim
endif

test-sim: sim
	@ctest --preset sim -j $(JOBS)

test-sim-asan: sim-asan
	@ctest --preset sim-asan -j $(JOBS)

# The image checks, and the real-core tests, which take the sim build's realcore_pack.
test-ia32: sim image
	@ctest --preset ia32 -j $(JOBS)

# The image under QEMU with the ovmf-ia32 firmware, every scenario compared with ptsim (ctest label
# realcore); each scenario boots its own QEMU processes, side by side.
realcore: sim image
	@ctest --preset ia32 -L realcore -j $(JOBS)

# The guide's recipe on the reference platform (scripts/integration.py): Debian's source package of the
# installed ovmf-ia32, unpacked and built under build/integration/, DEBUG and RELEASE, with the package,
# booted; then with the real-core harness too, compared with ptsim. INTEGRATION_JOBS build jobs (3 by
# default: the machine is shared; CI gives every core).
INTEGRATION_JOBS ?= 3
integration: package
	@./scripts/install-deps.sh integration
	@python3 scripts/integration.py --archive build/PlatformTuningPkg-$$(cat VERSION).zip -j $(INTEGRATION_JOBS)

# The module's costs: static stack with its deepest path, measured stack high water, flash; then the
# DEBUG image's static stack and flash.
report: sim image
	@python3 scripts/stack_report.py --objects build/ia32/whole
	@echo
	@python3 scripts/dynamic_stack.py --stackwater build/sim/tools/stackwater/ptp_stackwater \
	         --ptsim build/sim/tools/ptsim/ptsim $(wildcard scenarios/*.toml)
	@echo
	@python3 scripts/flash_report.py build/ia32/PlatformTuningPei.efi --map build/ia32/PlatformTuningPei.map --budget 7680
	@echo
	@echo "DEBUG image (build/ia32/debug/):"
	@python3 scripts/stack_report.py --objects build/ia32/debug/whole | head -1
	@python3 scripts/flash_report.py build/ia32/debug/PlatformTuningPei.efi --map build/ia32/debug/PlatformTuningPei.map \
	         --budget 16384 | head -1

# The key table of docs/scenario-format.md, as ptsim keys prints it (ctest checks that it is current).
docs: sim
	@python3 scripts/docs_keys.py build/sim/tools/ptsim/ptsim docs/scenario-format.md

# Every C and C++ source laid out in place as .clang-format says (clang-format 14); ctest `format` fails
# on a source it would change. It names what it cannot mend: a lambda to restructure.
format:
	@./scripts/install-deps.sh format
	@python3 scripts/check_format.py --fix .

# The libFuzzer targets (clang, i686, ASan + UBSan), FUZZ_RUNS executions each (see scripts/fuzz.sh).
fuzz: fuzz-build
	@./scripts/fuzz.sh

fuzz-build: build/fuzz/build.ninja
	@nice cmake --build --preset fuzz

# The module's line and branch coverage, by the tests and by the fuzzers' corpus: an HTML report of
# each in build/coverage/html/ and a summary line of each (see scripts/coverage.sh).
coverage: coverage-build
	@./scripts/coverage.sh

coverage-build: build/coverage/build.ninja
	@nice cmake --build --preset coverage

# Valgrind memcheck over the tests, the fuzzers' inputs and the scenarios, in a static i686 build that
# holds only the programs memcheck runs (its build preset names them).
memcheck: memcheck-build
	@./scripts/memcheck.sh

memcheck-build: build/memcheck/build.ninja
	@nice cmake --build --preset memcheck

clean:
	rm -rf build
