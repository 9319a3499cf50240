# The few commands a newcomer needs: `make run` and `make test`; `make check` before landing.
BUILD ?= build
# On a Mac the tools come from Homebrew (Brewfile) and the build makes Quorvel.app; the
# commands are the same.
DARWIN := $(filter Darwin,$(shell uname -s))
ifdef DARWIN
JOBS ?= $(shell sysctl -n hw.ncpu)
else
JOBS ?= $(shell nproc)
endif
# On a Mac the trees of `make run`, `make test` and `make dev` are for that Mac: their bundle
# records its macOS, which Homebrew's libraries are built for, so the bundle's check of them
# passes. A bundle for every Mac from 11.3 (the default) needs libraries built for 11.3 (see
# the README). Empty elsewhere.
THIS_MAC := $(if $(DARWIN), -DCMAKE_OSX_DEPLOYMENT_TARGET=$(shell sw_vers -productVersion))
# The stand-in service that `make run` and the end-to-end tests talk to.
DEV_PORT ?= 47811
DEV_URL := http://127.0.0.1:$(DEV_PORT)
# `make dev`: the page from Vite's development server (hot reload) inside the real program,
# built in its own tree because only a build configured for development lets that origin
# use the bridge.
DEV_BUILD ?= $(BUILD)-dev
VITE_PORT ?= 5173

DEB_PACKAGES := build-essential cmake ninja-build pkg-config git \
  libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libcurl4-openssl-dev libssl-dev \
  nlohmann-json3-dev libbrotli-dev brotli libicu-dev ca-certificates \
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev \
  webkit2gtk-driver xvfb xauth libxtst-dev dbus dbus-x11 at-spi2-core bubblewrap xdg-dbus-proxy \
  desktop-file-utils libglib2.0-bin python3 binutils weston appstream \
  clang-16 libclang-rt-16-dev libgnustep-gui-dev gnustep-make libobjc-12-dev \
  libasan8 libubsan1 libtsan2 ccache lintian mandoc man-db \
  clang-19 clang-tools-19 libc++-19-dev libc++abi-19-dev googletest lld-19 llvm-19
# Node.js may come from another source that bundles npm; only install Debian's when missing.
NODE_PACKAGES := nodejs npm

.PHONY: all deps build test check checks bench-build sanitize asan tsan libcxx release-check run dev bench fuzz fuzz-build fuzz-smoke format clean

all: build

ifdef DARWIN
# Installs what the Brewfile lists and the Mac lacks; quick when everything is there.
deps: $(BUILD)/.deps-brew node_modules/.package-lock.json

$(BUILD)/.deps-brew: Brewfile
	@xcode-select -p >/dev/null 2>&1 || { \
	  echo "make: Xcode's command-line tools are missing: run xcode-select --install" >&2; exit 1; }
	@command -v brew >/dev/null 2>&1 || { \
	  echo "make: Homebrew is missing: install it from https://brew.sh" >&2; exit 1; }
	@brew bundle check --file=Brewfile --no-upgrade >/dev/null 2>&1 || \
	  brew bundle install --file=Brewfile --no-upgrade
	@mkdir -p $(BUILD) && touch $@
else
# Installs what a fresh Debian 12 machine lacks; quick when everything is there.
deps: $(BUILD)/.deps-apt node_modules/.package-lock.json
endif

$(BUILD)/.deps-apt: Makefile
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	command -v npm >/dev/null 2>&1 || missing="$$missing $(NODE_PACKAGES)"; \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  sudo_cmd=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$sudo_cmd apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $$sudo_cmd apt-get install -y -q --no-install-recommends $$missing; \
	fi
	@mkdir -p $(BUILD) && touch $@

node_modules/.package-lock.json: package-lock.json
	npm ci --no-audit --no-fund

# ccache (`make deps` installs it) lets rebuilds, `make clean` and other clones of the
# project reuse compiled objects. Paths inside the clone are hashed relative to it, so a
# second clone at another path hits the same entries. Looked up when a tree is configured,
# after `make deps` may have installed it.
LAUNCHER = $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
ifeq ($(origin CCACHE_BASEDIR),undefined)
export CCACHE_BASEDIR := $(CURDIR)
endif

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(LAUNCHER) -DQUORVEL_WERROR=ON -DQUORVEL_AUTOMATION=ON \
	  -DQUORVEL_QUICK_TESTS=ON -DQUORVEL_APP_URL=$(DEV_URL)$(THIS_MAC)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# `make test`: every suite of $(BUILD) (unit, service, page, end-to-end on X11 and Wayland,
# packaging, the macOS compile gate). `make check` adds the build trees that check the same
# code another way: sanitizers, fuzz smoke, the Release build with warnings as errors, the
# libc++ tree, and builds the benchmarks. CI (`CI=true make test`) runs all of it.
CHECKS := sanitize fuzz-smoke release-check libcxx bench-build
test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600
ifeq ($(CI),true)
	@$(MAKE) --no-print-directory checks
endif

check: test
ifneq ($(CI),true)
	@$(MAKE) --no-print-directory checks
endif

ifdef DARWIN
checks:
	@echo "make check: its other build trees (sanitizers, libc++, fuzzing, Release) are made on" \
	  "Linux, as in CI; on a Mac, make test runs every suite that can run there." >&2; exit 1
else
checks: $(CHECKS)
endif

