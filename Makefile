# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Front door of the project. Every target installs what it needs first, so
# `make demo` and `make test` work on a fresh Debian 12 machine.

BUILD  ?= build
NATIVE := $(BUILD)/native
JOBS   ?= $(shell nproc)
# Configure steps print warnings, errors and the one line that says which
# optional parts the build has (and which are off), not CMake's progress.
CONFIGURE := cmake --log-level=NOTICE

.PHONY: all help deps native test demo windows bench format format-check clean

all: native

help:
	@echo "make demo          the stand-in host on a simulated dongle: build/demo/capture.cu8, spectrum.png"
	@echo "make demo-usb      the same through the real driver on the dongle emulated at the USB level"
	@echo "make demo-remote   the same through the network edition and Debian's rtl_tcp on 127.0.0.1"
	@echo "make test          every suite: format, native, sanitizers, wine x64 and x86, fuzz and soak"
	@echo "                   (root or sudo for the Debian packages; see README.md, Quick start)"
	@echo "make native        the native plug-in and the test programs, build/native"
	@echo "make windows       both Windows DLLs and their driver stacks, build/windows/x64 and x86"
	@echo "make dist          the Windows zips and their source archive, build/dist"
	@echo "make test-windows  the Windows suites under wine alone"
	@echo "make sanitized     the unit tests under ASan+UBSan and under TSan"
	@echo "make soak          the long soak and fault runs (SOAK_SECONDS, 600 s natively, and more)"
	@echo "make fuzz          the libFuzzer targets, FUZZ_SECONDS each (300)"
	@echo "make bench         the stream's benchmark figures;  make bench-remote  the network edition's"
	@echo "make format        format the C++ sources;  make format-check  list what differs"
	@echo "make clean         remove build/"
	@echo "Variables: JOBS (parallel jobs, default all cores), BUILD (default build)"

# deps: what the native build, its tests and the demo need; deps-windows
# adds the cross compilers, wine and the virtual display.
.PHONY: deps-windows
deps:
	bash scripts/install-deps.sh native
deps-windows:
	bash scripts/install-deps.sh all

native: deps
	$(CONFIGURE) -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(NATIVE) -j$(JOBS)

# The format check first, as it takes seconds; one line at the end says
# that everything passed (any failure stops make before it).
test: deps-windows
	$(MAKE) --no-print-directory format-check
	$(MAKE) --no-print-directory native
	ctest --test-dir $(NATIVE) --output-on-failure -j$(JOBS)
	$(MAKE) --no-print-directory sanitized
	$(MAKE) --no-print-directory test-windows
	$(MAKE) --no-print-directory fuzz-short soak-short
	@echo "make test: all suites passed (format, native, sanitizers, wine x64 and x86, fuzz, soak)"

# The C++ sources in the house style (.clang-format), with Debian's
# clang-format-14, pinned because another version lays code out otherwise;
# and every source file of ours with the licence header
# (scripts/licence-header.sh).
format: deps
	bash scripts/format.sh fix
	bash scripts/licence-header.sh fix
format-check: deps
	bash scripts/format.sh check
	bash scripts/licence-header.sh check

# The stand-in host on a simulated dongle: a few seconds at 2.4 MS/s, tuned
# 100 kHz above the scene's strongest carrier so it stands off the centre.
# demo-usb runs the same through the real driver (Debian's librtlsdr) on
# the dongle emulated at the USB level, into build/demo-usb.
DEMO := $(BUILD)/demo
DEMO_JOB := --freq 100.1M --rate 2400000 --duration 4
.PHONY: demo-usb
DEMO_NOTE := @echo 'The two "[R82XX] PLL not locked!" lines below are the driver'"'"'s normal chatter as it opens an R820T.'
demo: native
	mkdir -p $(DEMO)
	$(DEMO_NOTE)
	$(NATIVE)/host/brastovina-host --simulate $(DEMO_JOB) \
	  --output $(DEMO)/capture.cu8 --spectrum $(DEMO)/spectrum.png
demo-usb: native
	mkdir -p $(DEMO)-usb
	$(DEMO_NOTE)
	$(NATIVE)/host/brastovina-host --simulate-usb $(DEMO_JOB) \
	  --output $(DEMO)-usb/capture.cu8 --spectrum $(DEMO)-usb/spectrum.png

# The same job through the network: Debian's rtl_tcp serves the simulated
# dongle on 127.0.0.1, and the plug-in runs on the network edition of the
# driver library; the same spectrum picture comes out.
DEMO_REMOTE := $(BUILD)/demo-remote
.PHONY: demo-remote bench-remote
demo-remote: native
	mkdir -p $(DEMO_REMOTE)
	bash scripts/with-rtl-tcp.sh $(NATIVE)/drivers/sim/lib env LD_LIBRARY_PATH=$(NATIVE)/drivers/network/lib \
	  $(NATIVE)/host/brastovina-host $(DEMO_JOB) \
	  --output $(DEMO_REMOTE)/capture.cu8 --spectrum $(DEMO_REMOTE)/spectrum.png

