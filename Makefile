# make demo  — installs what is missing, builds, runs the main job on the embedded demo data
# make test  — installs, builds, runs every test
# make check-layers — fails when a lower layer includes a higher one (also run by make test)
# make windows — the i686 Windows program: dist/BrevantInvoice-VERSION-win32.zip and its installer
#   (builds and caches the MinGW-w64 toolchain prefix first; see docs/windows.md)
# make windows-test — runs the Windows program under 32-bit Wine beside the Linux build
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test demo bench check-layers clean windows windows-test

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

demo: build
	bash scripts/demo.sh $(BUILD)

bench: build
	bash scripts/bench.sh $(BUILD)

check-layers:
	bash scripts/check-layers.sh

# Outside `make test` and CI: the toolchain build alone takes longer than a CI run may.
windows:
	bash scripts/windows/build.sh

windows-test: windows build
	BUILD=$(BUILD) bash scripts/windows/test.sh

clean:
	rm -rf $(BUILD)
