# The two commands of the quick start: `make run` and `make test`.
# Both install the Debian packages they need when run as root; otherwise they
# print the one apt-get line that is needed and stop.

BUILD ?= build
ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

RUN_PACKAGES = g++ cmake make pkg-config libpng-dev libsdl2-dev libchafa-dev \
               libgtest-dev libbenchmark-dev zlib1g-dev \
               libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
DEB_PACKAGES = debhelper dpkg-dev
TEST_PACKAGES = $(RUN_PACKAGES) xvfb xauth xdotool x11-apps tmux python3 \
                $(DEB_PACKAGES) lintian desktop-file-utils appstream man-db groff-base \
                bash-completion console-setup-linux \
                $(WEB_PACKAGES) chromium chromium-driver python3-selenium
# The terminal front end in real emulators (tests/terminal_emulators_test.sh).
TEST_PACKAGES += xterm screen imagemagick kitty mlterm
# The page (make web): Debian's emscripten, whose emcc finds its node modules
# (acorn) through NODE_PATH when another node comes first on PATH, and which
# runs on Debian's own python3 whatever python comes first.
WEB_PACKAGES = emscripten
WEB_BUILD ?= build-web
WEB_ENV = NODE_PATH=/usr/share/nodejs EMSDK_PYTHON=/usr/bin/python3

.PHONY: run test build build-run bench clean format deps-run deps-test deb deps-deb web deps-web

run: deps-run build-run
	cd $(BUILD) && ./thornwhistle $(ARGS)

test: deps-test build web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DWEB_PAGE=$(abspath $(WEB_BUILD))/thornwhistle.html
	cmake --build $(BUILD) -j $(JOBS)

# Only what `make run` runs: the program, its front-end module (a dependency
# of the program) and the message file; no tests or benchmarks.
build-run:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target thornwhistle message_file

# The page; the desktop build makes its font source, version and message file.
web: deps-web build-run
	$(WEB_ENV) emcmake cmake -S web -B $(WEB_BUILD) -DNATIVE_BUILD=$(abspath $(BUILD)) \
	    -DCMAKE_BUILD_TYPE=Release >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	@ls -l $(WEB_BUILD)/thornwhistle.html

deb: deps-deb build
	cmake --build $(BUILD) --target deb

bench: build
	sh bench/run_all.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(WEB_BUILD)

deps-run:
	@sh tools/ensure_packages.sh $(RUN_PACKAGES)

deps-test:
	@sh tools/ensure_packages.sh $(TEST_PACKAGES)

deps-web:
	@sh tools/ensure_packages.sh $(WEB_PACKAGES)

deps-deb:
	@sh tools/ensure_packages.sh $(RUN_PACKAGES) $(DEB_PACKAGES)