# The network edition's CPU cost and loopback throughput beside the
# simulated dongle's, measured side by side.
bench-remote: native
	bash drivers/network/bench/bench-remote.sh $(NATIVE)

# Figures for the stream's hot path, each printed beside its goal: each
# conversion path (portable, SSE2, AVX2) against memcpy and per 1 KiB block,
# the read callback's own cost and allocations per block, callgrind's
# instructions per input byte of each path natively; then the vector code
# in both Windows DLLs and, under wine (one 64-bit session runs both), the
# path each takes on this machine.
bench: deps windows
	$(CONFIGURE) -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(NATIVE) -j$(JOBS) --target stream_bench conversion_workload
	$(NATIVE)/bench/stream_bench
	bash bench/count_instructions.sh $(NATIVE)/bench/conversion_workload
	bash bench/windows_conversion_code.sh $(WINDOWS)/x64/ExtIO_Brastovinaradio.dll \
	  $(WINDOWS)/x86/ExtIO_Brastovinaradio.dll
	bash scripts/wine-session.sh win64 sh -c \
	  'wine $(WINDOWS)/x64/bench/conversion_path.exe && wine $(WINDOWS)/x86/bench/conversion_path.exe'

# The Windows DLLs, cross-compiled with mingw-w64 from the same sources:
# the 64-bit one (the product) in build/windows/x64, the 32-bit one for
# 32-bit hosts in build/windows/x86, each ExtIO_Brastovinaradio.dll at the
# top of its folder; the wine tests are built beside them, and the driver
# stack (rtlsdr.dll, libusb-1.0.dll) in drivers/stack/bin of each folder.
# Its release tarballs come from the folder BRASTOVINA_DRIVER_SOURCES names:
# by default the copies in drivers/stack/third_party/driver-sources, so no build needs
# the network.
BRASTOVINA_DRIVER_SOURCES ?= drivers/stack/third_party/driver-sources
WINDOWS := $(BUILD)/windows
WINDOWS_TOOLCHAIN_x64 := cmake/toolchain-mingw-w64-x86_64.cmake
WINDOWS_TOOLCHAIN_x86 := cmake/toolchain-mingw-w64-i686.cmake
.PHONY: windows-x64 windows-x86 test-windows test-windows-x64 test-windows-x86
windows: windows-x64 windows-x86
windows-x64 windows-x86: windows-%: deps-windows
	$(CONFIGURE) -S . -B $(WINDOWS)/$* -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN_$*) -DCMAKE_BUILD_TYPE=Release \
	  -DBRASTOVINA_NATIVE_SIM_LIBRARY_DIR=$(abspath $(NATIVE))/drivers/sim/lib \
	  -DBRASTOVINA_NATIVE_HOSTILE_SERVER=$(abspath $(NATIVE))/drivers/network/tests/hostile_rtl_tcp \
	  -DBRASTOVINA_DIST_DIR=$(abspath $(DIST)) \
	  $(if $(BRASTOVINA_DRIVER_SOURCES),-DBRASTOVINA_DRIVER_SOURCES=$(abspath $(BRASTOVINA_DRIVER_SOURCES)))
	cmake --build $(WINDOWS)/$* -j$(JOBS)

# The bundles a Windows user unzips, one per architecture:
# build/dist/Brastovinaradio-<version>-win64.zip and -win32.zip, each with
# the plug-in, rtlsdr.dll, libusb-1.0.dll, the install guide, the licences
# and SOURCES.txt, which names their corresponding source written beside
# them, Brastovinaradio-<version>-src.zip (dist/CMakeLists.txt).
DIST := $(BUILD)/dist
.PHONY: dist dist-x64 dist-x86
dist: dist-x64 dist-x86
dist-x64 dist-x86: dist-%: windows-%
	cmake --build $(WINDOWS)/$* --target dist

# The Windows suites: the DLL table checks (the plug-in's and the driver
# stack's), the wine scenarios and the bundle as unzipped, each
# architecture in a wine session of its own (Xvfb on a free display, a
# throw-away prefix), which scripts/wine-session.sh stops and removes after.
# The network edition's checks there talk to Debian's rtl_tcp, which runs
# natively on the native simulated dongle.
test-windows: test-windows-x64 test-windows-x86
test-windows-x64 test-windows-x86: test-windows-%: windows-% dist-% native
	bash scripts/wine-session.sh $(WINE_ARCH_$*) ctest --test-dir $(WINDOWS)/$* --output-on-failure
WINE_ARCH_x64 := win64
WINE_ARCH_x86 := win32

