# make demo  — installs what is missing, builds, runs the main job on the embedded demo data
# make test  — installs, builds, runs every test
# make check-layers — fails when a lower layer includes a higher one (also run by make test)
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test demo bench check-layers clean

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

clean:
	rm -rf $(BUILD)
