# make deps   installs what the build and the tests need (as root, idempotent)
# make        builds build/sfx.exe, build/mksfx and the test programs
# make test   deps, build, every test through ctest
# make demo   deps, build, a finished file from a sample folder, run under Wine
# make bench  deps, build, the decoder against zlib: natively, and as built into
#             sfx.exe (its target and flags) under Wine
BUILD := build
HOST := $(BUILD)/host
WIN := $(BUILD)/win
JOBS := $(shell nproc)

.PHONY: all deps build test demo fuzz bench clean

all: build

deps:
	./tools/install-deps.sh

build:
	cmake -S . -B $(HOST) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(HOST) -j $(JOBS)
	cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32.cmake \
	      -DHOST_BUILD_DIR=$(abspath $(HOST)) -DTOP_BUILD_DIR=$(abspath $(BUILD)) \
	      -DOMBRIX_TIME_SCALE=1 >/dev/null
	cmake --build $(WIN) -j $(JOBS)
	./tests/harness/check-imports $(BUILD)/sfx.exe
	./tests/harness/check-instructions $(BUILD)/sfx.exe

# On a machine that can't start Wine's 32-bit processes the Windows tests
# run in an emulated Debian machine (tests/harness/run-tests says more).
test: deps build
	./tests/harness/run-tests $(WIN) $(JOBS)

demo: deps build
	./tools/demo.sh $(BUILD)

fuzz: deps build
	./tools/fuzz.sh $(BUILD) 600

bench: deps build
	./tools/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