# The unit, service and URL suites again in build trees of their own: under AddressSanitizer
# with UndefinedBehaviorSanitizer, and the thread-heavy suites under ThreadSanitizer. They
# embed the page that $(BUILD) built. Debug builds: they compile in half the time.
CHECKS_CONFIG = -G Ninja $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_WERROR=ON -DQUORVEL_CHECKS_ONLY=ON \
  -DQUORVEL_APP_URL=$(DEV_URL) -DQUORVEL_PAGE_DIST_DIR=$(abspath $(BUILD))/dist \
  -DQUORVEL_UNREACHABLE_PAGE=$(abspath $(BUILD))/dist-unreachable/unreachable.html \
  -DQUORVEL_PAGE_STAMP=$(abspath $(BUILD))/dist.stamp
# Any report fails the test that caused it.
ASAN_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
TSAN_TARGETS := shell_tests service_tests desktop_single_instance_test
TSAN_TESTS := ^(WorkerPool|Responder|StopToken|MainThreadReply|AppLifetime|ServiceDispatchTest|UpdatePrefetch|EarlyWebviewTest|ApiPrefetch|SingleInstance)

sanitize: asan tsan

$(BUILD)-asan/build.ninja: | deps
	cmake -S . -B $(BUILD)-asan $(CHECKS_CONFIG) -DQUORVEL_SANITIZE=address,undefined

$(BUILD)-tsan/build.ninja: | deps
	cmake -S . -B $(BUILD)-tsan $(CHECKS_CONFIG) -DQUORVEL_SANITIZE=thread

asan: build $(BUILD)-asan/build.ninja
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && $(ASAN_ENV) ctest -j $(JOBS) --output-on-failure --timeout 600

tsan: build $(BUILD)-tsan/build.ninja
	cmake --build $(BUILD)-tsan -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(BUILD)-tsan && $(TSAN_ENV) ctest -j $(JOBS) --output-on-failure --timeout 600 \
	  -R '$(TSAN_TESTS)'

# The display-free libraries and their suites built with clang 19 and LLVM's C++ library
# (libc++), the one Apple's toolchain ships, and run: what GCC's library has and libc++
# lacks fails here instead of on a Mac. GoogleTest comes from Debian's source, built with the
# same library, since the installed one is built against GCC's.
LIBCXX_BUILD ?= $(BUILD)-libcxx
LIBCXX_GTEST_BUILD := $(LIBCXX_BUILD)-googletest
LIBCXX_GTEST := $(abspath $(LIBCXX_GTEST_BUILD))/installed
LIBCXX_TOOLCHAIN := -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ \
  -DCMAKE_SHARED_LINKER_FLAGS=-stdlib=libc++

$(LIBCXX_GTEST)/.installed: | deps
	cmake -S /usr/src/googletest -B $(LIBCXX_GTEST_BUILD) -G Ninja $(LAUNCHER) $(LIBCXX_TOOLCHAIN) \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_INSTALL_PREFIX=$(LIBCXX_GTEST)
	cmake --build $(LIBCXX_GTEST_BUILD) -j $(JOBS) --target install
	touch $@

$(LIBCXX_BUILD)/build.ninja: | $(LIBCXX_GTEST)/.installed
	cmake -S . -B $(LIBCXX_BUILD) $(CHECKS_CONFIG) $(LIBCXX_TOOLCHAIN) \
	  -DGTest_DIR=$(LIBCXX_GTEST)/lib/cmake/GTest -DQUORVEL_STANDIN_SERVICE=OFF

libcxx: build $(LIBCXX_BUILD)/build.ninja
	cmake --build $(LIBCXX_BUILD) -j $(JOBS)
	cd $(LIBCXX_BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

# Fuzzing: every outside input has a libFuzzer target (fuzz/), built with clang in a build
# directory of its own. `make fuzz` runs each for FUZZ_SECONDS; CI runs each briefly so the
# targets keep building and running. `make fuzz FUZZ_TARGETS=url` runs one.
FUZZ_BUILD ?= $(BUILD)-fuzz
FUZZ_SECONDS ?= 180
FUZZ_SMOKE_SECONDS ?= 10
FUZZ_TARGETS ?=

$(FUZZ_BUILD)/build.ninja: | deps
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_BUILD) -G Ninja $(LAUNCHER) -DQUORVEL_WERROR=ON \
	  -DQUORVEL_FUZZ=ON

fuzz-build: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

fuzz-smoke: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS) $(FUZZ_TARGETS)

run: build
	@tools/run-dev.sh $(BUILD) $(DEV_PORT)

dev: deps
	cmake -S . -B $(DEV_BUILD) -G Ninja $(LAUNCHER) -DQUORVEL_APP_URL=$(DEV_URL) \
	  -DQUORVEL_DEV_PAGE_URL=http://127.0.0.1:$(VITE_PORT)$(THIS_MAC)
	cmake --build $(DEV_BUILD) -j $(JOBS) --target quorvel-desktop quorvel-devserver
	@tools/run-dev.sh $(DEV_BUILD) $(DEV_PORT) $(VITE_PORT)

# What a user's own optimised build meets: warnings as errors at -O3, where GCC finds things
# (false -Wrestrict reports among them) that the default build never shows.
release-check: deps
	cmake -S . -B $(BUILD)-release -G Ninja $(LAUNCHER) -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON
	cmake --build $(BUILD)-release -j $(JOBS) --target all bench/all

# The benchmarks are not part of the build's default targets.
bench-build: build
	cmake --build $(BUILD) -j $(JOBS) --target bench/all

bench: bench-build
	@tools/run-bench.sh $(BUILD)

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-release $(FUZZ_BUILD) $(LIBCXX_BUILD) \
	  $(LIBCXX_GTEST_BUILD)
