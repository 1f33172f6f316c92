# The two commands of the quick start: `make run` and `make test`.
# Both install the Debian packages they need when run as root; otherwise they
# print the one apt-get line that is needed and stop.

BUILD ?= build
ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

RUN_PACKAGES = g++ cmake make pkg-config libpng-dev libsdl2-dev libchafa-dev \
               libgtest-dev libbenchmark-dev zlib1g-dev
DEB_PACKAGES = debhelper dpkg-dev
TEST_PACKAGES = $(RUN_PACKAGES) xvfb xauth xdotool x11-apps tmux python3 \
                $(DEB_PACKAGES) lintian desktop-file-utils appstream man-db groff-base \
                bash-completion console-setup-linux
# The terminal front end in real emulators (tests/terminal_emulators_test.sh).
TEST_PACKAGES += xterm screen imagemagick kitty mlterm

.PHONY: run test build bench clean format deps-run deps-test deb deps-deb

run: deps-run build
	cd $(BUILD) && ./thornwhistle $(ARGS)

test: deps-test build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

deb: deps-deb build
	cmake --build $(BUILD) --target deb

bench: build
	sh bench/run_all.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)

deps-run:
	@sh tools/ensure_packages.sh $(RUN_PACKAGES)

deps-test:
	@sh tools/ensure_packages.sh $(TEST_PACKAGES)

deps-deb:
	@sh tools/ensure_packages.sh $(RUN_PACKAGES) $(DEB_PACKAGES)
