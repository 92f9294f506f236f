# Two entry points do all set-up: `make run` and `make test`. Everything else is a helper.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

# ccache keyed on paths relative to the checkout, so a clean clone elsewhere still hits.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE ?= 5G

CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
	-DCMAKE_C_COMPILER_LAUNCHER=ccache

.PHONY: deps build run test bench test-asan test-tsan fuzz clean package install

deps:
	@tools/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) $(EXTRA_CMAKE_FLAGS)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/tessellon $(ARGS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) \
		--timeout 600 $(CTEST_ARGS)

# The Debian package (build/tessellon_VERSION_ARCH.deb), installable with apt-get install ./FILE.
package: build
	cmake --build $(BUILD_DIR) --target package

# Installs into PREFIX (default /usr/local); DESTDIR is honoured for staging.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

bench: build
	cmake --build $(BUILD_DIR) --target benchmarks -j $(JOBS)
	tools/run-benchmarks.sh $(BUILD_DIR)

test-asan:
	$(MAKE) test BUILD_DIR=build-asan BUILD_TYPE=Debug EXTRA_CMAKE_FLAGS=-DTESSELLON_ASAN=ON

test-tsan:
	$(MAKE) test BUILD_DIR=build-tsan BUILD_TYPE=Debug EXTRA_CMAKE_FLAGS=-DTESSELLON_TSAN=ON

fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTESSELLON_FUZZ=ON
	cmake --build build-fuzz --target fuzzers -j $(JOBS)

clean:
	rm -rf build build-asan build-tsan build-fuzz
