# Entry points. Every target first makes sure the machine has what its build needs, and no
# more: the Linux targets install no Wine and no MinGW C++ compilers, only windres with its C
# preprocessor for the resource scripts (scripts/bootstrap names the sets).
JOBS ?= 2
CTEST_NATIVE = ctest --test-dir build/native --output-on-failure -j$(JOBS) --timeout 600

.PHONY: all bootstrap bootstrap-linux bootstrap-windows bootstrap-fuzz native release windows \
        win64 win32 test demo package bench fuzz asan tsan clean

all: native

bootstrap:
	@scripts/bootstrap all
bootstrap-linux:
	@scripts/bootstrap linux
bootstrap-windows:
	@scripts/bootstrap windows
bootstrap-fuzz:
	@scripts/bootstrap fuzz

native: bootstrap-linux
	@cmake --preset native >/dev/null
	@cmake --build --preset native

release: bootstrap-linux
	@cmake --preset release >/dev/null
	@cmake --build --preset release

win64: bootstrap-windows
	@cmake --preset win64 >/dev/null
	@cmake --build --preset win64

win32: bootstrap-windows
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32

windows: win64 win32

# Everything installed first, then the native tests, the Windows builds, the portable tests
# under Wine and the comparison of the two layout outputs.
test: bootstrap native windows
	@$(CTEST_NATIVE)
	@scripts/windows-tests

# The package installer, build/package/Ternix32-Setup.exe (NSIS), from the Windows outputs.
package: windows
	@scripts/make-package

# FILE=path plays a WAV or DSF file of your own instead of the demo's signals.
demo: native
	@scripts/demo $(FILE)

bench: release
	@scripts/run-benchmarks

fuzz: bootstrap-linux bootstrap-fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@scripts/run-fuzzers

asan: bootstrap-linux
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --test-dir build/asan --output-on-failure -j$(JOBS) --timeout 900

tsan: bootstrap-linux
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build/tsan --output-on-failure -j$(JOBS) --timeout 900

clean:
	rm -rf build
