# Entry points: make build | test | bench | demo | sanitize | tsan | fuzz | format | windows | test-windows
#               | dist | test-dist | install | format-check
BUILD_DIR ?= build
WINDOWS_DIR ?= build-windows
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

.PHONY: all setup build test bench demo sanitize tsan fuzz format format-check clean windows test-windows dist test-dist install

all: build

setup:
	@scripts/setup.sh

$(BUILD_DIR)/CMakeCache.txt: | setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: setup $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	@scripts/run-benchmarks.sh $(BUILD_DIR)

demo: build
	@scripts/demo.sh $(BUILD_DIR)

sanitize: setup
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELSA_SANITIZE=ON -DVELSA_BENCH=OFF >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

tsan: setup
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELSA_TSAN=ON -DVELSA_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L threads

# The learned-state decoder under libFuzzer for FUZZ_SECONDS; never part of `make test`.
fuzz: setup
	@JOBS=$(JOBS) tools/fuzz/run.sh $(FUZZ_SECONDS)

# The 64-bit Windows module and programs, cross-built with MinGW-w64; their tests run under Wine.
windows:
	@scripts/setup.sh windows
	@scripts/windows-libraries.sh $(WINDOWS_DIR) $(JOBS)
	@[ -f $(WINDOWS_DIR)/CMakeCache.txt ] || cmake -S . -B $(WINDOWS_DIR) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVELSA_WINDOWS_PREFIX=$(abspath $(WINDOWS_DIR))/deps/prefix >/dev/null
	@cmake --build $(WINDOWS_DIR) -j $(JOBS)

# After the suite, the Windows tool's output is compared with the Linux tool's, so the Linux build comes first.
test-windows: build
	@scripts/setup.sh wine
	@$(MAKE) windows
	@LINUX_BUILD=$(abspath $(BUILD_DIR)) scripts/test-windows.sh $(WINDOWS_DIR) $(JOBS)

# The release packages in dist/ (scripts/dist.sh), and their tests as users install them.
dist:
	@scripts/setup.sh dist
	@$(MAKE) build
	@cmake -S . -B $(BUILD_DIR) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@$(MAKE) windows
	@scripts/dist.sh $(BUILD_DIR) $(WINDOWS_DIR)

test-dist: dist
	@scripts/setup.sh wine
	@scripts/test-dist.sh $(BUILD_DIR)

# From source: the plug-ins into PREFIX/lib/vst3 and PREFIX/lib/lv2, the tool into PREFIX/bin, below DESTDIR when given.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix $(PREFIX)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails, naming the files, when any source differs from what `make format` makes of it.
format-check: setup
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-tsan build-fuzz $(WINDOWS_DIR) dist
