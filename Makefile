# Veltrane: the two commands that do all the set-up.
#   make run    installs what is missing, builds the standalone application and starts it
#   make test   installs what is missing, builds everything and runs the test suite
#   make install-user   builds the LV2 and VST3 plug-ins and installs them in ~/.lv2 and ~/.vst3
#   make gallery renders every visual component at 1x and 2x into PNG files under build/gallery
#   make test-sanitize builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
#                 in build-sanitize/ and runs them
# Both reuse one build folder (build/) and rebuild only what changed.

JOBS ?= $(shell nproc)

# ccache keys on paths relative to the clone, so a second clone (or CI) reuses earlier compilations.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: run test test-sanitize build bench gallery bootstrap configure clean install-user uninstall-user

bootstrap:
	@bash scripts/bootstrap.sh

configure: bootstrap
	@bash scripts/configure.sh

build: configure
	cmake --build build --parallel $(JOBS)

run: configure
	cmake --build build --parallel $(JOBS) --target Veltrane_Standalone
	@bash scripts/run-app.sh

test: build
	@bash scripts/run-tests.sh

test-sanitize: bootstrap
	@JOBS=$(JOBS) bash scripts/test-sanitize.sh

bench: configure
	cmake --build build --parallel $(JOBS) --target VeltraneBench
	./build/bench/VeltraneBench

install-user: configure
	cmake --build build --parallel $(JOBS) --target Veltrane_LV2 Veltrane_VST3
	@bash scripts/install-user.sh

uninstall-user:
	@bash scripts/install-user.sh --uninstall

gallery: configure
	cmake --build build --parallel $(JOBS) --target VeltraneGallery
	./build/tools/veltrane-gallery/VeltraneGallery build/gallery

clean:
	rm -rf build