# The plug-in's and the network edition's unit tests once more under
# AddressSanitizer with UndefinedBehaviorSanitizer, and under ThreadSanitizer.
SANITIZED_TESTS := tests/unit/plugin_tests drivers/network/tests/remote_tests
.PHONY: sanitized asan tsan
sanitized: asan tsan
asan tsan: deps
	$(CONFIGURE) -S . -B $(BUILD)/$@ -DCMAKE_BUILD_TYPE=Debug -DBRASTOVINA_SANITIZE=$(SANITIZE_$@)
	cmake --build $(BUILD)/$@ -j$(JOBS) --target $(notdir $(SANITIZED_TESTS))
	for t in $(SANITIZED_TESTS); do $(SANITIZER_ENV) $(BUILD)/$@/$$t --gtest_brief=1 || exit 1; done
SANITIZE_asan := address,undefined
SANITIZE_tsan := thread
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# Load, faults and bad input. libFuzzer targets of the plug-in's text and
# settings rules, built with clang in their own folder: a few seconds each
# in `make test`, FUZZ_SECONDS each in `make fuzz`. The soak on the
# simulated dongle, natively for the figures and under both sanitizers
# (LeakSanitizer's exit check included), with the fault tests on the
# simulated dongle: short in `make test`, long in `make soak`.
FUZZ_BUILD   := $(BUILD)/fuzz
FUZZ_TARGETS := fuzz_decimal_text fuzz_settings fuzz_panel_texts
FUZZ_SECONDS ?= 300
SOAK_SECONDS ?= 600
SOAK_CYCLES  ?= 1000
SOAK_SANITIZED_SECONDS ?= 60
SOAK_SANITIZED_CYCLES  ?= 1000
SOAK_UNPLUGS ?= 200
SOAK_SANITIZED_UNPLUGS ?= 50
.PHONY: fuzz fuzz-build fuzz-short soak soak-short soak-asan soak-tsan
fuzz-build: deps
	$(CONFIGURE) -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DBRASTOVINA_FUZZ=ON \
	  -DBRASTOVINA_SANITIZE=fuzzer-no-link,address,undefined
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target $(FUZZ_TARGETS)
fuzz: fuzz-build
	bash tests/fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)
fuzz-short: fuzz-build
	bash tests/fuzz/run_fuzzers.sh $(FUZZ_BUILD) 5
soak-short: SOAK_SECONDS = 30
soak-short: SOAK_CYCLES = 200
soak-short: SOAK_SANITIZED_SECONDS = 5
soak-short: SOAK_SANITIZED_CYCLES = 100
soak-short: SOAK_UNPLUGS = 50
soak-short: SOAK_SANITIZED_UNPLUGS = 20
soak soak-short: native soak-asan soak-tsan
	bash tests/soak/run_soak.sh $(NATIVE) $(SOAK_SECONDS) $(SOAK_CYCLES) --unplugs $(SOAK_UNPLUGS)
# The long soak once more under valgrind's memcheck, a second leak check
# beside LeakSanitizer's, on the native build.
soak: soak-valgrind
.PHONY: soak-valgrind
soak-valgrind: native
	SOAK_WRAPPER="valgrind --error-exitcode=3 --leak-check=full --errors-for-leak-kinds=definite,indirect" \
	  bash tests/soak/run_soak.sh $(NATIVE) 30 $(SOAK_CYCLES) --unplugs 20
# Two thousand load/use/unload cycles of each module, a lost dongle in
# every tenth: the native one with dlopen/dlclose on the simulated dongle,
# both DLLs under wine on the fake driver (the suites run 100 of each).
RELOAD_CYCLES ?= 2000
.PHONY: soak-reload
soak: soak-reload
soak-reload: native windows
	env LD_LIBRARY_PATH=$(NATIVE)/drivers/sim/lib BRASTOVINA_SIM_CONFIG= BRASTOVINA_SIM_UNPLUG_AFTER_MS=150 \
	  $(NATIVE)/tests/soak/brastovina_native_reload $(NATIVE)/src/ExtIO_Brastovinaradio.so $(RELOAD_CYCLES) 100
	bash scripts/wine-session.sh win64 wine $(WINDOWS)/x64/tests/wine/brastovina_reload_cycles.exe $(RELOAD_CYCLES) 100
	bash scripts/wine-session.sh win32 wine $(WINDOWS)/x86/tests/wine/brastovina_reload_cycles.exe $(RELOAD_CYCLES) 100
soak-asan soak-tsan: soak-%: deps
	$(CONFIGURE) -S . -B $(BUILD)/$* -DCMAKE_BUILD_TYPE=Debug -DBRASTOVINA_SANITIZE=$(SANITIZE_$*)
	cmake --build $(BUILD)/$* -j$(JOBS) --target brastovina_soak sim_fault_tests
	$(SANITIZER_ENV) $(BUILD)/$*/tests/soak/sim_fault_tests --gtest_brief=1 2>$(BUILD)/$*/sim_faults.log \
	  || { tail -n 40 $(BUILD)/$*/sim_faults.log; exit 1; }
	$(SANITIZER_ENV) bash tests/soak/run_soak.sh $(BUILD)/$* $(SOAK_SANITIZED_SECONDS) $(SOAK_SANITIZED_CYCLES) \
	  --unplugs $(SOAK_SANITIZED_UNPLUGS)

clean:
	rm -rf $(BUILD)
