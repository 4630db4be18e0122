# The two set-up commands of the README.
#   make run   install what is missing, build (Release), install the desktop
#              entry for the user (it opens "corvinta2:" links), start the application
#   make test  install what is missing, build with sanitizers, run every test
# And for the fuzz targets of fuzz/ (the readers of data other programs or the
# other parent wrote):
#   make fuzz  build the libFuzzer targets with clang (build/fuzz) and run each
#              for FUZZ_SECONDS seconds (default 60); not run by CI

JOBS ?= $(shell nproc)
RUN_DIR := build/release
TEST_DIR := build/test
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60
FUZZERS := ics cloud_import widget_payload settings link zr02_archive zr02_event zr02_rule

.PHONY: run test deps polkit-policy fuzz fuzz-deps

deps:
	bash scripts/install-deps.sh

run: deps polkit-policy
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVINTA_BENCH=OFF
	cmake --build $(RUN_DIR) --target corvinta2 corvinta2-widgets -j $(JOBS)
	sh resources/desktop/install-for-user.sh $(RUN_DIR)/src/app/corvinta2
	$(RUN_DIR)/src/app/corvinta2

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVINTA_SANITIZE=ON -DCORVINTA_BENCH=OFF
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 300

# Each fuzzer writes what it learns into $(FUZZ_DIR)/found/<name> (read
# first, so a later run goes on from there) and any crashing input into
# $(FUZZ_DIR)/artifacts; one process each, one after the other.
fuzz: fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCORVINTA_FUZZ=ON -DCORVINTA_BENCH=OFF \
		-DCMAKE_BUILD_TYPE= "-DCMAKE_C_FLAGS=-O1 -gline-tables-only" \
		"-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only"
	cmake --build $(FUZZ_DIR) --target corvinta_fuzzers -j $(JOBS)
	@failed=""; \
	for name in $(FUZZERS); do \
		mkdir -p $(FUZZ_DIR)/found/$$name $(FUZZ_DIR)/artifacts; \
		seeds="$(FUZZ_DIR)/corpus/$$name"; \
		if [ -d fuzz/corpus/$$name ]; then seeds="$$seeds fuzz/corpus/$$name"; fi; \
		echo "== $${name}_fuzzer for $(FUZZ_SECONDS) s"; \
		ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
			$(FUZZ_DIR)/fuzz/$${name}_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=30 \
			-rss_limit_mb=4096 -print_final_stats=1 -close_fd_mask=3 \
			-artifact_prefix=$(FUZZ_DIR)/artifacts/$$name- \
			$$(if [ -f fuzz/$$name.dict ]; then echo -dict=fuzz/$$name.dict; fi) \
			$(FUZZ_DIR)/found/$$name $$seeds || failed="$$failed $$name"; \
	done; \
	if [ -n "$$failed" ]; then echo "Fuzzers that found a fault:$$failed"; exit 1; fi

fuzz-deps:
	bash scripts/install-fuzz-deps.sh

# The owner authentication's polkit action (see resources/polkit).
polkit-policy:
	bash scripts/install-polkit-policy.sh
