# Two commands do all the set-up: `make run` and `make test`.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: run test sanitize deps configure build package clean

run: build
	tools/run-sample.sh $(BUILD_DIR)

# Every test, then the suites of the file-handling code again under AddressSanitizer and
# UndefinedBehaviorSanitizer: the byte grid (its files, undo and saving), the call records and
# the conversion, and the intake run by its own tests. The viewer's windows run once,
# uninstrumented: building them twice would take the test run past its time.
# The tests expect the Russian choice of language, whatever the desktop of the machine: the
# tests of English choose it themselves.
test sanitize: export LC_ALL = C.UTF-8
test sanitize: export LANGUAGE =

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	$(MAKE) sanitize

sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENABLE_SANITIZERS=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target bytegrid_model_tests bytevisor_tests callrecords_tests converter_tests cdrgen
	$(SANITIZE_DIR)/bin/bytegrid_model_tests --gtest_brief=1
	$(SANITIZE_DIR)/bin/callrecords_tests --gtest_brief=1
	$(SANITIZE_DIR)/bin/converter_tests --gtest_brief=1
	cd tests/intake && ORVALO=$(abspath $(SANITIZE_DIR))/bin/orvalo \
	  CDRGEN=$(abspath $(SANITIZE_DIR))/bin/cdrgen DATA_DIR=$(CURDIR)/data \
	  PYTHONDONTWRITEBYTECODE=1 python3 -m unittest test_intake
	# Qt's own libraries are not instrumented; leaks are checked in the suites above.
	ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen $(SANITIZE_DIR)/bin/bytevisor_tests --gtest_brief=1

deps:
	tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# A Debian package of both programs in the build folder.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
