# Two commands for a new user: `make run` boots the default scenario, `make test` runs every test.
# Each installs what is missing, configures and builds first.

.PHONY: all deps sim sim-asan image run test clean

all: sim image

deps:
	@./scripts/install-deps.sh

sim: deps
	@cmake --preset sim >/dev/null
	@cmake --build --preset sim

sim-asan: deps
	@cmake --preset sim-asan >/dev/null
	@cmake --build --preset sim-asan

image: deps
	@cmake --preset ia32 >/dev/null
	@cmake --build --preset ia32

run: sim image
	@./build/sim/tools/ptsim/ptsim run

test: sim sim-asan image
	@ctest --preset sim
	@ctest --preset sim-asan
	@ctest --preset ia32

clean:
	rm -rf build
