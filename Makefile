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
TEST_PACKAGES = $(RUN_PACKAGES) xvfb xauth xdotool x11-apps x11-utils openbox tmux python3 \
                $(DEB_PACKAGES) lintian desktop-file-utils appstream man-db groff-base \
                bash-completion console-setup-linux pulseaudio pulseaudio-utils \
                $(WEB_PACKAGES) chromium chromium-driver python3-selenium
# The page's outside checkers: axe-core and the Nu checker from the npm
# registry (tools/web_checkers), the Nu checker on Java.
TEST_PACKAGES += nodejs default-jre-headless
# The terminal front end in real emulators (tests/frontends/terminal/terminal_emulators_test.sh).
TEST_PACKAGES += xterm screen imagemagick kitty mlterm
# Real time zones, for a day the local clocks skip (tests/program/moments_tests.cpp).
TEST_PACKAGES += tzdata
# The recordings and the captions judged by other people's tools: ffmpeg (libass through its
# subtitles= filter), mkvtoolnix, gifsicle (tests/record/).
TEST_PACKAGES += ffmpeg mkvtoolnix gifsicle
# --crt in the window under Xvfb: Mesa's software OpenGL (tests/frontends/crt_look_test.py).
TEST_PACKAGES += libgl1 libgl1-mesa-dri
# The page (make web): Debian's emscripten, whose emcc finds its node modules
# (acorn) through NODE_PATH when another node comes first on PATH, and which
# runs on Debian's own python3 whatever python comes first.
WEB_PACKAGES = emscripten
WEB_BUILD ?= build-web
WEB_ENV = NODE_PATH=/usr/share/nodejs EMSDK_PYTHON=/usr/bin/python3

.PHONY: run test build build-run bench clean format deps-run deps-test deb deps-deb web deps-web

# The sanitizer pass and the fuzz targets: clang with its sanitizer and
# libFuzzer run-time libraries, and llvm-symbolizer for readable reports.
FUZZ_PACKAGES = clang-14 libclang-rt-14-dev llvm-14
TEST_PACKAGES += $(FUZZ_PACKAGES)

# The sanitizer tree: the unit tests and the script tests under ASan and
# UBSan, and each fuzz target over its seed corpus. Leaks of libraries not
# ours are named one by one in tests/lsan.supp.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
               UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
               LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4

.PHONY: sanitize-build sanitize-test fuzz deps-fuzz

run: deps-run build-run
	cd $(BUILD) && ./thornwhistle $(ARGS)

test: deps-test build web sanitize-build
	sh tools/web_checkers/install.sh $(BUILD)/web-checkers
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) sanitize-test

sanitize-build:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTHORNWHISTLE_SANITIZE=ON -DTHORNWHISTLE_FUZZ=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

# Left to the normal tree: the window, emulator and pty tests watch the
# screen at set moments, which the slower sanitized program misses (the
# window and emulator tests pass here when run alone: SANITIZE_SKIP='^$'),
# and so does the CRT look's, whose window draws through software OpenGL;
# the real clock's recording takes minutes here; the message tool's tests
# of time and memory on the largest files measure the code, not the
# sanitizers' cost (the fuzz targets run it here); the page and the install
# test run no code of this tree.
SANITIZE_SKIP ?= terminal_emulators_test|terminal_margins_test|window_test|terminal_pty_test|crt_look|Recording.OnTheRealClockToo|MessagesTool.AFileDenseWithMarkersIsCheckedInTime|MessagesTool.AFaultInEveryByteOfASource|web_page|web_phone|web_links|web_visitor|web_checkers|install_test
sanitize-test:
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) \
	    -E '$(SANITIZE_SKIP)'

# A campaign of FUZZ_SECONDS on every fuzz target, FUZZ_JOBS at a time; new
# inputs go to $(SANITIZE_BUILD)/fuzz-corpus, crashes to .../fuzz-crashes.
fuzz: deps-fuzz sanitize-build
	sh tools/fuzz_campaign.sh $(SANITIZE_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DWEB_PAGE=$(abspath $(WEB_BUILD))/thornwhistle.html
	cmake --build $(BUILD) -j $(JOBS)

# Only what `make run` runs: the program, its front-end module and the
# message file; no tests or benchmarks.
build-run:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target thornwhistle thornwhistle-frontends message_file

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
	rm -rf $(BUILD) $(WEB_BUILD) $(SANITIZE_BUILD)

	rm -rf $(BUILD) $(SANITIZE_BUILD)

deps-run:
	@sh tools/ensure_packages.sh $(RUN_PACKAGES)

deps-test:
	@sh tools/ensure_packages.sh $(TEST_PACKAGES)

deps-web:
	@sh tools/ensure_packages.sh $(WEB_PACKAGES)

deps-fuzz:
	@sh tools/ensure_packages.sh $(RUN_PACKAGES) $(FUZZ_PACKAGES)

deps-deb:
	@sh tools/ensure_packages.sh $(RUN_PACKAGES) $(DEB_PACKAGES)
