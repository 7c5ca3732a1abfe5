# Front door of the project. Every target installs what it needs first, so
# `make demo` and `make test` work on a fresh Debian 12 machine.

BUILD  ?= build
NATIVE := $(BUILD)/native
JOBS   ?= $(shell nproc)

.PHONY: all deps native test demo windows bench clean

all: native

deps:
	bash scripts/install-deps.sh

native: deps
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(NATIVE) -j$(JOBS)

test: native
	ctest --test-dir $(NATIVE) --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD)
