# The two commands of the README: `make run` (the main job) and `make test` (all tests).
# Each installs the Debian packages it needs first (scripts/deps), then configures and builds.
#   make build            build only
#   make run [APP=...]    run the main job in build/run/ (see README)
#   make test             build and run every test (ctest), then the tests labelled
#                         core under ASan+UBSan (scripts/test-sanitized, in
#                         build-asan-core/), those labelled threads under
#                         ThreadSanitizer (scripts/test-tsan, in build-tsan/)
#                         and the Windows build under Wine (scripts/test-windows)
#   make test SANITIZE=1  the same with AddressSanitizer + UBSan, in build-asan/
#   make bench            benchmarks (not part of make test)
#   make fuzz             libFuzzer targets, FUZZ_SECONDS (60) each, in build-fuzz/
#   make test-windows     the Windows build's tests under Wine (scripts/test-windows)
#   make windows          the Windows programs with mingw-w64 in build-windows/
#                         (scripts/windows-build) and dist/tabrix-moravel-windows-x64.zip

SANITIZE ?=
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-asan
CMAKE_FLAGS += -DSANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
else
BUILD_DIR ?= build
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif
JOBS ?= $(shell nproc)
APP ?=

.PHONY: deps configure build test test-windows run bench fuzz windows clean

deps:
	@scripts/deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
ifneq ($(SANITIZE),1)
	@scripts/test-sanitized
	@scripts/test-tsan
	@LINUX_BUILD=$(CURDIR)/$(BUILD_DIR) scripts/test-windows
endif

# The Windows build's tests under Wine (also the last stage of `make test`);
# compares with the Linux programs of build/.
test-windows: deps
	@scripts/test-windows

run: build
	@scripts/run $(APP)

bench: build
	@scripts/bench

fuzz: deps
	@scripts/fuzz

windows: deps
	@scripts/windows-build
	@scripts/windows-dist

clean:
	rm -rf build build-asan build-asan-core build-tsan build-fuzz build-windows dist
